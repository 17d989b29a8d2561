/*
 * Tests writeFileAtomically and readWholeFile in a temporary folder. A second write replaces the
 * content, sets the mode it asks for and leaves only the target in the folder. A missing parent
 * folder fails with a message that names it. A missing file reads as absent with no error text.
 * Anything other than a regular file within the size bound is refused, with a reason, before it is
 * read.
 */
#include "platform/system/AtomicFile.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace sonvale;

TEST(AtomicFileTest, ReplacesContentAndLeavesNoTemporaryFile)
{
    test::TempDir dir;
    const auto file = dir.path() / "values.json";
    ASSERT_TRUE(writeFileAtomically(file, "first"));
    ASSERT_TRUE(writeFileAtomically(file, "second", 0640));

    EXPECT_EQ(readWholeFile(file), "second");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Exactly one entry in the folder: neither write leaves a temporary file beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(AtomicFileTest, ReportsAFolderThatCannotBeWritten)
{
    test::TempDir dir;
    const Status status = writeFileAtomically(dir.path() / "missing" / "file", "x");
    EXPECT_FALSE(status);
    EXPECT_NE(status.message().find("missing"), std::string::npos);
}

TEST(AtomicFileTest, ReadingAMissingFileIsNotAnError)
{
    test::TempDir dir;
    // The error text starts non-empty, so the test shows that readWholeFile cleared it rather than
    // left it alone.
    std::string error = "untouched";
    EXPECT_FALSE(readWholeFile(dir.path() / "absent", &error));
    EXPECT_TRUE(error.empty());
}

// What stands where a stored file should be (a folder, a pipe nobody writes to, an endless device,
// a file far too large) is refused at once, with a reason, and never read.
TEST(AtomicFileTest, AnythingButABoundedRegularFileIsRefusedWithoutBlocking)
{
    test::TempDir dir;
    struct Case {
        const char* name;
        void (*plant)(const std::filesystem::path&);
    };
    const Case cases[] = {
        {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
        {"pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"link to the zero device",
         [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }},
        {"2 GB file",
         [](const std::filesystem::path& p) {
             ASSERT_TRUE(writeFileAtomically(p, ""));
             // Only this case breaks the 64 MiB bound given below; the folder, pipe and device
             // must be refused for their kind, not their size.
             std::filesystem::resize_file(p, 2ull << 30); // sparse: costs no disk
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir.path() / c.name;
        c.plant(file);
        std::string error;
        // A blocking read of the pipe or an endless read of the zero device would hang the test
        // here, so passing shows each was refused before reading.
        EXPECT_FALSE(readWholeFile(file, &error, 64u << 20));
        EXPECT_FALSE(error.empty());
    }
    ASSERT_TRUE(writeFileAtomically(dir.path() / "small", "bytes"));
    // The size bound is inclusive: five bytes pass a bound of 5 and fail a bound of 4.
    EXPECT_EQ(readWholeFile(dir.path() / "small", nullptr, 5), "bytes");
    EXPECT_FALSE(readWholeFile(dir.path() / "small", nullptr, 4));
}
