/*
 * Reads facts about the host afresh on each call: the OS from uname and os-release, firmware
 * values from DMI files, locale names from the environment, and the UTC offset through
 * localtime_r. Files are read through readWholeFile, so a missing or unreadable file gives
 * nullopt. An environment variable that is unset and one that is empty are both treated as absent.
 */
#include "platform/system/HostInfo.h"

#include "platform/system/AsciiText.h"
#include "platform/system/AtomicFile.h"

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <sys/utsname.h>

namespace sonvale::hostinfo {
namespace {

std::optional<std::string> environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    // An empty LC_ALL thus lets LC_MESSAGES or LANG decide.
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

bool isPlainCLocale(const std::string& name)
{
    // rfind at 0 is a prefix test, so "C.UTF-8" counts as plain C too.
    return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

std::string firstSetOf(std::initializer_list<const char*> variables)
{
    for (const char* variable : variables)
        if (auto value = environmentValue(variable))
            return *value;
    return {};
}

std::string firstLocaleOf(std::initializer_list<const char*> variables)
{
    const std::string value = firstSetOf(variables);
    // Only the first variable that is set counts: with LC_ALL=C and LANG=de_DE the result is
    // empty, not de_DE.
    return isPlainCLocale(value) ? std::string() : value;
}

} // namespace

OperatingSystemDescription operatingSystemDescription()
{
    utsname names{};
    const std::string release = ::uname(&names) == 0 ? names.release : "unknown";
    std::optional<std::string> version = osReleaseValue("VERSION_ID");
    // An empty VERSION_ID falls back to the kernel release as well.
    if (!version || version->empty())
        version = release;
    return {"Linux", *version, release};
}

std::optional<std::string> osReleaseValue(const std::string& name)
{
    std::optional<std::string> text = readWholeFile("/etc/os-release");
    // /usr/lib/os-release is read only when /etc/os-release cannot be.
    if (!text)
        text = readWholeFile("/usr/lib/os-release");
    if (!text)
        return std::nullopt;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        // Matching with the '=' keeps "VERSION" from matching a "VERSION_ID=" line.
        if (line.rfind(name + "=", 0) != 0)
            continue;
        std::string value(ascii::trimmed(std::string_view(line).substr(name.size() + 1)));
        // Only one matching outer pair of quotes is removed: "\"22.04\"" becomes 22.04; anything
        // inside stays as written.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> dmiValue(const std::string& name)
{
    std::optional<std::string> text = readWholeFile("/sys/class/dmi/id/" + name);
    if (!text)
        return std::nullopt;
    // Trimming removes the line end after the value in the file.
    std::string value(ascii::trimmed(*text));
    if (value.empty())
        return std::nullopt;
    return value;
}

std::vector<std::string> preferredLanguages()
{
    std::vector<std::string> languages;
    if (auto list = environmentValue("LANGUAGE")) {
        std::istringstream entries(*list);
        std::string entry;
        // Entries split at ':'; "sr_RS@latin:en_US::C" gives sr_RS@latin and en_US.
        while (std::getline(entries, entry, ':'))
            if (!entry.empty() && !isPlainCLocale(entry))
                languages.push_back(entry);
    }
    // Appended after $LANGUAGE's entries even when it repeats one of them.
    if (std::string messages = firstLocaleOf({"LC_ALL", "LC_MESSAGES", "LANG"}); !messages.empty())
        languages.push_back(messages);
    return languages;
}

std::string currentLocaleName()
{
    return firstLocaleOf({"LC_ALL", "LC_CTYPE", "LANG"});
}

std::string messagesLocaleName()
{
    return firstSetOf({"LC_ALL", "LC_MESSAGES", "LANG"});
}

int utcOffsetMinutes(TimePoint at)
{
    ::tzset();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    if (!::localtime_r(&seconds, &local))
        return 0;
    // tm_gmtoff is in seconds east of UTC: 19800 becomes 330 minutes for +05:30.
    return static_cast<int>(local.tm_gmtoff / 60);
}

} // namespace sonvale::hostinfo
