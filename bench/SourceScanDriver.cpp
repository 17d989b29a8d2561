// sonvale-source-scan: scans the folders given as a batch with the default settings does, and
// prints how many items the scan found and the seconds it took.
// Usage: sonvale-source-scan <folder>...

#include "engine/SourceScanner.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>...\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> folders(argv + 1, argv + argc);
    const sonvale::engine::BatchSettings settings;
    const sonvale::engine::SourceScanner scanner(settings, nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    const size_t items = scanner.scan(folders).size();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu items in %.3f s\n", items, seconds);
    return 0;
}
