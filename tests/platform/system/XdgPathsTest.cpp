#include "platform/system/XdgPaths.h"

#include "platform/system/UserDefaults.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sonvale;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = 65534;

struct LinkCase {
    const char* name;
    // Puts something in the place of `sonvale` (a path that does not exist yet), with `elsewhere`
    // as a free folder to link to.
    std::function<void(const fs::path& sonvale, const fs::path& elsewhere)> plant;
    bool used;
    bool needsRoot = false; // only root can hand a file to another user
};

void makeFolder(const fs::path& dir, mode_t mode)
{
    fs::create_directories(dir);
    ::chmod(dir.c_str(), mode);
}

const LinkCase kLinkCases[] = {
    {"own folder", [](const fs::path& s, const fs::path&) { makeFolder(s, 0700); }, true},
    {"own link to own folder",
     [](const fs::path& s, const fs::path& e) {
         makeFolder(e, 0755);
         fs::create_symlink(e, s);
     },
     true},
    {"relative link through a second link",
     [](const fs::path& s, const fs::path& e) {
         makeFolder(e, 0700);
         fs::create_symlink(e, e.parent_path() / "hop");
         fs::create_symlink((e.parent_path() / "hop").lexically_relative(s.parent_path()), s);
     },
     true},
    {"link to a folder anyone can write",
     [](const fs::path& s, const fs::path& e) {
         makeFolder(e, 0777);
         fs::create_symlink(e, s);
     },
     false},
    {"dangling link",
     [](const fs::path& s, const fs::path& e) { fs::create_symlink(e / "missing", s); }, false},
    {"link to a file",
     [](const fs::path& s, const fs::path& e) {
         makeFolder(e, 0700);
         ::close(::creat((e / "file").c_str(), 0600));
         fs::create_symlink(e / "file", s);
     },
     false},
    {"link of another user",
     [](const fs::path& s, const fs::path& e) {
         makeFolder(e, 0700);
         fs::create_symlink(e, s);
         ASSERT_EQ(::lchown(s.c_str(), kOtherUser, kOtherUser), 0);
     },
     false, true},
    {"own link to a folder of another user",
     [](const fs::path& s, const fs::path& e) {
         makeFolder(e, 0700);
         ASSERT_EQ(::chown(e.c_str(), kOtherUser, kOtherUser), 0);
         fs::create_symlink(e, s);
     },
     false, true},
};

} // namespace

// Dotfile managers link the settings and data folders elsewhere: such a link is followed, and the
// settings written through it are there at the next start; only what another user could have
// planted is refused, for a private stand-in folder.
TEST(XdgPathsTest, LinkedFoldersAreFollowedAndOnlyPlantedOnesRefused)
{
    struct Folder {
        const char* base;
        fs::path (*resolve)();
    };
    const Folder folders[] = {{".config", sonvaleConfigDir}, {".local/share", sonvaleDataDir}};
    for (const LinkCase& c : kLinkCases) {
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        for (const Folder& folder : folders) {
            SCOPED_TRACE(std::string(c.name) + " as " + folder.base + "/Sonvale");
            test::TempHome home;
            const fs::path sonvale = home.path() / folder.base / "Sonvale";
            fs::create_directories(sonvale.parent_path());
            c.plant(sonvale, home.path() / "dotfiles" / "Sonvale");

            const fs::path dir = folder.resolve();
            if (!c.used) {
                EXPECT_EQ(dir.string().rfind("/tmp/sonvale-", 0), 0u) << dir;
                continue;
            }
            EXPECT_EQ(dir, sonvale);
            {
                UserDefaults settings(dir / "kept.json");
                ASSERT_TRUE(settings.setObjectForKey("yes", "kept"));
            }
            EXPECT_EQ(UserDefaults(folder.resolve() / "kept.json").objectForKey("kept"),
                      nlohmann::json("yes"));
            EXPECT_TRUE(fs::exists(fs::canonical(sonvale) / "kept.json"));
        }
    }
}
