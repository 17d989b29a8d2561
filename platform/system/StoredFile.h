#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace sonvale {

// One reading of a file that Sonvale keeps for itself (settings, parameters) and never writes
// larger than `maxBytes`.
struct StoredFileReading {
    std::optional<std::string> content; // none when the file is missing or cannot be read
    // Why it cannot be read: empty when it was read or is missing.
    std::string why;
    // Something we never write is in its place (a folder, a pipe, a device, a file larger than
    // the bound): reading it again would fail again, so it is to be set aside.
    bool foreign = false;
};

// Reads `file` without blocking on what stands in its place and without reading past the bound.
StoredFileReading readStoredFile(const std::filesystem::path& file, size_t maxBytes);

// Renames `file` (whatever it is) to "<name>.damaged-<time>", numbered when that name is taken,
// and says what became of it, for a line of the log: it was set aside as "<new path>", or it
// could not be set aside (why).
std::string setStoredFileAside(const std::filesystem::path& file);

} // namespace sonvale
