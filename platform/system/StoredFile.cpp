#include "platform/system/StoredFile.h"

#include "platform/system/AtomicFile.h"

#include <chrono>
#include <system_error>

#include <sys/stat.h>

namespace sonvale {

StoredFileReading readStoredFile(const std::filesystem::path& file, size_t maxBytes)
{
    StoredFileReading reading;
    reading.content = readWholeFile(file, &reading.why, maxBytes);
    if (reading.content || reading.why.empty())
        return reading;
    // Tell what stands there from a file that merely cannot be read now (permissions, a disk
    // error), which stays where it is.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return reading;
    if (S_ISDIR(info.st_mode)) {
        reading.foreign = true;
        reading.why = "it is a folder";
    } else if (!S_ISREG(info.st_mode)) {
        reading.foreign = true;
        reading.why = "it is not a regular file";
    } else if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        reading.foreign = true;
        reading.why = "it is larger than " + std::to_string(maxBytes) + " bytes, more than is ever written there";
    }
    return reading;
}

std::string setStoredFileAside(const std::filesystem::path& file)
{
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::filesystem::path aside = file;
    aside += ".damaged-" + std::to_string(stamp);
    // Never over an earlier one: it may be all that is left of someone's settings.
    const std::filesystem::path first = aside;
    struct stat info {};
    for (int number = 2; ::lstat(aside.c_str(), &info) == 0; ++number) {
        aside = first;
        aside += "-" + std::to_string(number);
    }
    std::error_code failure;
    std::filesystem::rename(file, aside, failure);
    if (failure)
        return "it could not be set aside (" + failure.message() + ")";
    return "it was set aside as \"" + aside.string() + "\"";
}

} // namespace sonvale
