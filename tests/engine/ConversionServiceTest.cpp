/*
 * Tests the converter when each item is converted in a separate service process run through
 * ServiceItemRunner, not on the converter's own threads. The fixture builds a converter with four
 * service-backed workers and a list watched by a ListWatcher. Each test writes sources, calls
 * start() to apply the settings, add the sources and start the list, then waits on the watcher.
 * Several tests look up the service host that this test process started and the services that host
 * forks, and kill one of them to see how the item fails. Other tests call ServiceItemRunner::run
 * directly for the locale, memory bound and large cover cases. A derived fixture serves address
 * sources from a loopback HTTP server.
 */
#include "engine/TQKitConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "engine/ServiceItemRunner.h"
#include "engine/TQKitConversionList.h"
#include "engine/TagReader.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/ListWatcher.h"
#include "tests/engine/LoopbackServer.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestLocales.h"

namespace sonvale::engine {
namespace {

namespace fs = std::filesystem;
using Item = TQKitConversionListItem;
using test::childrenNamed;

// The host this test process started, which forks the services.
std::vector<pid_t> serviceHosts()
{
    // Asks for children of this test process itself, so a host belonging to another process is not
    // picked up; the host-kill test expects exactly one.
    return childrenNamed(getpid(), "sonvale-convert");
}

// The conversion services this test process runs right now.
std::vector<pid_t> runningServices()
{
    // Services are collected from every host found, two levels below this process; an empty result
    // makes the kill loop below a no-op.
    std::vector<pid_t> services;
    for (pid_t host : serviceHosts())
        for (pid_t service : childrenNamed(host, "sonvale-conv-"))
            services.push_back(service);
    return services;
}

// Runs each test's items in services under a temporary home, converting to 128 kbit/s
// constant-rate MP3 unless a test changes settings_ before start().
class ConversionServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source_ = home_.path() / "music";
        destination_ = home_.path() / "out";
        fs::create_directories(destination_);
        settings_.destinationFolder = destination_;
        settings_.output = {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 128}};
        TQKitConverterOptions options;
        // Four workers let a short item finish while a long one still holds a service, which the
        // service-kill test waits for.
        options.runner = std::make_shared<ServiceItemRunner>(SONVALE_CONVERT_SERVICE);
        options.workers = 4;
        TQKitConverterCreateWithOptions(&converter_, options);
        TQKitConversionListCreate(&list_);
        // The watcher is attached before any source is added, so its record of states starts with
        // the first report.
        watcher_ = std::make_unique<test::ListWatcher>(list_);
    }
    void TearDown() override
    {
        // The watcher goes first, so it is not left listening while the converter is destroyed and
        // the list released.
        watcher_.reset();
        TQKitConverterDestroy(&converter_);
        TQKitConversionListRelease(list_);
    }

    void start(const std::vector<std::string>& sources)
    {
        // Settings are applied before the sources are added, so a test's changes to settings_
        // apply to every item of the batch.
        TQKitConversionListSetBatchSettings(list_, settings_);
        TQKitConversionListAddSources(list_, sources, 0, 0);
        TQKitConversionStart(converter_, list_);
    }

    Item* item(const std::string& name)
    {
        std::vector<Item*> items;
        TQKitConversionListGetItems(list_, items);
        for (Item* i : items)
            if (i->name() == name)
                return i;
        return nullptr;
    }

    std::string completionOf(const std::string& name)
    {
        std::string text;
        TQKitConversionListItemCompletion(list_, item(name), &text);
        return text;
    }

    // Waits (without a time assertion) until the item is converting in a service.
    void waitUntilConverting(const std::string& name)
    {
        // Ends when the item reports progress above zero or the list reaches state 4, so a list
        // that ends before the item ever starts cannot hang the test.
        while (TQKitConversionListItemProgress(list_, item(name)) <= 0.0 && TQKitConversionListState(list_) != 4)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    bool partialFilesLeft() const
    {
        // A ".part" file at any depth under the destination counts as left-over partial output.
        for (const auto& e : fs::recursive_directory_iterator(destination_))
            if (e.path().extension() == ".part")
                return true;
        return false;
    }

    test::TempHome home_;
    fs::path source_, destination_;
    BatchSettings settings_;
    TQKitConverter* converter_ = nullptr;
    TQKitConversionList* list_ = nullptr;
    std::unique_ptr<test::ListWatcher> watcher_;
};

