/*
 * Finds or builds a locale for tests. A locale the system already has is used as it is. Otherwise
 * localedef compiles it once into a cache folder, and ScopedNumericLocale sets LC_NUMERIC to it
 * for its lifetime, naming the cache in LOCPATH only while the locale is being set.
 */
#include "tests/support/TestLocales.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <system_error>
#include <unistd.h>

namespace sonvale::test {

std::optional<std::filesystem::path> localeFolder(const std::string& name, const std::filesystem::path& cache)
{
    // newlocale succeeds only when the C library can already load the locale, and the empty path
    // then means no LOCPATH is needed.
    if (locale_t system = newlocale(LC_CTYPE_MASK, name.c_str(), nullptr)) {
        freelocale(system);
        return std::filesystem::path();
    }
    if (!std::filesystem::exists(cache / name / "LC_CTYPE")) {
        // Made aside and renamed, as parallel runs may make it at once.
        const std::filesystem::path making = cache / ("making-" + std::to_string(getpid()));
        std::filesystem::create_directories(making);
        // The part before the dot names the source: "tr_TR.UTF-8" gives "tr_TR", and the charset
        // is always UTF-8.
        const std::string source = name.substr(0, name.find('.'));
        const std::string command = "localedef -i " + source + " -f UTF-8 '" + (making / name).string() + "' >/dev/null 2>&1";
        const bool made = std::system(command.c_str()) == 0;
        std::error_code ignored;
        // If a parallel run renamed its copy first, this rename fails. The check below accepts
        // that as long as the locale is there.
        std::filesystem::rename(making / name, cache / name, ignored);
        std::filesystem::remove_all(making, ignored);
        if (!made && !std::filesystem::exists(cache / name / "LC_CTYPE"))
            return std::nullopt;
    }
    return cache;
}

// previous_ copies the current LC_NUMERIC name, because the string setlocale returns may be
// overwritten by the next call.
ScopedNumericLocale::ScopedNumericLocale(const std::string& name)
    : previous_(std::setlocale(LC_NUMERIC, nullptr))
{
    const std::optional<std::filesystem::path> folder =
        localeFolder(name, std::filesystem::temp_directory_path() / "sonvale-test-locales");
    if (!folder)
        return;
    // The C library looks LOCPATH up as the locale is set; the locale stays loaded after.
    if (!folder->empty())
        ::setenv("LOCPATH", folder->c_str(), 1);
    active_ = std::setlocale(LC_NUMERIC, name.c_str()) != nullptr;
    ::unsetenv("LOCPATH");
}

ScopedNumericLocale::~ScopedNumericLocale()
{
    // Restores the saved locale whether or not the constructor managed to set one.
    std::setlocale(LC_NUMERIC, previous_.c_str());
}

} // namespace sonvale::test
