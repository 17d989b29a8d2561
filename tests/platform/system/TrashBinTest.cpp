/*
 * Checks moveToTrash. An item under the home folder goes to the Trash under XDG_DATA_HOME, as a
 * file in files/ with a matching .trashinfo in info/ that holds the percent-encoded original path.
 * The tests cover unique names, concurrent moves, folders, links, long names and refused paths.
 * The other-file-system fixture forks a child with a private mount namespace and a fresh tmpfs.
 * There it checks the per-user .Trash-uid folder, the shared sticky .Trash/uid folder, and failure
 * when neither can take the item. The helpers read results back.
 */
#include "platform/system/TrashBin.h"

#include "platform/system/AtomicFile.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <regex>
#include <sched.h>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A missing file reads as "<missing>" so that a comparison fails visibly instead of matching empty
// text.
std::string contentOf(const fs::path& path) { return sonvale::readWholeFile(path).value_or("<missing>"); }

// std::getenv gives null when the variable is unset, so these tests rely on it being set. The
// expectations put the home trash there.
fs::path homeTrash() { return fs::path(std::getenv("XDG_DATA_HOME")) / "Trash"; }

fs::path infoFileOf(const fs::path& trashedPath)
{
    // For example, …/Trash/files/Song.4.flac maps to …/Trash/info/Song.4.flac.trashinfo.
    return trashedPath.parent_path().parent_path() / "info" / (trashedPath.filename().string() + ".trashinfo");
}

// The Path line of an info file, or an empty text; the date line must be well formed.
std::string recordedPath(const fs::path& trashedPath)
{
    const std::string info = contentOf(infoFileOf(trashedPath));
    std::smatch match;
    // The match must cover the whole file: exactly the header, Path and DeletionDate lines. Any
    // extra line or a malformed date yields empty text, so the path comparison fails.
    static const std::regex kInfo("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    return std::regex_match(info, match, kInfo) ? match[1].str() : std::string();
}

mode_t modeOf(const fs::path& path)
{
    // lstat so a link is examined itself, not its target; the zeroed struct makes a failed call
    // give mode 0.
    struct stat info {};
    ::lstat(path.c_str(), &info);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type.
    return info.st_mode & 07777;
}

} // namespace

TEST(TrashBinTest, MovesFileToHomeTrashWithPercentEncodedOriginalPath)
{
    sonvale::test::TempHome home;
    // The name exercises encoding. ü becomes its UTF-8 bytes %C3%BC, a space %20, % becomes %25
    // and # %23, while the trashed file keeps the plain name.
    const fs::path source = home.path() / "Mü sic" / "100% #1.flac";
    writeFile(source, "audio");

    fs::path trashed;
    const sonvale::Status status = sonvale::moveToTrash(source, &trashed);

    ASSERT_TRUE(status.isOk()) << status.message();
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(trashed, homeTrash() / "files" / "100% #1.flac");
    EXPECT_EQ(contentOf(trashed), "audio");
    EXPECT_EQ(recordedPath(trashed), home.path().string() + "/M%C3%BC%20sic/100%25%20%231.flac");
    // The home trash folder is private to the user.
    EXPECT_EQ(modeOf(homeTrash()), 0700u);
}