// The service reports its progress as "0.250" however the application's numbers are written: under
// a locale with a decimal comma the application still reads how far the item has got.
TEST(ServiceProgressTest, ProgressIsReadUnderALocaleWithADecimalComma)
{
    // Only the numeric locale changes, and only for this scope; the test stops if the locale
    // cannot be made, because the check would then prove nothing.
    const test::ScopedNumericLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.active()) << "localedef could not make de_DE.UTF-8";
    test::TempHome home;
    // Long enough that the service reports more than the start of the pass.
    const ItemJob job{.sourcePath = home.path() / "long.wav", .outputPath = home.path() / "long.mp3",
                      .settings = {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 128}}};
    // Sixty seconds of tone, so the service reports fractions past the first one.
    test::writeToneWav(job.sourcePath, {.seconds = 60});
    std::vector<double> fractions;
    ServiceItemRunner runner(SONVALE_CONVERT_SERVICE);
    // The cancel flag is a temporary atomic that stays false; the callback keeps every fraction,
    // whatever the stage.
    const ItemOutcome outcome =
        runner.run(job, std::atomic<bool>(false), [&](ItemStage, double fraction) { fractions.push_back(fraction); });
    ASSERT_TRUE(outcome.status.isOk()) << outcome.status.message();
    ASSERT_FALSE(fractions.empty());
    // A comma-locale parser reading "0.250" stops at the point and yields 0, so a maximum above
    // zero shows the number was read independently of the locale; at most 1.0 shows it was not
    // misread as a larger value.
    EXPECT_GT(*std::max_element(fractions.begin(), fractions.end()), 0.0);
    EXPECT_LE(*std::max_element(fractions.begin(), fractions.end()), 1.0);
}

// A page packed with gzip, as web servers send pages, holds most of a gigabyte in a few megabytes:
// FFmpeg's game-music reader unpacks it whole to see whether it is music. The service meets its
// memory bound, fails the item saying so, and the next item converts.
TEST(ServiceMemoryBoundTest, AServiceThatOutgrowsItsMemoryBoundFailsItsItemInWords)
{
    test::TempHome home;
    const fs::path page = home.path() / "page";
    // head -c 1024M yields 1 GiB of zeros, which gzip -9 packs into a small file; the size check
    // only confirms that the pipeline wrote a real file.
    ASSERT_TRUE(test::runQuietly("sh -c 'head -c 1024M /dev/zero | gzip -9 > " + page.string() + "'"));
    ASSERT_GT(fs::file_size(page), 100'000u);
    const OutputSettings mp3{OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 128}};
    // 256 << 20 = 268,435,456 bytes (256 MiB), a quarter of what the reader would unpack.
    constexpr uint64_t kBound = uint64_t(256) << 20;
    // Built with a 120-second duration and the bound; the same runner is reused below, so a failed
    // item must leave it able to serve the next job.
    ServiceItemRunner runner(SONVALE_CONVERT_SERVICE, std::chrono::seconds(120), kBound);
    const ItemOutcome outcome = runner.run({.sourcePath = page, .outputPath = home.path() / "page.mp3", .settings = mp3},
                                           std::atomic<bool>(false), nullptr);
    // The failure text must match ServiceMemoryBound::words for this exact bound, and must also
    // contain the phrase checked next.
    EXPECT_EQ(outcome.status.message(), ServiceMemoryBound::words(kBound));
    EXPECT_NE(outcome.status.message().find("ran out of its memory bound"), std::string::npos);
    // The failed item leaves no output file behind.
    EXPECT_FALSE(fs::exists(home.path() / "page.mp3"));

    test::writeToneWav(home.path() / "tone.wav", {.seconds = 1});
    const ItemOutcome next = runner.run(
        {.sourcePath = home.path() / "tone.wav", .outputPath = home.path() / "tone.mp3", .settings = mp3},
        std::atomic<bool>(false), nullptr);
    EXPECT_TRUE(next.status.isOk()) << next.status.message();
}

