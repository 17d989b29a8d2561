/*
 * Turns a file's st_mode type into a short phrase naming what kind of non-regular file it is,
 * empty for a regular file.
 */
#include "platform/system/FileTypeWords.h"

#include <sys/stat.h>

namespace sonvale {

std::string fileTypeInWords(unsigned mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISFIFO(mode))
        return "not a regular file (a named pipe)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "not a regular file (a device)";
    if (S_ISSOCK(mode))
        return "not a regular file (a socket)";
    if (S_ISDIR(mode))
        return "not a regular file (a folder)";
    return "not a regular file";
}

std::string specialFileInWords(const std::filesystem::path& path)
{
    struct stat info {};
    // stat follows links, so a link to a pipe is described as a pipe; a failed stat and a folder
    // both give an empty string.
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return {};
    return fileTypeInWords(info.st_mode);
}

} // namespace sonvale
