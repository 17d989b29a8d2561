#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sonvale::test {

// Where the locale `name` (e.g. "tr_TR.UTF-8") loads from: the system (an empty path), or else
// `cache`, where localedef makes it once from the locales package's sources; nullopt when it cannot
// be made. A non-empty folder is what LOCPATH must name for the C library to find the locale.
std::optional<std::filesystem::path> localeFolder(const std::string& name, const std::filesystem::path& cache);

// The numbers of the whole process follow `name` (LC_NUMERIC) while the object lives, as they do in
// the application, whose application object sets them from the environment.
class ScopedNumericLocale {
public:
    explicit ScopedNumericLocale(const std::string& name);
    ~ScopedNumericLocale();
    ScopedNumericLocale(const ScopedNumericLocale&) = delete;
    ScopedNumericLocale& operator=(const ScopedNumericLocale&) = delete;

    // Whether the locale could be made and set.
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

} // namespace sonvale::test