// The largest cover a real source carries, 64 megapixels, decoded, scaled and coded anew: within
// the default bound.
TEST(ServiceMemoryBoundTest, ASixtyFourMegapixelCoverConvertsWithinTheDefaultBound)
{
    test::TempHome home;
    const fs::path cover = home.path() / "cover.jpg", song = home.path() / "song.mp3";
    // One frame of 8000 × 8000 = 64,000,000 pixels.
    ASSERT_TRUE(test::runQuietly("ffmpeg -f lavfi -i color=c=orange:s=8000x8000 -frames:v 1 " + cover.string()));
    // Muxes a one-second sine with the JPEG copied unchanged as an attached picture, tagged as
    // ID3v2.3.
    ASSERT_TRUE(test::runQuietly("ffmpeg -f lavfi -i sine=duration=1 -i " + cover.string()
                                 + " -map 0 -map 1 -c:a libmp3lame -c:v copy -disposition:v attached_pic "
                                   "-id3v2_version 3 " + song.string()));
    ItemJob job{.sourcePath = song, .outputPath = home.path() / "out.mp3",
                .settings = {OutputFormat::Mp3, Mp3Options{.cbr = true, .cbrBitRate = 128}}};
    // The job asks for PNG artwork while the source holds a JPEG, so the cover has to be decoded
    // and coded anew rather than copied.
    job.artwork = {artwork::ArtworkFormat::Png, 600};
    // Built with no bound argument, so the runner's default bound applies.
    ServiceItemRunner runner(SONVALE_CONVERT_SERVICE);
    const ItemOutcome outcome = runner.run(job, std::atomic<bool>(false), nullptr);
    ASSERT_TRUE(outcome.status.isOk()) << outcome.status.message();
    const TagSet tags = TagReader::read(job.outputPath);
    EXPECT_EQ(tags.artwork.mimeType, "image/png");
}

TEST_F(ConversionServiceTest, AFolderOf200SmallFilesAndTwoBadOnesConvertsInServices)
{
    // 200 tiny mono 8 kHz files of 0.05 s, so the test is about many items passing through
    // services rather than long coding.
    for (int i = 0; i < 200; ++i)
        test::writeToneWav(source_ / ("f" + std::to_string(i) + ".wav"), {.seconds = 0.05, .sampleRate = 8000, .channels = 1});
    // Random bytes named .mp3 and a zero-byte .flac are the two bad files.
    test::writeRandomBytes(source_ / "noise.mp3", 50000);
    std::ofstream(source_ / "empty.flac").close();
    start({source_.string()});
    ASSERT_TRUE(watcher_->waitFinished());
    EXPECT_EQ(TQKitConversionListSucceededCount(list_), 200u);
    // Exactly 200 entries in the destination: the bad files add no output of their own.
    EXPECT_EQ(std::distance(fs::directory_iterator(destination_), fs::directory_iterator()), 200);
    for (const char* bad : {"noise.mp3", "empty.flac"})
        EXPECT_EQ(completionOf(bad).rfind("Failed: ", 0), 0u) << completionOf(bad);
    // Once finished, the converter must report itself idle and count no service processes.
    EXPECT_TRUE(TQKitConverterIsIdle(converter_));
    EXPECT_EQ(TQKitConverterProcessCount(converter_), 0);
}

// File names are bytes: Latin-1 text, stray continuation bytes and bytes no UTF-8 text holds
// convert like any other, also where tags come from names. Result names take the name filter's
// "_" for each byte that is not text.
TEST_F(ConversionServiceTest, FilesWhoseNamesAreNotUtf8Convert)
{
    // The results keep the names' bytes: the test's file system takes them.
    const std::pair<std::string, std::string> cases[] = {{"caf\xe9 au lait", "caf\xe9 au lait"},
                                                         {"\x80\x81 stray", "\x80\x81 stray"},
                                                         {"\xff\xfe - title", "\xff\xfe - title"}};
    // Each stem is written under a folder whose own name holds Latin-1 bytes, so non-UTF-8 bytes
    // appear in both the folder and the file name.
    for (const auto& [stem, result] : cases)
        test::writeToneWav(source_ / "\xe9t\xe9" / (stem + ".wav"), {.seconds = 0.2});
    // Tags made from paths push the same bytes through the tag path as well.
    settings_.tagsFromPaths = true;
    start({source_.string()});
    ASSERT_TRUE(watcher_->waitFinished());
    for (const auto& [stem, result] : cases) {
        EXPECT_EQ(completionOf(stem + ".wav"), "Converted");
        // The result name keeps the stem's bytes unchanged, with .mp3 appended.
        EXPECT_TRUE(fs::exists(destination_ / (result + ".mp3"))) << result;
    }
}