TEST(TrashBinTest, GivesEachItemItsOwnNameAndKeepsWhatIsAlreadyThere)
{
    sonvale::test::TempHome home;
    writeFile(home.path() / "a" / "Song.flac", "first");
    writeFile(home.path() / "b" / "Song.flac", "second");
    // Song.2 is taken in files/ without an info file, and Song.3 is taken in info/ without a file.
    // The second item must skip both, so a name counts as free only when neither folder has it.
    // Song.flac, then Song.4.flac.
    writeFile(homeTrash() / "files" / "Song.2.flac", "left without info");
    writeFile(homeTrash() / "info" / "Song.3.flac.trashinfo", "[Trash Info]\nPath=/elsewhere\n");

    fs::path first, second;
    ASSERT_TRUE(sonvale::moveToTrash(home.path() / "a" / "Song.flac", &first).isOk());
    ASSERT_TRUE(sonvale::moveToTrash(home.path() / "b/Song.flac", &second).isOk());

    EXPECT_EQ(first.filename(), "Song.flac");
    EXPECT_EQ(second.filename(), "Song.4.flac");
    EXPECT_EQ(contentOf(first), "first");
    EXPECT_EQ(contentOf(second), "second");
    EXPECT_EQ(recordedPath(second), home.path().string() + "/b/Song.flac");
    // Leftovers that do not belong to this move stay exactly as they were.
    EXPECT_EQ(contentOf(homeTrash() / "files" / "Song.2.flac"), "left without info");
    EXPECT_EQ(contentOf(homeTrash() / "info" / "Song.3.flac.trashinfo"), "[Trash Info]\nPath=/elsewhere\n");
}

