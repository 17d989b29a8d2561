// The engine where files, folders and servers work against it: planted links, killed processes,
// file systems without no-replace renames, endless downloads, special files and absurd headers.

#include <gtest/gtest.h>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <csignal>
#include <functional>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "engine/DestinationFolders.h"
#include "engine/DestinationPlanner.h"
#include "engine/ItemJob.h"
#include "engine/PartialFile.h"
#include "engine/ProcessMark.h"
#include "engine/ResultCommitter.h"
#include "engine/ServiceItemRunner.h"
#include "engine/TQKitCaches.h"
#include "engine/Transcoder.h"
#include "engine/UrlDownloader.h"
#include "engine/WorkFolders.h"
#include "engine/WorkerFolder.h"
#include "platform/system/XdgPaths.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/ConverterFixture.h"
#include "tests/engine/ListWatcher.h"
#include "tests/engine/LoopbackServer.h"
#include "tests/engine/SyscallRefusal.h"
#include "tests/support/InProcessItemRunner.h"
#include "tests/support/TestLocales.h"
#include "tests/support/Unprivileged.h"

namespace sonvale::engine {
namespace {

using HostileFilesTest = ConverterFixture;

// Every entry of a folder, hidden ones and links included, by name.
std::vector<std::string> entriesOf(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

fs::path workFoldersRoot()
{
    return sonvaleCacheDir() / "work";
}

TEST_F(HostileFilesTest, LinksPlantedWherePartialResultsAreWrittenAreNeverWrittenThrough)
{
    test::writeToneWav(source_ / "a.wav", {.seconds = 1});
    writeText(home_.path() / "victim.txt", "precious");
    // The names partial results had: this process's number and a count.
    for (int n = 1; n <= 20; ++n)
        fs::create_symlink(home_.path() / "victim.txt",
                           destination_ / (".sonvale-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".part"));
    convert({(source_ / "a.wav").string()});

    EXPECT_EQ(completionOf("a.wav"), "Converted");
    EXPECT_EQ(contentsOf(home_.path() / "victim.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(destination_ / "a.mp3"));
    EXPECT_GT(fs::file_size(destination_ / "a.mp3"), 1000u);
}

// A link planted in the destination in place of one of its folders is never written through, be it
// a folder of the organized path, the batch's subfolder or a replicated folder: the item fails in
// words and nothing lands where the link points.
TEST_F(HostileFilesTest, FolderLinksPlantedInTheDestinationSendNoResultOutsideIt)
{
    const fs::path outside = home_.path() / "outside";
    const fs::path album = source_ / "album";
    fs::create_directories(album);
    test::writeToneWav(source_ / "tone.wav", {.seconds = 0.5});
    const ItemJob tagging{.sourcePath = source_ / "tone.wav", .outputPath = album / "a.flac",
                          .settings = {OutputFormat::Flac, FlacOptions{}},
                          .replacementTags = TagSet{{{"ARTIST", "Harbour"}, {"ALBUM", "Lights"}}, {}}};
    ASSERT_TRUE(InProcessItemRunner().run(tagging, std::atomic<bool>(false), nullptr).status.isOk());

    struct Case {
        const char* what;
        std::function<void(BatchSettings&)> choose;
        fs::path link;          // in the destination, to `outside`
        fs::path realFolder{}; // made in the destination first
    };
    const Case cases[] = {
        {"the organized path's first folder",
         [](BatchSettings& s) { s.organizeFolders = true; s.folderPattern = "{{artist}}/{{album}}"; }, "Harbour"},
        {"a folder deeper in the organized path",
         [](BatchSettings& s) { s.organizeFolders = true; s.folderPattern = "{{artist}}/{{album}}"; },
         "Harbour/Lights", "Harbour"},
        {"the batch's subfolder", [](BatchSettings& s) { s.subfolderName = "Sub"; }, "Sub"},
        {"a replicated folder", [](BatchSettings& s) { s.replicateFolders = true; }, "album"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(destination_);
        fs::remove_all(outside);
        fs::create_directories(outside);
        fs::create_directories(destination_ / c.realFolder);
        fs::create_directory_symlink(outside, destination_ / c.link);
        settings_ = {};
        settings_.destinationFolder = destination_;
        settings_.output = {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 128}};
        c.choose(settings_);
        convert({album.string()});

        EXPECT_EQ(completionOf("a.flac"), "Failed: the folder \"" + (destination_ / c.link).string() +
                                              "\" in the destination is a link to another place, and nothing is "
                                              "written through it");
        EXPECT_EQ(entriesOf(outside), std::vector<std::string>{});
        EXPECT_TRUE(fs::is_symlink(destination_ / c.link));
        releaseList();
    }
}

// A link at the result's own name is replaced or passed by, under the batch's overwrite policy; the
// file it points to stays as it was.
TEST_F(HostileFilesTest, ALinkAtTheResultsNameIsNeverWrittenThrough)
{
    test::writeToneWav(source_ / "a.wav", {.seconds = 0.5});
    writeText(home_.path() / "victim.mp3", "precious");
    for (const auto& [policy, result] : {std::pair{0, "a.mp3"}, std::pair{2, "a (1).mp3"}}) {
        SCOPED_TRACE(policy);
        fs::remove_all(destination_);
        fs::create_directories(destination_);
        fs::create_symlink(home_.path() / "victim.mp3", destination_ / "a.mp3");
        settings_.overwritePolicy = policy;
        convert({(source_ / "a.wav").string()});

        EXPECT_EQ(completionOf("a.wav"), "Converted");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(destination_ / result)));
        EXPECT_GT(fs::file_size(destination_ / result), 1000u);
        EXPECT_EQ(contentsOf(home_.path() / "victim.mp3"), "precious");
        releaseList();
    }
}

// Swaps the partial result for a link to `victim` at a chosen moment: while the encoder writes it,
// or once the conversion is done and the result waits to be placed.
class LinkSwappingRunner final : public ItemRunner {
public:
    enum class When { WhileEncoding, BeforePlacing };
    LinkSwappingRunner(When when, fs::path victim) : when_(when), victim_(std::move(victim)) {}

    ItemOutcome run(const ItemJob& job, const std::atomic<bool>& stop, const Progress& progress) override
    {
        bool swapped = false;
        auto swap = [&] {
            if (std::exchange(swapped, true))
                return;
            fs::rename(job.outputPath, job.outputPath + ".kept");
            fs::create_symlink(victim_, job.outputPath);
        };
        ItemOutcome outcome = inner_.run(job, stop, [&](ItemStage status, double fraction) {
            if (when_ == When::WhileEncoding)
                swap();
            progress(status, fraction);
        });
        swap();
        return outcome;
    }

private:
    const When when_;
    const fs::path victim_;
    InProcessItemRunner inner_;
};

TEST_F(HostileFilesTest, APartialResultSwappedForALinkLeavesTheLinkedFileAsItWas)
{
    test::writeToneWav(source_ / "a.wav", {.seconds = 1});
    const fs::path victim = home_.path() / "victim.flac";
    const OutputSettings mp3{OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 128}};
    const OutputSettings flac{OutputFormat::Flac, FlacOptions{}};
    for (const auto& [output, result] : {std::pair{mp3, "a.mp3"}, std::pair{flac, "a.flac"}})
        for (const auto when : {LinkSwappingRunner::When::WhileEncoding, LinkSwappingRunner::When::BeforePlacing}) {
            SCOPED_TRACE(std::string(result) + (when == LinkSwappingRunner::When::WhileEncoding ? " while encoding"
                                                                                                : " before placing"));
            test::writeToneWav(source_ / "victim.wav", {.seconds = 0.5});
            fs::remove(victim);
            {
                Transcoder transcoder(nullptr, nullptr);
                ASSERT_TRUE(transcoder.run(source_ / "victim.wav", victim, flac).isOk());
            }
            const std::string before = contentsOf(victim);
            settings_.output = output;
            startConverter({.runner = std::make_shared<LinkSwappingRunner>(when, victim)});
            convert({(source_ / "a.wav").string()});

            EXPECT_EQ(completionOf("a.wav"), "Failed: the result file was replaced while it was being written");
            EXPECT_TRUE(contentsOf(victim) == before) << "the linked file was written";
            EXPECT_FALSE(fs::exists(fs::symlink_status(destination_ / result)));
            releaseList();
            TQKitConverterDestroy(&converter_);
            fs::remove_all(destination_);
            fs::create_directories(destination_);
        }
}

// The result's folder swapped for a link between its check and the move: the result still goes into
// the folder that was checked, and nothing where the link points is touched, whatever the policy.
TEST_F(HostileFilesTest, AResultsFolderSwappedForALinkAfterItsCheckStillGetsTheResult)
{
    const fs::path folder = destination_ / "Album";
    const fs::path checkedAway = destination_ / "Album (moved)";
    const fs::path outside = home_.path() / "outside";
    const struct {
        int policy;
        bool backup;
        std::vector<std::pair<std::string, std::string>> checkedFolder; // name and contents, after
    } cases[] = {
        {0, true, {{"x (backup).mp3", "older"}, {"x.mp3", "result"}}},
        {2, false, {{"x (1).mp3", "result"}, {"x.mp3", "older"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy);
        fs::remove_all(destination_);
        fs::remove_all(outside);
        fs::create_directories(outside);
        writeText(outside / "x.mp3", "outside");
        FileDescriptor checked;
        ASSERT_TRUE(DestinationFolders::make(destination_, folder, &checked).isOk());
        writeText(folder / "x.mp3", "older");
        fs::path temporary;
        ASSERT_TRUE(PartialFile::create(destination_, temporary).isOk());
        writeText(temporary, "result");

        fs::rename(folder, checkedAway);
        fs::create_directory_symlink(outside, folder);
        fs::path written;
        ResultCommitter::Outcome outcome;
        ASSERT_TRUE(ResultCommitter::commit(temporary, checked.get(), folder / "x.mp3", source_ / "x.wav", c.policy,
                                            c.backup, written, outcome)
                        .isOk());

        std::vector<std::pair<std::string, std::string>> found;
        for (const std::string& name : entriesOf(checkedAway))
            found.emplace_back(name, contentsOf(checkedAway / name));
        EXPECT_EQ(found, c.checkedFolder);
        EXPECT_EQ(entriesOf(outside), std::vector<std::string>{"x.mp3"});
        EXPECT_EQ(contentsOf(outside / "x.mp3"), "outside");
    }
}

TEST_F(HostileFilesTest, EncodersRefuseALinkOrAPipeInPlaceOfTheirResult)
{
    test::writeToneWav(source_ / "a.wav", {.seconds = 1});
    writeText(home_.path() / "victim.txt", "precious");
    const OutputSettings lame{OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 128}};
    const OutputSettings ffmpeg{OutputFormat::Flac, FlacOptions{}};
    for (const auto& settings : {lame, ffmpeg}) {
        fs::create_symlink(home_.path() / "victim.txt", destination_ / "link");
        ASSERT_EQ(::mkfifo((destination_ / "pipe").c_str(), 0600), 0);
        for (const char* name : {"link", "pipe"}) {
            const ItemJob job{.sourcePath = source_ / "a.wav", .outputPath = destination_ / name, .settings = settings};
            const Status status = InProcessItemRunner().run(job, std::atomic<bool>(false), nullptr).status;
            EXPECT_NE(status.message().find("cannot create the result file"), std::string::npos)
                << name << ": " << status.message();
        }
    }
    EXPECT_EQ(contentsOf(home_.path() / "victim.txt"), "precious");
}

TEST_F(HostileFilesTest, PartialFileNamesCannotBeGuessedAndCreationSaysWhyItFailed)
{
    fs::path first, second;
    ASSERT_TRUE(PartialFile::create(destination_, first).isOk());
    ASSERT_TRUE(PartialFile::create(destination_, second).isOk());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.filename().string().starts_with(".sonvale-"));
    // Past the process mark, 64 random bits.
    EXPECT_GE(first.filename().string().size() - first.filename().string().rfind('-'), 17u);

    fs::path none;
    const Status missing = PartialFile::create(destination_ / "gone", none);
    EXPECT_EQ(missing.message(), "cannot create the result file (the file or its folder is missing)");
}

// A file system that is read-only, or full, is met only when the result is created.
TEST_F(HostileFilesTest, AResultFileThatCannotBeCreatedSaysWhy)
{
    test::writeToneWav(source_ / "a.wav", {.seconds = 1});
    EXPECT_EXIT(
        {
            test::refuseSyscalls({{SYS_openat, EROFS, 2, O_CREAT}, {SYS_open, EROFS, 1, O_CREAT}});
            convert({(source_ / "a.wav").string()});
            std::fprintf(stderr, "%s\n", completionOf("a.wav").c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "Failed: cannot create the result file \\(the disk is read-only\\)");
}

// NFS, many FUSE file systems and some USB sticks refuse renameat2(RENAME_NOREPLACE). The result
// still takes its place, and an existing file is still never replaced by surprise.
TEST_F(HostileFilesTest, ResultsArePlacedWithoutReplacingWhereTheFileSystemRefusesNoReplaceRenames)
{
    test::writeToneWav(source_ / "a.wav", {.seconds = 1});
    test::writeToneWav(source_ / "b.wav", {.seconds = 1});
    settings_.overwritePolicy = 2; // keep both
    const test::SyscallRule noReplaceRefused{SYS_renameat2, EINVAL, 4, RENAME_NOREPLACE};
    const struct {
        const char* fileSystem;
        std::vector<test::SyscallRule> refusals;
    } cases[] = {
        {"no RENAME_NOREPLACE", {noReplaceRefused}},
        {"no hard links either", {noReplaceRefused, {SYS_link, EPERM}, {SYS_linkat, EPERM}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileSystem);
        settings_.destinationFolder = destination_ = home_.path() / c.fileSystem;
        writeText(destination_ / "b.mp3", "older b");
        EXPECT_EXIT(
            {
                if (!test::refuseSyscalls(c.refusals))
                    std::_Exit(2);
                convert({(source_ / "a.wav").string(), (source_ / "b.wav").string()});
                std::fprintf(stderr, "a=%s b=%s older=%s entries=%zu\n", completionOf("a.wav").c_str(),
                             completionOf("b.wav").c_str(), contentsOf(destination_ / "b.mp3").c_str(),
                             entriesOf(destination_).size());
                std::_Exit(fs::file_size(destination_ / "a.mp3") > 1000 && fs::file_size(destination_ / "b (1).mp3") > 1000
                               ? 0
                               : 1);
            },
            ::testing::ExitedWithCode(0), "a=Converted b=Converted older=older b entries=3");
    }
}

// A source named in Latin-1 gives its bytes to its result where the file system takes them; FAT,
// exFAT, NTFS and SMB shares refuse names that are not UTF-8, which the probe finds out.
TEST_F(HostileFilesTest, AResultKeepsTheBytesOfItsSourcesNameWhereTheFileSystemTakesThem)
{
    test::writeToneWav(source_ / "caf\xe9 latin1.wav", {.seconds = 1});
    convert({(source_ / "caf\xe9 latin1.wav").string()});
    EXPECT_EQ(completionOf("caf\xe9 latin1.wav"), "Converted");
    EXPECT_EQ(entriesOf(destination_), std::vector<std::string>{"caf\xe9 latin1.mp3"});

    const fs::path latin1 = destination_ / "caf\xe9 two.mp3";
    EXPECT_TRUE(ResultCommitter::folderTakesName(latin1));
    EXPECT_EQ(entriesOf(destination_), std::vector<std::string>{"caf\xe9 latin1.mp3"}) << "no probe left behind";
    EXPECT_EQ(DestinationPlanner::portable(latin1), destination_ / "caf_ two.mp3");
    EXPECT_EXIT(
        {
            if (!test::refuseSyscalls({{SYS_openat, EILSEQ, 2, O_EXCL}, {SYS_open, EILSEQ, 1, O_EXCL}}))
                std::_Exit(2);
            const bool utf8Taken = ResultCommitter::folderTakesName(destination_ / "caf\xc3\xa9.mp3");
            std::_Exit(!ResultCommitter::folderTakesName(latin1) && utf8Taken ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(HostileFilesTest, AMissingTemporaryFolderDoesNotStopConversions)
{
    test::writeToneWav(source_ / "a.wav", {.seconds = 1});
    const char* saved = std::getenv("TMPDIR");
    const std::string previous = saved ? saved : "";
    ::setenv("TMPDIR", (home_.path() / "no-such-folder").c_str(), 1);
    convert({(source_ / "a.wav").string()});
    saved ? ::setenv("TMPDIR", previous.c_str(), 1) : ::unsetenv("TMPDIR");
    EXPECT_EQ(completionOf("a.wav"), "Converted");
}

// A process killed while converting leaves its work folder and its partial result; the next
// converter removes the work folder at once, and the partial when a list next writes there.
// Whatever a live process or another machine is writing stays.
TEST_F(HostileFilesTest, WhatAKilledProcessLeftIsSweptAndNothingElse)
{
    test::writeToneWav(source_ / "long.wav", {.seconds = 120});
    test::writeToneWav(source_ / "a.wav", {.seconds = 1});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        convert({(source_ / "long.wav").string()});
        std::_Exit(0);
    }
    const auto partialAppeared = [&] {
        for (const std::string& name : entriesOf(destination_))
            if (name.ends_with(".part"))
                return true;
        return false;
    };
    for (int i = 0; i < 60000 && !(partialAppeared() && !entriesOf(workFoldersRoot()).empty()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(partialAppeared());
    ASSERT_EQ(entriesOf(workFoldersRoot()).size(), 1u);
    const std::vector<std::string> kept{".sonvale-elsewhere.1-0123456789abcdef.part",
                                        ".sonvale-" + ProcessMark::own() + "-0123456789abcdef.part"};
    for (const std::string& name : kept)
        writeText(destination_ / name, "still being written");

    startConverter();
    EXPECT_TRUE(entriesOf(workFoldersRoot()).empty());
    convert({(source_ / "a.wav").string()});
    std::vector<std::string> expected = kept;
    expected.push_back("a.mp3");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entriesOf(destination_), expected);
}

TEST_F(HostileFilesTest, SpecialFilesAreRefusedAtOnceGivenOrListed)
{
    ASSERT_EQ(::mkfifo((source_ / "pipe.wav").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((source_ / "listed.wav").c_str(), 0600), 0);
    writeText(source_ / "list.m3u", "listed.wav\n");
    settings_.acceptPlaylists = true;
    convert({(source_ / "pipe.wav").string(), "/dev/zero", (source_ / "list.m3u").string()});
    std::vector<Item*> items;
    TQKitConversionListGetItems(list_, items);
    ASSERT_EQ(items.size(), 3u);
    for (const Item* item : items) {
        std::string text;
        TQKitConversionListItemCompletion(list_, item, &text);
        EXPECT_TRUE(text.starts_with("Failed: not a regular file (a")) << item->name() << ": " << text;
    }
}

// A source swapped for a named pipe once the batch was gathered would hold its reader until the
// service is given up on; a file of the kernel's looks empty but cannot be read at all. Both are
// refused at once, saying what they are.
TEST_F(HostileFilesTest, SourcesThatAreNoLongerFilesOrCannotBeReadAreRefusedAtOnceInWords)
{
    test::writeToneWav(source_ / "song.wav", {.seconds = 0.5});
    TQKitConversionListCreate(&list_);
    TQKitConversionListSetBatchSettings(list_, settings_);
    TQKitConversionListAddSources(list_, {(source_ / "song.wav").string(), "/proc/self/mem"}, 0, 0);
    fs::remove(source_ / "song.wav");
    ASSERT_EQ(::mkfifo((source_ / "song.wav").c_str(), 0600), 0);
    test::ListWatcher watcher(list_);
    startConverter();
    TQKitConversionStart(converter_, list_);
    ASSERT_TRUE(watcher.waitFinished(std::chrono::seconds(30)));
    EXPECT_EQ(completionOf("song.wav"), "Failed: not a regular file (a named pipe)");
    EXPECT_TRUE(completionOf("mem").starts_with("Failed: the file cannot be read (")) << completionOf("mem");
}

// A converter never opens a source for writing: not to read its tags, not in the services; and a
// source the user may not write converts with its tags as any other.
TEST_F(HostileFilesTest, SourcesAreNeverOpenedForWritingAndReadOnlyOnesKeepTheirTags)
{
    const fs::path wav = home_.path() / "tone.wav";
    test::writeToneWav(wav, {.seconds = 0.5});
    const std::vector<std::string> names{"mpeg.mp3", "free.flac", "apple.m4a", "vorbis.ogg"};
    for (const std::string& name : names) {
        ASSERT_TRUE(test::runQuietly("ffmpeg -i " + wav.string() + " -metadata title=Evening -metadata artist=Band "
                                     + (source_ / name).string()));
        fs::permissions(source_ / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    ASSERT_GE(::inotify_add_watch(events, source_.c_str(), IN_OPEN | IN_CLOSE_WRITE), 0);

    startConverter({.runner = std::make_shared<ServiceItemRunner>(SONVALE_CONVERT_SERVICE)});
    convert({source_.string()});
    int opened = 0;
    std::vector<std::string> openedForWriting;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(events, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            opened += (event->mask & IN_OPEN) != 0;
            if (event->mask & IN_CLOSE_WRITE)
                openedForWriting.push_back(event->len ? event->name : "");
            at += sizeof(inotify_event) + event->len;
        }
    ::close(events);
    EXPECT_GT(opened, 0);
    EXPECT_TRUE(openedForWriting.empty()) << openedForWriting.front();
    for (const std::string& name : names) {
        EXPECT_EQ(completionOf(name).rfind("Converted", 0), 0u) << name << ": " << completionOf(name);
        const Item* item = itemNamed(name);
        ASSERT_TRUE(item && item->results().size() == 1) << name;
        const TagLib::FileRef result(item->results().front().path.c_str());
        ASSERT_FALSE(result.isNull()) << name;
        EXPECT_EQ(result.tag()->title().to8Bit(true), "Evening") << name;
        EXPECT_EQ(result.tag()->artist().to8Bit(true), "Band") << name;
    }
}

TEST_F(HostileFilesTest, SourcesClaimingImpossibleStreamsAreRefused)
{
    test::writeToneWav(source_ / "slow.wav", {.seconds = 1, .sampleRate = 44100});
    std::string bytes = contentsOf(source_ / "slow.wav");
    bytes[24] = 1, bytes[25] = bytes[26] = bytes[27] = 0; // 1 Hz: hours of "audio"
    writeText(source_ / "slow.wav", bytes);
    test::writeToneWav(source_ / "fast.wav", {.seconds = 1});
    bytes = contentsOf(source_ / "fast.wav");
    bytes[24] = 0, bytes[25] = 0, bytes[26] = 0x10, bytes[27] = 0; // 1,048,576 Hz
    writeText(source_ / "fast.wav", bytes);
    convert({(source_ / "slow.wav").string(), (source_ / "fast.wav").string()});
    EXPECT_EQ(completionOf("slow.wav"), "Failed: the file claims an impossible sample rate (1 Hz)");
    EXPECT_EQ(completionOf("fast.wav"), "Failed: the file claims an impossible sample rate (1048576 Hz)");
}

TEST_F(HostileFilesTest, FileAddressesAreTakenAsTheirLocalFiles)
{
    test::writeToneWav(source_ / "two words.wav", {.seconds = 1});
    convert({"file://" + (source_ / "two%20words.wav").string(), "file://elsewhere.example/x.wav"});
    EXPECT_EQ(completionOf("two words.wav"), "Converted");
    EXPECT_TRUE(fs::exists(destination_ / "two words.mp3"));
    EXPECT_EQ(completionOf("x.wav"), "Failed: The file address names no local file");
}

// Clearing caches removes what dead processes left in the work folders and nothing else: not the
// folders of live processes or other machines, not other files of the cache folder, and never what
// a link points to, whether the link lies inside a dead folder or stands in for the work folders.
TEST_F(HostileFilesTest, ClearingCachesRemovesOnlyDeadWorkFoldersAndFollowsNoLink)
{
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        std::_Exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string own = ProcessMark::own();
    const std::string deadMark = own.substr(0, own.rfind('.') + 1) + std::to_string(gone);

    const fs::path outside = home_.path() / "outside";
    writeText(outside / "keep.txt", "not Sonvale's");
    writeText(outside / "folder" / "keep.txt", "not Sonvale's");
    const fs::path work = workFoldersRoot();
    const fs::path dead = work / (deadMark + "-a1b2c3");
    writeText(dead / "download" / "part.bin", "left by a killed process");
    fs::create_symlink(outside / "keep.txt", dead / "to-file");
    fs::create_symlink(outside / "folder", dead / "to-folder");
    fs::create_directories(work / (own + "-d4e5f6"));
    fs::create_directories(work / "elsewhere.1-a1b2c3");
    writeText(sonvaleCacheDir() / "other.bin", "another cache");

    TQKitClearCaches();
    EXPECT_EQ(entriesOf(work), (std::vector<std::string>{"elsewhere.1-a1b2c3", own + "-d4e5f6"}));
    EXPECT_EQ(filesUnder(outside), (std::vector<std::string>{"folder/keep.txt", "keep.txt"}));
    EXPECT_TRUE(fs::exists(sonvaleCacheDir() / "other.bin"));

    // A link in place of the work folders is neither swept through nor written through.
    fs::remove_all(work);
    fs::create_directories(outside / (deadMark + "-a1b2c3"));
    fs::create_directory_symlink(outside, work);
    TQKitClearCaches();
    EXPECT_TRUE(fs::exists(outside / (deadMark + "-a1b2c3")));
    fs::path created;
    EXPECT_EQ(WorkFolders::create(created).message(), "cannot use the work folder " + work.string() + " (it is a link)");
    EXPECT_EQ(entriesOf(outside).size(), 3u); // nothing made there
}

// A worker keeps one work folder from item to item. What an item left in it goes, links removed
// as links; a folder removed or replaced by a link meanwhile is made anew, and nothing is written
// through the link.
TEST_F(HostileFilesTest, AWorkersFolderIsEmptiedBetweenItemsAndMadeAnewWhenTakenAway)
{
    const fs::path outside = home_.path() / "outside";
    writeText(outside / "keep.txt", "not Sonvale's");
    WorkerFolder worker;
    fs::path first;
    ASSERT_TRUE(worker.prepare(first).isOk());
    writeText(first / "download" / "part.bin", "left by an item");
    fs::create_symlink(outside / "keep.txt", first / "to-file");
    fs::create_symlink(outside, first / "to-folder");
    worker.empty();
    EXPECT_TRUE(entriesOf(first).empty());
    EXPECT_EQ(contentsOf(outside / "keep.txt"), "not Sonvale's");

    fs::path again;
    ASSERT_TRUE(worker.prepare(again).isOk());
    EXPECT_EQ(again, first);

    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> takenAway{
        {"removed", [](const fs::path& folder) { fs::remove(folder); }},
        {"replaced by a link", [&](const fs::path& folder) {
             fs::remove(folder);
             fs::create_directory_symlink(outside, folder);
         }},
    };
    for (const auto& [how, takeAway] : takenAway) {
        SCOPED_TRACE(how);
        fs::path before, made;
        ASSERT_TRUE(worker.prepare(before).isOk());
        takeAway(before);
        ASSERT_TRUE(worker.prepare(made).isOk());
        EXPECT_NE(made, before);
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(made)));
        worker.empty();
    }
    EXPECT_EQ(entriesOf(outside), (std::vector<std::string>{"keep.txt"}));

    worker.release();
    EXPECT_FALSE(fs::exists(fs::symlink_status(first)));
}

// An unreadable folder was silently left out; the user then took the batch for the whole folder.
TEST_F(HostileFilesTest, AFolderThatCannotBeReadIsSaidNotSkipped)
{
    test::writeToneWav(source_ / "a.wav", {.seconds = 1});
    test::writeToneWav(source_ / "locked" / "b.wav", {.seconds = 1});
    ::chmod((source_ / "locked").c_str(), 0);
    test::runUnprivileged(home_.path(), [&] {
        convert({source_.string()});
        std::vector<Item*> items;
        TQKitConversionListGetItems(list_, items);
        EXPECT_EQ(items.size(), 2u);
        EXPECT_EQ(completionOf("a.wav"), "Converted");
        EXPECT_EQ(completionOf("locked"), "Failed: the folder cannot be read (no permission)");
    });
    ::chmod((source_ / "locked").c_str(), 0700);
}

// A folder removed while the batch writes into it is not made again behind the user's back (an
// unmounted disk would get its results below its mount point): the item being written and those
// after it say the folder went, instead of failing to open their result.
TEST_F(HostileFilesTest, AFolderRemovedMidBatchFailsItsItemsSayingTheFolderWent)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        test::writeToneWav(source_ / name, {.seconds = 0.3});
    const struct {
        const char* name;
        const char* subfolder; // of the destination
        fs::path removed;
        std::string b, c; // how those items end
    } cases[] = {
        {"the destination", "", destination_, "Failed: the destination folder \"" + destination_.string() + "\" is gone",
         "Failed: the destination folder \"" + destination_.string() + "\" is gone"},
        {"a subfolder made for the batch", "sub", destination_ / "sub",
         "Failed: the destination folder \"" + (destination_ / "sub").string() + "\" was removed while the result was written",
         "Converted"},
    };
    startConverter({.workers = 1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(destination_);
        settings_.subfolderName = c.subfolder;
        TQKitConversionListCreate(&list_);
        TQKitConversionListSetBatchSettings(list_, settings_);
        watcher_ = std::make_unique<test::ListWatcher>(list_);
        // Asked for b.wav's tags while its result is being written.
        watcher_->tags = [&](uint32_t type, TQKitTagList& tags) {
            if (type == 16 && tags[0].second.ends_with("b.wav"))
                fs::remove_all(c.removed);
        };
        TQKitConversionListAddSources(list_, {(source_ / "a.wav").string(), (source_ / "b.wav").string(),
                                              (source_ / "c.wav").string()}, 0, 0);
        TQKitConversionStart(converter_, list_);
        ASSERT_TRUE(watcher_->waitFinished());
        EXPECT_EQ(completionOf("a.wav"), "Converted");
        EXPECT_EQ(completionOf("b.wav"), c.b);
        EXPECT_EQ(completionOf("c.wav"), c.c);
        EXPECT_EQ(fs::exists(destination_), c.c == "Converted");
        releaseList();
    }
}

// A web server on the loopback interface that never ends its answers, or crawls.
class HostileServerTest : public HostileFilesTest {
protected:
    void SetUp() override
    {
        HostileFilesTest::SetUp();
        server_.http.Get("/endless.wav", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("audio/wav", [this](size_t, httplib::DataSink& sink) {
                const std::string block(64 * 1024, 'x');
                while (!released_ && sink.write(block.data(), block.size())) {
                }
                return false;
            });
        });
        server_.http.Get("/endless.html", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/html", [this](size_t, httplib::DataSink& sink) {
                const std::string block = "<html><body>" + std::string(64 * 1024, 'x');
                while (!released_ && sink.write(block.data(), block.size())) {
                }
                return false;
            });
        });
        server_.http.Get("/crawl.wav", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("audio/wav", [this](size_t, httplib::DataSink& sink) {
                while (!released_ && sink.write("x", 1))
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return false;
            });
        });
        // Above the stall rate, far below any useful one.
        server_.http.Get("/trickle.wav", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("audio/wav", [this](size_t, httplib::DataSink& sink) {
                const std::string block(200, 'x');
                while (!released_ && sink.write(block.data(), block.size()))
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return false;
            });
        });
        server_.http.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        server_.http.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("ftp://127.0.0.1/x.wav");
        });
        server_.start();
    }
    void TearDown() override
    {
        released_ = true;
        HostileFilesTest::TearDown();
    }
    std::string url(const std::string& path) const { return server_.url(path); }

    // Each case meets one bound only: on a loaded machine a slow thread would otherwise let
    // another bound (a stall, an average over a window) end it first.
    static constexpr DownloadLimits kSizeBounds{.maxBytes = 1'000'000,
                                                .stallBytesPerSecond = 0,
                                                .minAverageBytesPerSecond = 0,
                                                .maxPageBytes = 256'000};
    static constexpr DownloadLimits kStallBound{.stallBytesPerSecond = 1000,
                                                .stallSeconds = 1,
                                                .minAverageBytesPerSecond = 0};
    static constexpr DownloadLimits kAverageBound{.stallBytesPerSecond = 0,
                                                  .minAverageBytesPerSecond = 16'000,
                                                  .averageWindowSeconds = 2};
    std::atomic<bool> released_{false};
    test::LoopbackServer server_;
};

TEST_F(HostileServerTest, DownloadsThatNeverEndOrCrawlAreStoppedAndLeaveNoFile)
{
    const struct {
        const char* path;
        DownloadLimits limits;
        const char* message;
    } cases[] = {
        {"/endless.wav", kSizeBounds, "the download is larger than 1 MB, the most Sonvale downloads for one source"},
        {"/endless.html", kSizeBounds,
         "the web page is larger than 256 kB, more than any page Sonvale looks through for audio"},
        {"/crawl.wav", kStallBound, "the download stalled (less than 1 kB a second for 1 seconds)"},
        {"/trickle.wav", kAverageBound, "the download is too slow (less than 16 kB a second on average over 2 seconds)"},
        {"/to-file", kSizeBounds, "download failed (only http and https addresses are followed)"},
        {"/to-ftp", kSizeBounds, "download failed (only http and https addresses are followed)"},
    };
    for (const auto& c : cases) {
        const fs::path file = home_.path() / "download";
        // Ends a download that no bound ends, so that the case fails instead of hanging.
        std::atomic<bool> stop{false};
        std::jthread watchdog([&stop](std::stop_token ended) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (!ended.stop_requested() && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stop = true;
        });
        const Status status = UrlDownloader::download(url(c.path), file, stop, {}, c.limits);
        watchdog.request_stop();
        EXPECT_EQ(status.message(), c.message) << c.path;
        EXPECT_FALSE(fs::exists(file)) << c.path;
    }
}

// A failure names its bound as the application writes every size it shows: with a decimal point,
// also under a decimal-comma locale.
TEST_F(HostileServerTest, ABoundIsNamedWithADecimalPointUnderADecimalCommaLocale)
{
    const test::ScopedNumericLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.active()) << "localedef could not make de_DE.UTF-8";
    DownloadLimits limits = kSizeBounds;
    limits.maxBytes = 1'500'000;
    std::atomic<bool> stop{false};
    EXPECT_EQ(UrlDownloader::download(url("/endless.wav"), home_.path() / "download", stop, {}, limits).message(),
              "the download is larger than 1.5 MB, the most Sonvale downloads for one source");
}

TEST_F(HostileServerTest, AnEndlessSourceFailsItsItemWithTheBoundAndLeavesNothing)
{
    startConverter({.downloadLimits = kSizeBounds});
    convert({url("/endless.wav")});
    EXPECT_EQ(completionOf("endless.wav"),
              "Failed: the download is larger than 1 MB, the most Sonvale downloads for one source");
    // A worker lets its folder go once it finds nothing left to do, just after its last item ended.
    EXPECT_TRUE(becomesTrue([] { return entriesOf(workFoldersRoot()).empty(); }));
    EXPECT_TRUE(entriesOf(destination_).empty());
}

} // namespace
} // namespace sonvale::engine
