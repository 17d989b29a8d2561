// sonvale-music-library: writes a Rhythmbox library of N songs (as the player writes them) and one
// static playlist of all of them under <folder>, reads it as the import sheet does, and prints the
// file's size, the seconds of the first reading and of a lookup of the whole playlist after it,
// and the peak memory of the process. With <small fields>, each song is its location followed by
// that many one-letter fields instead: the most fields a library of its size can hold.
// Usage: sonvale-music-library <tracks> <folder> [<small fields>]

#include "platform/tqkit/TQKitMusicLibrary.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

double secondsOf(const auto& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peakMemoryKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <tracks> <folder> [<small fields>]\n", argv[0]);
        return 2;
    }
    const long tracks = std::atol(argv[1]);
    const std::filesystem::path folder = argv[2];
    const long smallFields = argc == 4 ? std::atol(argv[3]) : 0;
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    std::filesystem::create_directories(TQKitMusicLibraryPath().parent_path());
    {
        std::ofstream database(TQKitMusicLibraryPath());
        std::ofstream playlists(TQKitMusicLibraryPath().parent_path() / "playlists.xml");
        database << "<?xml version=\"1.0\" standalone=\"yes\"?>\n<rhythmdb version=\"2.0\">\n";
        playlists << "<?xml version=\"1.0\"?>\n<rhythmdb-playlists>\n  <playlist name=\"All\" type=\"static\">\n";
        for (long i = 0; i < tracks; ++i) {
            const std::string n = std::to_string(i);
            const std::string location = "file:///home/me/Music/Artist%20" + std::to_string(i / 100) + "/Album%20" +
                                         std::to_string(i / 10) + "/" + n + "%20Track.mp3";
            if (smallFields > 0) {
                static constexpr const char* kSmall[] = {"<title>t</title>", "<genre>g</genre>", "<rating>1</rating>",
                                                         "<artist>a</artist>", "<album>b</album>", "<date>9</date>"};
                database << "<entry type=\"song\"><location>" << location << "</location>";
                for (long f = 0; f < smallFields; ++f)
                    database << kSmall[f % std::size(kSmall)];
                database << "</entry>\n";
                playlists << "<location>" << location << "</location>\n";
                continue;
            }
            database << "  <entry type=\"song\">\n    <title>Track " << n << "</title>\n    <genre>Rock</genre>\n"
                     << "    <artist>Artist " << i / 100 << "</artist>\n    <album>Album " << i / 10 << "</album>\n"
                     << "    <track-number>" << i % 10 + 1 << "</track-number>\n    <duration>245</duration>\n"
                     << "    <file-size>5242880</file-size>\n    <location>" << location << "</location>\n"
                     << "    <mtime>1600000000</mtime>\n    <first-seen>1600000000</first-seen>\n"
                     << "    <last-seen>1700000000</last-seen>\n    <bitrate>192</bitrate>\n"
                     << "    <date>737000</date>\n    <media-type>audio/mpeg</media-type>\n"
                     << "    <composer>Unknown</composer>\n  </entry>\n";
            playlists << "    <location>" << location << "</location>\n";
        }
        database << "</rhythmdb>\n";
        playlists << "  </playlist>\n</rhythmdb-playlists>\n";
    }
    const long before = peakMemoryKb();
    size_t names = 0;
    size_t found = 0;
    const double first = secondsOf([&] { names = TQKitMusicPlaylistNames().size(); });
    const long afterReading = peakMemoryKb();
    const double again = secondsOf([&] { found = TQKitMusicPlaylistTracks("All").value_or(std::vector<TQKitMusicTrack>{}).size(); });
    std::printf("tracks %ld\nbytes %llu\nplaylists %zu\nfirst reading %.2f s\nwhole playlist after it %.2f s (%zu tracks)\n"
                "peak memory %ld kB (%ld kB before reading, %ld kB after it)\nproblem \"%s\"\n",
                tracks, (unsigned long long)std::filesystem::file_size(TQKitMusicLibraryPath()), names, first, again,
                found, peakMemoryKb(), before, afterReading, TQKitMusicLibraryProblem().c_str());
    return 0;
}
