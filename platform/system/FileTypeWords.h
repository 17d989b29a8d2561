#pragma once

#include <filesystem>
#include <string>

namespace sonvale {

// What a path names when that is neither a regular file nor a folder, in the words of a reason an
// item fails ("not a regular file (a named pipe)"); empty for a regular file, a folder or nothing
// at all. Looks at the file's type only, never opens it: reading a named pipe could block for ever.
// Any thread.
std::string specialFileInWords(const std::filesystem::path& path);

} // namespace sonvale