TEST(TrashBinTest, ItemsOfTheSameNameTrashedAtOnceNeverShareAName)
{
    sonvale::test::TempHome home;
    constexpr int kItems = 8;
    for (int i = 0; i < kItems; ++i)
        writeFile(home.path() / std::to_string(i) / "Song.flac", std::to_string(i));

    std::vector<fs::path> trashed(kItems);
    std::vector<std::thread> threads;
    for (int i = 0; i < kItems; ++i) {
        // Eight threads race to trash files that all share one name.
        threads.emplace_back([&, i] {
            EXPECT_TRUE(sonvale::moveToTrash(home.path() / std::to_string(i) / "Song.flac", &trashed[i]).isOk());
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::set<fs::path> names;
    for (int i = 0; i < kItems; ++i) {
        names.insert(trashed[i]);
        EXPECT_EQ(contentOf(trashed[i]), std::to_string(i));
        EXPECT_EQ(recordedPath(trashed[i]), home.path().string() + "/" + std::to_string(i) + "/Song.flac");
    }
    // Distinct paths and exactly eight info files: no name is given twice and no stray reservation
    // is left behind.
    EXPECT_EQ(names.size(), static_cast<size_t>(kItems));
    EXPECT_EQ(std::distance(fs::directory_iterator(homeTrash() / "info"), fs::directory_iterator()), kItems);
}

TEST(TrashBinTest, MovesFoldersWholeAndLinksThemselves)
{
    sonvale::test::TempHome home;
    writeFile(home.path() / "Album" / "01.flac", "one");
    writeFile(home.path() / "target.flac", "target");
    fs::create_symlink(home.path() / "target.flac", home.path() / "link.flac");

    fs::path folder, link;
    // The trailing slash is accepted; the recorded path has none.
    ASSERT_TRUE(sonvale::moveToTrash(home.path() / "Album/", &folder).isOk());
    ASSERT_TRUE(sonvale::moveToTrash(home.path() / "link.flac", &link).isOk());

    EXPECT_EQ(contentOf(folder / "01.flac"), "one");
    EXPECT_EQ(recordedPath(folder), home.path().string() + "/Album");
    // The link itself is moved and its target stays in place.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contentOf(home.path() / "target.flac"), "target");
}

TEST(TrashBinTest, ShortensLongNamesSoTheirInfoFileFits)
{
    sonvale::test::TempHome home;
    std::string name;
    // é is two bytes in UTF-8, so the loop stops at 250 bytes and .flac makes 255. With .trashinfo
    // the info name would be 265 bytes, so the trashed name must be shortened.
    while (name.size() + 2 <= 250)
        name += "é";
    name += ".flac";
    writeFile(home.path() / name, "long");

    fs::path trashed;
    const sonvale::Status status = sonvale::moveToTrash(home.path() / name, &trashed);

    ASSERT_TRUE(status.isOk()) << status.message();
    const std::string trashedName = trashed.filename().string();
    // 255 bytes is the usual limit for one file name.
    EXPECT_LE(trashedName.size() + std::string(".trashinfo").size(), 255u);
    EXPECT_TRUE(trashedName.ends_with("é.flac")) << trashedName;
    EXPECT_EQ(contentOf(trashed), "long");
    // The info file still records the full original name, ending in encoded é.
    EXPECT_TRUE(recordedPath(trashed).ends_with("%C3%A9.flac"));
}

TEST(TrashBinTest, RefusesWhatIsNoItemAndReportsMissingOnes)
{
    sonvale::test::TempHome home;
    // An empty path, the root, ".", ".." and a missing file are all refused with the same message
    // prefix.
    for (const fs::path& path : {fs::path(), fs::path("/"), home.path() / ".", home.path() / "..",
                                 home.path() / "missing.flac"}) {
        const sonvale::Status status = sonvale::moveToTrash(path);
        EXPECT_FALSE(status.isOk()) << path;
        EXPECT_TRUE(status.message().starts_with("Cannot move \"" + path.string() + "\" to the Trash: "))
            << status.message();
    }
    // Refusals happen before any trash folder is created, and nothing is removed.
    EXPECT_TRUE(fs::exists(home.path()));
    EXPECT_FALSE(fs::exists(homeTrash() / "info"));
}

// Items on another file system. Each case runs in a child process with a private mount
// namespace and a fresh tmpfs, the child's own "USB stick"; the host's mounts are untouched.
class TrashBinOtherFileSystemTest : public testing::Test {
protected:
    // Runs `body` with the tmpfs mounted at `stick()`; false when this system allows no private
    // mount namespace (the test is then skipped).
    bool runOnStick(const std::function<void()>& body)
    {
        // Namespace and mount changes happen only in the forked child, so the host and the parent
        // test process are untouched.
        const pid_t child = ::fork();
        if (child == 0) {
            if (!enterPrivateMountNamespace() ||
                ::mount("tmpfs", stick().c_str(), "tmpfs", 0, "mode=0755") != 0)
                ::_exit(77);
            // Failures recorded in the child are invisible to the parent's test framework, so they
            // are passed back through the exit status.
            body();
            ::_exit(testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A 77 exit means skip; any other nonzero status, or a signal, counts as a failure.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
            return false;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed";
        return true;
    }

    // The stick folder lies inside the temporary home and is created in SetUp, before the fork, so
    // the child can mount over it.
    fs::path stick() const { return home_.path() / "stick"; }
    static std::string uid() { return std::to_string(::getuid()); }

    void SetUp() override { fs::create_directory(stick()); }

private:
    static bool writeText(const char* path, const std::string& text)
    {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        // A short write counts as failure, as does a failed open.
        const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0)
            ::close(fd);
        return written;
    }

    static bool enterPrivateMountNamespace()
    {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        // Root can unshare the mount namespace directly. Other users first need a user namespace
        // mapping their own uid and gid, and setgroups must be denied before an unprivileged
        // gid_map write.
        if (uid == 0) {
            if (::unshare(CLONE_NEWNS) != 0)
                return false;
        } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
                   !writeText("/proc/self/setgroups", "deny") ||
                   !writeText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
                   !writeText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
            return false;
        }
        // Nothing mounted here may reach the host's namespace.
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }

    // Each test gets its own temporary home, which holds the stick.
    sonvale::test::TempHome home_;
};

TEST_F(TrashBinOtherFileSystemTest, UsesTheUsersOwnTrashAtTheTopOfThatFileSystem)
{
    const bool ran = runOnStick([this] {
        writeFile(stick() / "Album" / "Song.flac", "audio");
        fs::path trashed;
        const sonvale::Status status = sonvale::moveToTrash(stick() / "Album" / "Song.flac", &trashed);
        ASSERT_TRUE(status.isOk()) << status.message();
        // The per-user trash sits at the top of the file system that holds the item.
        EXPECT_EQ(trashed, stick() / (".Trash-" + uid()) / "files" / "Song.flac");
        EXPECT_EQ(contentOf(trashed), "audio");
        // On this file system Path is recorded relative to its top, not as an absolute path.
        EXPECT_EQ(recordedPath(trashed), "Album/Song.flac");
        EXPECT_EQ(modeOf(stick() / (".Trash-" + uid())), 0700u);
        // The home trash is never created for items on another file system.
        EXPECT_FALSE(fs::exists(homeTrash()));
    });
    if (!ran)
        GTEST_SKIP() << "no private mount namespace here";
}

TEST_F(TrashBinOtherFileSystemTest, UsesTheSharedTrashOnlyWhenItIsARealStickyFolder)
{
    const bool ran = runOnStick([this] {
        struct Case {
            const char* name;
            std::function<void()> prepare;
            fs::path expectedTrash;
        };
        // The shared .Trash/uid is used only when .Trash is a real folder with the sticky bit.
        // Without the bit, or when .Trash is a link to a sticky folder, the per-user .Trash-uid is
        // used.
        const fs::path shared = stick() / ".Trash";
        const Case cases[] = {
            {"sticky folder", [&] { fs::create_directory(shared); fs::permissions(shared, fs::perms(01777)); },
             shared / uid()},
            {"no sticky bit", [&] { fs::create_directory(shared); fs::permissions(shared, fs::perms(0777)); },
             stick() / (".Trash-" + uid())},
            {"link to a sticky folder",
             [&] {
                 fs::create_directory(stick() / "elsewhere");
                 fs::permissions(stick() / "elsewhere", fs::perms(01777));
                 fs::create_directory_symlink(stick() / "elsewhere", shared);
             },
             stick() / (".Trash-" + uid())},
        };
        for (const Case& c : cases) {
            // The stick is emptied between cases, so each case starts from a bare file system.
            for (const fs::path& entry : fs::directory_iterator(stick()))
                fs::remove_all(entry);
            c.prepare();
            writeFile(stick() / "Song.flac", "audio");
            fs::path trashed;
            const sonvale::Status status = sonvale::moveToTrash(stick() / "Song.flac", &trashed);
            ASSERT_TRUE(status.isOk()) << c.name << ": " << status.message();
            EXPECT_EQ(trashed, c.expectedTrash / "files" / "Song.flac") << c.name;
            EXPECT_EQ(recordedPath(trashed), "Song.flac") << c.name;
            // Nothing is created through the linked .Trash.
            EXPECT_FALSE(fs::exists(stick() / "elsewhere" / uid())) << c.name;
        }
    });
    if (!ran)
        GTEST_SKIP() << "no private mount namespace here";
}

TEST_F(TrashBinOtherFileSystemTest, FailsAndKeepsTheItemWhenNoTrashThereCanTakeIt)
{
    const bool ran = runOnStick([this] {
        struct Case {
            const char* name;
            std::function<void()> prepare;
        };
        const Case cases[] = {
            {"own trash is a link",
             [&] {
                 fs::create_directory(stick() / "elsewhere");
                 fs::create_directory_symlink(stick() / "elsewhere", stick() / (".Trash-" + uid()));
             }},
            {"read-only file system",
             [&] { ASSERT_EQ(::mount(nullptr, stick().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0); }},
        };
        for (const Case& c : cases) {
            writeFile(stick() / "Song.flac", "audio");
            // The file is written before prepare, because the read-only remount would stop it
            // being created.
            c.prepare();
            const sonvale::Status status = sonvale::moveToTrash(stick() / "Song.flac");
            EXPECT_FALSE(status.isOk()) << c.name;
            EXPECT_NE(status.message().find("has no Trash that can take it"), std::string::npos) << status.message();
            EXPECT_EQ(contentOf(stick() / "Song.flac"), "audio") << c.name;
            // The item stays put: nothing is written through the link, and there is no fallback to
            // the home trash.
            EXPECT_FALSE(fs::exists(stick() / "elsewhere" / "files")) << c.name;
            EXPECT_FALSE(fs::exists(homeTrash() / "files")) << c.name;
        }
    });
    if (!ran)
        GTEST_SKIP() << "no private mount namespace here";
}
