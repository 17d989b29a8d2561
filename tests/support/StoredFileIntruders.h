#pragma once

// What a failing disk, another program or a hostile hand leaves in the place of a file the
// application keeps for itself: each with the words a reader says of it.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace sonvale::test {

struct StoredFileIntruder {
    std::string name;
    std::function<void(const std::filesystem::path&)> plant;
    std::string why; // part of the line that says why it is not read
};

// A folder, a pipe nobody writes to, a link to an endless device, and a file 100 MB larger than
// `maxBytes` (sparse: it costs no disk).
inline std::vector<StoredFileIntruder> storedFileIntruders(size_t maxBytes)
{
    namespace fs = std::filesystem;
    return {
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, "it is a folder"},
        {"a pipe nobody writes to", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "it is not a regular file"},
        {"a link to an endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "it is not a regular file"},
        {"a file of over 100 MB",
         [maxBytes](const fs::path& p) {
             std::ofstream(p) << "{}";
             fs::resize_file(p, maxBytes + (100u << 20));
         },
         "it is larger than " + std::to_string(maxBytes) + " bytes"},
    };
}

} // namespace sonvale::test
