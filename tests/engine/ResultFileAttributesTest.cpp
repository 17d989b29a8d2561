// What a result takes over from its source's file with Transfer Tags: its dates, and the tags and
// comments a file manager keeps in user extended attributes, where the destination's file system
// keeps them; nothing without the option.

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <map>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>

#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/ConverterFixture.h"
#include "tests/engine/SyscallRefusal.h"

namespace sonvale::engine {
namespace {

using Attributes = std::map<std::string, std::string>;

// 2001-09-09 01:46:40.123456789 UTC, and the source last read a day later.
constexpr timespec kModified{1'000'000'000, 123'456'789};
constexpr timespec kAccessed{1'000'086'400, 500'000'000};

// What a file manager notes of a file, and its MIME type as the shared MIME database records it.
const Attributes kDesktopNotes{{"user.xdg.tags", "jazz,to sort"},
                               {"user.xdg.comment", "from the attic, side B"},
                               {"user.baloo.rating", "8"}};
constexpr const char* kMimeType = "user.mime_type";

Attributes userAttributesOf(const fs::path& file)
{
    Attributes found;
    char names[4096];
    const ssize_t size = ::listxattr(file.c_str(), names, sizeof names);
    for (ssize_t start = 0; start < size;) {
        const std::string name = names + start;
        start += ssize_t(name.size()) + 1;
        char value[1024];
        const ssize_t length = ::getxattr(file.c_str(), name.c_str(), value, sizeof value);
        if (name.starts_with("user.") && length >= 0)
            found[name] = std::string(value, size_t(length));
    }
    return found;
}

struct stat statOf(const fs::path& file)
{
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st;
}

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

class ResultFileAttributesTest : public ConverterFixture {
protected:
    void SetUp() override
    {
        ConverterFixture::SetUp();
        settings_.createPlaylist = false;
        settings_.replicateFolders = true;
        settings_.copyImagesAndTexts = true;
        test::writeToneWav(source_ / "album" / "side b.wav", {.seconds = 0.3});
        writeText(source_ / "album" / "notes.txt", "liner notes");
        for (const char* name : {"side b.wav", "notes.txt"}) {
            const fs::path file = source_ / "album" / name;
            for (const auto& [attribute, value] : kDesktopNotes)
                xattrsKept_ = xattrsKept_ && noteOn(file, attribute, value);
            xattrsKept_ = xattrsKept_ && noteOn(file, kMimeType, name == std::string("notes.txt") ? "text/plain" : "audio/x-wav");
            const timespec times[2] = {kAccessed, kModified};
            EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        }
    }

    // False when the file system keeps no user attributes.
    static bool noteOn(const fs::path& file, const std::string& name, const std::string& value)
    {
        if (::setxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0) == 0)
            return true;
        EXPECT_EQ(errno, ENOTSUP) << name;
        return false;
    }

    fs::path converted() const { return destination_ / "album" / "side b.mp3"; }
    fs::path copied() const { return destination_ / "album" / "notes.txt"; }

    bool xattrsKept_ = true;
};

// The converted file and the copied text both take the source's dates to the nanosecond and the
// file manager's notes; only the copy, whose bytes are the source's, keeps the MIME type.
TEST_F(ResultFileAttributesTest, TransferredResultsTakeTheSourcesDatesAndFileManagerNotes)
{
    settings_.transferTags = true;
    convert({(source_ / "album").string()});
    ASSERT_EQ(completionOf("side b.wav"), "Converted");
    ASSERT_EQ(completionOf("notes.txt"), "Copied");
    for (const fs::path& result : {converted(), copied()}) {
        const struct stat st = statOf(result);
        EXPECT_TRUE(st.st_mtim == kModified) << result << ": " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
        EXPECT_TRUE(st.st_atim == kAccessed) << result << ": " << st.st_atim.tv_sec << "." << st.st_atim.tv_nsec;
    }
    if (!xattrsKept_)
        GTEST_SKIP() << "the test's folder keeps no user extended attributes";
    EXPECT_EQ(userAttributesOf(converted()), kDesktopNotes);
    Attributes withType = kDesktopNotes;
    withType[kMimeType] = "text/plain";
    EXPECT_EQ(userAttributesOf(copied()), withType);
}

// A destination whose file system keeps no user attributes (FAT, exFAT, some network shares)
// refuses them with ENOTSUP: the results still convert, and still take the source's dates.
TEST_F(ResultFileAttributesTest, ADestinationWithoutUserAttributesStillGetsTheDatesAndNothingFails)
{
    settings_.transferTags = true;
    EXPECT_EXIT(
        {
            if (!test::refuseSyscalls({{SYS_fsetxattr, EOPNOTSUPP}, {SYS_setxattr, EOPNOTSUPP},
                                       {SYS_lsetxattr, EOPNOTSUPP}}))
                std::_Exit(2);
            convert({(source_ / "album").string()});
            const struct stat st = statOf(converted());
            std::fprintf(stderr, "%s, %s, dated %lld, %zu attributes\n", completionOf("side b.wav").c_str(),
                         completionOf("notes.txt").c_str(), (long long)st.st_mtim.tv_sec,
                         userAttributesOf(converted()).size() + userAttributesOf(copied()).size());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "Converted, Copied, dated 1000000000, 0 attributes");
}

TEST_F(ResultFileAttributesTest, WithoutTransferResultsAreDatedNowAndCarryNoAttributesOfTheSource)
{
    settings_.transferTags = false;
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(1);
    convert({(source_ / "album").string()});
    ASSERT_EQ(completionOf("side b.wav"), "Converted");
    for (const fs::path& result : {converted(), copied()}) {
        const auto modified = std::chrono::system_clock::from_time_t(statOf(result).st_mtim.tv_sec);
        EXPECT_GE(modified, before) << result;
        EXPECT_EQ(userAttributesOf(result), Attributes{}) << result;
    }
}

} // namespace
} // namespace sonvale::engine
