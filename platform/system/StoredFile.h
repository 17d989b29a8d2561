#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Where a file of ours that cannot be used goes, so that nobody reads it again and nothing of it
// is lost: "<file>.damaged-<n>", n one past the newest copy of the file or of its companions (files
// "<file><suffix>" of it, such as a database's journal, which go along as "<file>.damaged-<n><suffix>").
// A copy is never replaced; the newest three are kept, older ones removed.
struct SetAsideFile {
    std::optional<std::filesystem::path> copy; // none when the file stays where it is
    // One line for the log: "<what> "<file>" cannot be used as it is (<why>); it is set aside as
    // "<copy>"." (a copy: "...; a copy of it as found is kept as "<copy>".") or "...; it cannot be
    // set aside (<error>)."
    std::string line;
};

// Renames `file` (whatever it is) and its companions aside.
SetAsideFile setFileAside(const std::filesystem::path& file, std::string_view what, std::string_view why,
                          const std::vector<std::string>& companions = {});

// Copies `file` aside and leaves it in place, for a file that is about to be rewritten.
SetAsideFile keepCopyAside(const std::filesystem::path& file, std::string_view what, std::string_view why);

// Whether `file` is a copy set aside, which no store reads.
bool isSetAsideCopy(const std::filesystem::path& file);

} // namespace sonvale