TEST_F(ConversionServiceTest, AServiceKilledInMidItemFailsThatItemOnly)
{
    // Ten minutes at 44.1 kHz keeps long.wav converting while everything else in the test happens.
    test::writeToneWav(source_ / "long.wav", {.seconds = 600, .sampleRate = 44100});
    test::writeToneWav(source_ / "short.wav", {.seconds = 0.5});
    start({(source_ / "long.wav").string(), (source_ / "short.wav").string()});
    waitUntilConverting("long.wav");
    // short.wav completing while long.wav is still converting shows the two items run in separate
    // services at the same time.
    while (TQKitConversionListItemStatus(list_, item("short.wav")) != Item::Completed)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(completionOf("short.wav"), "Converted");
    EXPECT_GT(TQKitConverterProcessCount(converter_), 0);
    EXPECT_FALSE(TQKitConverterIsIdle(converter_));
    // SIGKILL goes to every service found under the hosts; short.wav has already completed, so
    // long.wav is the item still converting.
    for (pid_t pid : runningServices())
        kill(pid, SIGKILL);
    ASSERT_TRUE(watcher_->waitFinished());
    // Signal 9 is SIGKILL, and the completion text names it.
    EXPECT_EQ(completionOf("long.wav"), "Failed: the conversion service crashed (signal 9)");
    EXPECT_EQ(TQKitConversionListItemCompletion(list_, item("long.wav"), nullptr), Item::kFailed);
    EXPECT_FALSE(partialFilesLeft());
    // The watcher saw exactly this sequence of list states, with no extra one caused by the crash.
    EXPECT_EQ(watcher_->states(), (std::vector<int32_t>{1, 2, 4}));
}

// The host that forks the services may be killed too: its running items fail, and the next
// items are served by a new host.
TEST_F(ConversionServiceTest, AKilledServiceHostIsReplacedForTheNextItems)
{
    test::writeToneWav(source_ / "long.wav", {.seconds = 600});
    test::writeToneWav(source_ / "next.wav", {.seconds = 0.5});
    // Only long.wav is started now; next.wav waits for a second list after the host has died.
    start({(source_ / "long.wav").string()});
    waitUntilConverting("long.wav");
    const std::vector<pid_t> hosts = serviceHosts();
    ASSERT_EQ(hosts.size(), 1u);
    // Killing the host rather than a service gives a different message from the crashed-service
    // test: the item ends without a result.
    kill(hosts[0], SIGKILL);
    ASSERT_TRUE(watcher_->waitFinished());
    EXPECT_EQ(completionOf("long.wav"), "Failed: the conversion service ended without a result");
    EXPECT_FALSE(partialFilesLeft());

    // A new list on the same converter, which has to reach a new host to serve it.
    TQKitConversionList* next = nullptr;
    TQKitConversionListCreate(&next);
    {
        test::ListWatcher watcher(next);
        TQKitConversionListSetBatchSettings(next, settings_);
        TQKitConversionListAddSources(next, {(source_ / "next.wav").string()}, 0, 0);
        TQKitConversionStart(converter_, next);
        ASSERT_TRUE(watcher.waitFinished());
    }
    EXPECT_EQ(TQKitConversionListSucceededCount(next), 1u);
    TQKitConversionListRelease(next);
    // The host's pid differs from the one that was killed.
    EXPECT_NE(serviceHosts(), hosts);
}

