/*
 * Tests hostinfo's readings of the system: the UTC offset under TZ, languages and locale names
 * from the locale variables, and the operating system from uname and /etc/os-release. It also
 * tests that the XDG folder functions create folders private to the user, and hand back another
 * folder when a link or another user's folder stands in the way. ScopedEnv sets or unsets one
 * variable and restores it when it ends, so nested scopes undo in reverse order.
 */
#include "platform/system/HostInfo.h"
#include "platform/system/XdgPaths.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

using namespace sonvale;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // Keeps the old value, if there was one, before changing it; a null value unsets the variable.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        // Restores the kept value, or unsets a variable that was unset before.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(HostInfoTest, UtcOffsetFollowsTheTimeZone)
{
    // 15 January 2021 is outside daylight saving in every listed zone, so Berlin is +60 rather
    // than +120 and St John's is -210 (minus three and a half hours).
    const TimePoint winter = std::chrono::sys_days(std::chrono::year(2021) / 1 / 15);
    const std::pair<const char*, int> cases[] = {
        {"UTC", 0},
        {"Asia/Kolkata", 330},
        {"America/St_Johns", -210},
        {"Europe/Berlin", 60},
    };
    for (const auto& [zone, minutes] : cases) {
        ScopedEnv tz("TZ", zone);
        EXPECT_EQ(hostinfo::utcOffsetMinutes(winter), minutes) << zone;
    }
}

TEST(HostInfoTest, PreferredLanguagesComeFromTheLocaleVariables)
{
    // LANGUAGE is a colon list taken in order, with LANG after it; LC_ALL and LC_MESSAGES are
    // unset so that LANG alone names the messages locale.
    ScopedEnv language("LANGUAGE", "sr_RS@latin:de");
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", nullptr);
    ScopedEnv lang("LANG", "en_GB.UTF-8");
    EXPECT_EQ(hostinfo::preferredLanguages(),
              (std::vector<std::string>{"sr_RS@latin", "de", "en_GB.UTF-8"}));
    EXPECT_EQ(hostinfo::messagesLocaleName(), "en_GB.UTF-8");
    {
        ScopedEnv messagesSet("LC_MESSAGES", "de_AT.UTF-8");
        EXPECT_EQ(hostinfo::messagesLocaleName(), "de_AT.UTF-8");
    }
    // With LC_ALL set to C, currentLocaleName gives an empty text for the C locale.
    ScopedEnv cLocale("LC_ALL", "C");
    EXPECT_EQ(hostinfo::currentLocaleName(), "");
    EXPECT_EQ(hostinfo::messagesLocaleName(), "C"); // as set, before LC_MESSAGES and LANG
}

// The texts are kept as written: a version such as "22.04" must not come back as "22.4".
TEST(HostInfoTest, TheOperatingSystemIsTheDistributionVersionAndTheKernelRelease)
{
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    const auto description = hostinfo::operatingSystemDescription();
    EXPECT_EQ(description.name, "Linux");
    EXPECT_EQ(description.build, names.release);
    // Without VERSION_ID in os-release, the version falls back to the kernel release.
    EXPECT_EQ(description.version, hostinfo::osReleaseValue("VERSION_ID").value_or(names.release));
    std::ifstream osRelease("/etc/os-release");
    for (std::string line; std::getline(osRelease, line);) {
        if (line.rfind("VERSION_ID=", 0) == 0) {
            std::string written = line.substr(11);
            // The file may quote the value, so the quotes are dropped before the texts are
            // compared as they stand.
            written.erase(std::remove(written.begin(), written.end(), '"'), written.end());
            EXPECT_EQ(description.version, written);
        }
    }
}

TEST(XdgPathsTest, TelemetryFolderIsPrivateAndBelowTheDataFolder)
{
    test::TempHome home;
    const auto dir = sonvaleTelemetryDir();
    EXPECT_EQ(dir, home.path() / ".local" / "share" / "Sonvale" / "telemetry");
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(XdgPathsTest, FoldersAreCreatedPrivateAndOnesOfOtherUsersAreRefused)
{
    test::TempHome home;
    // Neither level of this path exists yet, so sonvaleConfigDir must create every missing folder
    // with mode 0700, not just the last one.
    ScopedEnv config("XDG_CONFIG_HOME", (home.path() / "new" / "config").c_str());
    const auto created = sonvaleConfigDir();
    EXPECT_EQ(created, home.path() / "new" / "config" / "Sonvale");
    for (const auto& dir : {home.path() / "new", home.path() / "new" / "config", created}) {
        struct stat info {};
        ASSERT_EQ(::stat(dir.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << dir;
    }

    // A link in place of the folder, and (where this user may give folders away) another user's.
    std::filesystem::create_directories(home.path() / ".cache");
    // The link points to a folder that does not exist; the final check shows nothing was ever
    // created through it.
    std::filesystem::create_directory_symlink(home.path() / "elsewhere", home.path() / ".cache" / "Sonvale");
    std::vector<std::pair<std::filesystem::path, std::function<std::filesystem::path()>>> refusals{
        {home.path() / ".cache" / "Sonvale", sonvaleCacheDir}};
    const auto foreign = home.path() / ".local" / "share" / "Sonvale";
    std::filesystem::create_directories(foreign);
    // Giving a folder to another user works only with the right to do so, as for root; otherwise
    // only the link case is checked.
    if (::chown(foreign.c_str(), ::geteuid() + 1, ::getegid()) == 0)
        refusals.emplace_back(foreign, sonvaleDataDir);
    for (const auto& [refused, folderOf] : refusals) {
        // The folder given back must differ from the refused one and be a real directory (lstat
        // does not follow a link), owned by this user, with mode 0700.
        const auto standIn = folderOf();
        EXPECT_NE(standIn, refused);
        struct stat info {};
        ASSERT_EQ(::lstat(standIn.c_str(), &info), 0) << standIn;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        std::filesystem::remove_all(standIn);
    }
    EXPECT_FALSE(std::filesystem::exists(home.path() / "elsewhere"));
}
