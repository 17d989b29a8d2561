#pragma once

#include <filesystem>
#include <string>

namespace sonvale {

// "not a regular file (a named pipe)" and its kin, for a file of type `mode` (st_mode), in the words
// of a reason an item fails; empty for a regular file. Safe on any thread.
std::string fileTypeInWords(unsigned mode);

// What a path names when that is neither a regular file nor a folder, in the same words; empty for
// a regular file, a folder or nothing at all. Looks at the file's type only, never opens it: reading
// a named pipe could block for ever. Any thread.
std::string specialFileInWords(const std::filesystem::path& path);

} // namespace sonvale
