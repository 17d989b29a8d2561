#include "platform/system/StoredFile.h"

#include "platform/system/AsciiText.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/NoReplaceRename.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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

namespace {

constexpr std::string_view kSetAsideMark = ".damaged-";

bool existsAt(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// How many copies of one file are kept: enough to look into a fault that comes back, without a
// folder that fills with one copy per start for ever.
constexpr int kKeptCopies = 3;

// The number of each copy of `file` set aside so far (companions of a copy count as the copy).
std::vector<int> copyNumbers(const std::filesystem::path& file)
{
    std::vector<int> numbers;
    const std::string prefix = file.filename().string() + std::string(kSetAsideMark);
    std::error_code error;
    for (std::filesystem::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(), error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        size_t at = prefix.size();
        int number = 0;
        while (at < name.size() && ascii::isDigit(name[at]) && number < 100'000'000)
            number = number * 10 + (name[at++] - '0');
        if (at > prefix.size())
            numbers.push_back(number);
    }
    return numbers;
}

// "<file>.damaged-<n>", n one past the newest copy, so that the numbers tell the newest copies.
std::string nextCopyName(const std::filesystem::path& file)
{
    const std::vector<int> numbers = copyNumbers(file);
    const int newest = numbers.empty() ? 0 : *std::ranges::max_element(numbers);
    return file.string() + std::string(kSetAsideMark) + std::to_string(newest + 1);
}

// Removes the copies older than the newest few, with their companions. A folder set aside is
// removed only when empty: what someone put there is not ours to delete.
void removeOldCopies(const std::filesystem::path& file, const std::vector<std::string>& companions)
{
    const std::vector<int> numbers = copyNumbers(file);
    if (numbers.empty())
        return;
    const int newest = *std::ranges::max_element(numbers);
    for (const int number : numbers) {
        if (number > newest - kKeptCopies)
            continue;
        const std::string copy = file.string() + std::string(kSetAsideMark) + std::to_string(number);
        std::error_code kept;
        std::filesystem::remove(copy, kept);
        if (kept)
            continue; // its companions stay with it
        std::error_code ignored;
        for (const std::string& companion : companions)
            std::filesystem::remove(copy + companion, ignored);
    }
}

std::string lineFor(const std::filesystem::path& file, std::string_view what, std::string_view why,
                    std::string_view outcome)
{
    return std::string(what) + " \"" + file.string() + "\" cannot be used as it is (" + std::string(why) + "); " +
           std::string(outcome) + ".";
}

std::string failureLine(const std::filesystem::path& file, std::string_view what, std::string_view why, int error)
{
    return lineFor(file, what, why, std::string("it cannot be set aside (") + std::strerror(error) + ")");
}

} // namespace

SetAsideFile setFileAside(const std::filesystem::path& file, std::string_view what, std::string_view why,
                          const std::vector<std::string>& companions)
{
    // Another program setting the same file aside at the same moment may take the name first.
    for (;;) {
        const std::string copy = nextCopyName(file);
        if (renameNoReplace(file.string(), copy) == 0) {
            for (const std::string& companion : companions)
                if (existsAt(file.string() + companion))
                    renameNoReplace(file.string() + companion, copy + companion);
            removeOldCopies(file, companions);
            return {copy, lineFor(file, what, why, "it is set aside as \"" + copy + "\"")};
        }
        if (errno != EEXIST)
            return {std::nullopt, failureLine(file, what, why, errno)};
    }
}

SetAsideFile keepCopyAside(const std::filesystem::path& file, std::string_view what, std::string_view why)
{
    for (;;) {
        const std::string copy = nextCopyName(file);
        std::error_code error;
        // Fails rather than replace a copy that appeared meanwhile.
        if (std::filesystem::copy_file(file, copy, std::filesystem::copy_options::none, error)) {
            removeOldCopies(file, {});
            return {copy, lineFor(file, what, why, "a copy of it as found is kept as \"" + copy + "\"")};
        }
        if (error != std::errc::file_exists)
            return {std::nullopt, failureLine(file, what, why, error.value())};
    }
}

bool isSetAsideCopy(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    const size_t mark = name.rfind(kSetAsideMark);
    if (mark == std::string::npos)
        return false;
    const size_t digits = mark + kSetAsideMark.size();
    return digits < name.size() && ascii::isDigit(name[digits]);
}

} // namespace sonvale