TEST_F(ConversionServiceTest, StopDuringAConversionReportsStoppingThenFinishedOnceAndLeavesNoPartialFile)
{
    test::writeToneWav(source_ / "long.wav", {.seconds = 600});
    test::writeToneWav(source_ / "later.wav", {.seconds = 0.5});
    // FLAC output for this batch.
    settings_.output = {OutputFormat::Flac, FlacOptions{}};
    start({(source_ / "long.wav").string(), (source_ / "later.wav").string()});
    waitUntilConverting("long.wav");
    // Stop arrives while long.wav is converting and later.wav is still waiting.
    TQKitConversionListStop(list_);
    ASSERT_TRUE(watcher_->waitFinished());
    // A second stop after the end is checked to add nothing: the state record is compared after
    // it.
    TQKitConversionListStop(list_);
    EXPECT_EQ(watcher_->states(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(completionOf("long.wav"), "Stopped");
    EXPECT_FALSE(partialFilesLeft());
    // No service process is counted once the stopped list has finished.
    EXPECT_EQ(TQKitConverterProcessCount(converter_), 0);
}

TEST_F(ConversionServiceTest, ARemovedItemCallbackIsNeverCalledAgain)
{
    test::writeToneWav(source_ / "long.wav", {.seconds = 300});
    // Atomics, because the callback may run on another thread while the test thread reads and sets
    // these.
    struct Probe {
        std::atomic<bool> removed{false};
        std::atomic<int> calls{0}, lateCalls{0};
    } probe;
    start({(source_ / "long.wav").string()});
    // A captureless lambda, so it converts to a plain function pointer; &probe comes back as
    // context.
    TQKitConversionListItemSetCallback(list_, item("long.wav"), [](uint32_t, uintptr_t, void* context) {
        auto* p = static_cast<Probe*>(context);
        ++p->calls;
        if (p->removed)
            ++p->lateCalls;
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // widen the window
    }, &probe);
    // Waits for at least one call, so the callback is known to be active before it is removed.
    while (probe.calls == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // removed is set right after this call returns; any call that reaches its check afterwards
    // counts as late, and the test expects none.
    TQKitConversionListItemSetCallback(list_, item("long.wav"), nullptr, nullptr);
    probe.removed = true;
    // 200 ms gives the still-converting item time to report more changes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    TQKitConversionListDetach(list_); // stops the list and removes the list callback too
    // Polls the state directly because detaching removes the list callback the watcher would use.
    while (TQKitConversionListState(list_) != TQKitConversionList::Finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(probe.calls, 0);
    EXPECT_EQ(probe.lateCalls, 0);
}

// A small web server on the loopback interface for address sources.
class UrlSourceTest : public ConversionServiceTest {
protected:
    // Serves the bytes of a one-second WAV at /music/tone.wav, and at /stall.wav sends 1000 bytes
    // and then holds the response open until released_ is set.
    void SetUp() override
    {
        ConversionServiceTest::SetUp();
        // body_ holds the WAV's raw bytes, served unchanged; its size is the byte total the
        // download test expects.
        test::writeToneWav(home_.path() / "served.wav", {.seconds = 1});
        std::ifstream in(home_.path() / "served.wav", std::ios::binary);
        body_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        server_.http.Get("/music/tone.wav", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(body_, "audio/wav");
        });
        server_.http.Get("/stall.wav", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("audio/wav", [this](size_t, httplib::DataSink& sink) {
                // Only the first 1000 bytes go out, then the provider blocks until released_ is
                // set.
                sink.write(body_.data(), 1000);
                while (!released_)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                sink.done();
                return true;
            });
        });
        server_.start();
    }
    void TearDown() override
    {
        // Released before the base TearDown, so the stalled handler can finish instead of blocking
        // the server while the converter and list go away.
        released_ = true;
        ConversionServiceTest::TearDown();
    }
    std::string url(const std::string& path) const { return server_.url(path); }

    // Atomic because the server's handler thread reads it while the test thread sets it.
    std::atomic<bool> released_{false};
    test::LoopbackServer server_;
    std::string body_;
};

TEST_F(UrlSourceTest, AnAddressIsDownloadedFirstAndConverted)
{
    // One served address and one path with no handler on the server.
    start({url("/music/tone.wav"), url("/missing.wav")});
    ASSERT_TRUE(watcher_->waitFinished());
    EXPECT_EQ(completionOf("tone.wav"), "Converted");
    EXPECT_TRUE(fs::exists(destination_ / "tone.mp3"));
    // The total equals the downloaded body's size, a value known only after the fetch.
    EXPECT_EQ(TQKitConversionListTotalBytes(list_), body_.size()) << "the size of the fetched copy counts";
    EXPECT_TRUE(TQKitConversionListItemHasFlag(list_, item("tone.wav"), Item::kRemote));
    // An address with no handler fails with text beginning "Failed: download failed".
    EXPECT_EQ(completionOf("missing.wav").rfind("Failed: download failed", 0), 0u) << completionOf("missing.wav");
    // The list carries kHasRemote once any item is an address.
    EXPECT_TRUE(TQKitConversionListFlags(list_, 0) & TQKitConversionList::kHasRemote);
}

TEST_F(UrlSourceTest, StopEndsAStalledDownload)
{
    start({url("/stall.wav")});
    // Waits for the item to reach Opening, then another 200 ms so the download is held in its
    // stall.
    while (TQKitConversionListItemStatus(list_, item("stall.wav")) != Item::Opening)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    TQKitConversionListStop(list_);
    ASSERT_TRUE(watcher_->waitFinished());
    // A stopped download reads "Stopped", not a failure.
    EXPECT_EQ(completionOf("stall.wav"), "Stopped");
}

} // namespace
} // namespace sonvale::engine
