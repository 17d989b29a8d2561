/*
 * Maps the errno values of common file and download failures to short lower-case phrases, else to
 * the system's strerror text with its first letter lowered so it reads well within a sentence.
 */
#include "platform/system/ErrnoWords.h"

#include <cerrno>
#include <cstring>

#include "platform/system/AsciiText.h"

namespace sonvale {

std::string errnoInWords(int error)
{
    switch (error) {
    // Both permission errors share one phrase, as do EMFILE and ENFILE below.
    case EACCES:
    case EPERM:
        return "no permission";
    case ENOENT:
        return "the file or its folder is missing";
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk quota is used up";
    case EROFS:
        return "the disk is read-only";
    case EIO:
        return "the disk could not be read or written";
    case ENAMETOOLONG:
        return "the name is too long";
    case EEXIST:
        return "it exists already";
    case ENOTDIR:
        return "a part of the path is not a folder";
    case EISDIR:
        return "it is a folder";
    case ELOOP:
        return "it is a link";
    case EMFILE:
    case ENFILE:
        return "too many files are open";
    case ENOMEM:
        return "out of memory";
    default: {
        // "No such device" becomes "no such device"; only an ASCII first letter changes.
        std::string text = std::strerror(error);
        if (!text.empty())
            text[0] = ascii::toLower(text[0]);
        return text;
    }
    }
}

} // namespace sonvale
