// Addresses of web pages as sources: their media found with yt-dlp (or by their links), fetched
// under the download bounds and converted; served from the loopback interface only.

#include <gtest/gtest.h>

#include <atomic>

#include "engine/PageMediaFinder.h"
#include "engine/TagReader.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/ConverterFixture.h"
#include "tests/engine/LoopbackServer.h"

namespace sonvale::engine {
namespace {

// Builds a minimal HTML page with the title and body spliced in as given, unescaped, so the
// hostile title reaches the page exactly as written.
std::string page(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// Each test gets a loopback server with two audio routes, an endless stream and six pages; the
// counters are atomic because the server's threads change them while the test reads them.
class WebPageSourcesTest : public ConverterFixture {
protected:
    void SetUp() override
    {
        ConverterFixture::SetUp();
        test::writeToneWav(home_.path() / "song.wav", {.seconds = 1});
        // The one-second tone is read once and captured by value, so /song.wav and /other.wav
        // serve the same bytes, and each fetch is counted in mediaRequests_, which tests read to
        // prove no media was fetched.
        const std::string song = contentsOf(home_.path() / "song.wav");
        for (const char* name : {"/song.wav", "/other.wav"})
            server_.http.Get(name, [this, song](const httplib::Request&, httplib::Response& res) {
                ++mediaRequests_;
                res.set_content(song, "audio/wav");
            });
        server_.http.Get("/endless.wav", [this](const httplib::Request&, httplib::Response& res) {
            // Sends 64 KiB blocks for as long as the client reads and released_ is unset;
            // returning false then ends the response, so a converter that stops reading frees the
            // server thread.
            res.set_chunked_content_provider("audio/wav", [this](size_t, httplib::DataSink& sink) {
                const std::string block(64 * 1024, 'x');
                while (!released_ && sink.write(block.data(), block.size())) {
                }
                return false;
            });
        });
        // The pages: audio embedded by an audio tag, audio only linked, no audio, two embedded
        // songs, the endless stream, and a title of entity-encoded quotes, shell substitutions and
        // parent-directory steps.
        const std::pair<const char*, std::string> pages[] = {
            {"/embed.html", page("Live Session", R"(<audio controls src="song.wav"></audio>)")},
            {"/link.html", page("Downloads", R"(<p><a href="/song.wav?from=page">the song</a></p>)")},
            {"/none.html", page("Nothing", "<p>No audio here.</p>")},
            {"/two.html", page("Two Songs", R"(<audio src="song.wav"></audio><audio src="other.wav"></audio>)")},
            {"/endless.html", page("Never Ends", R"(<audio src="endless.wav"></audio>)")},
            {"/hostile.html", page(R"(&quot;Quoted&quot; 'single' $(touch PWNED) `touch PWNED` ../../escape)",
                                   R"(<audio src="song.wav"></audio>)")},
        };
        for (const auto& [path, text] : pages)
            server_.http.Get(path, [text](const httplib::Request&, httplib::Response& res) {
                res.set_content(text, "text/html; charset=utf-8");
            });
        server_.start();
    }
    void TearDown() override
    {
        // Set before the base TearDown so the endless provider's loop stops writing and its
        // response can end.
        released_ = true;
        ConverterFixture::TearDown();
    }

    std::string url(const std::string& path) const { return server_.url(path); }

    // Converts the sources added with `flagsWord`, to the end.
    void convertWithFlags(const std::vector<std::string>& sources, uint32_t flagsWord)
    {
        // The watcher is made before sources are added and the run starts; waitFinished blocks
        // until the list finishes, and the assertion fails the test if it never does.
        startConverter();
        TQKitConversionListCreate(&list_);
        TQKitConversionListSetBatchSettings(list_, settings_);
        watcher_ = std::make_unique<test::ListWatcher>(list_);
        TQKitConversionListAddSources(list_, sources, flagsWord, 0);
        TQKitConversionStart(converter_, list_);
        ASSERT_TRUE(watcher_->waitFinished());
    }

    std::vector<std::string> completions() const
    {
        std::vector<Item*> items;
        TQKitConversionListGetItems(list_, items);
        std::vector<std::string> texts;
        for (const Item* item : items) {
            std::string text;
            TQKitConversionListItemCompletion(list_, item, &text);
            texts.push_back(text);
        }
        return texts;
    }

    std::atomic<int> mediaRequests_{0};
    std::atomic<bool> released_{false};
    test::LoopbackServer server_;
};

TEST_F(WebPageSourcesTest, PagesThatEmbedOrLinkAudioConvertLikeADirectAddress)
{
    // An embedding page, a linking page and the file's own address each end as one converted file.
    convert({url("/embed.html"), url("/link.html"), url("/song.wav")});
    EXPECT_EQ(completions(), (std::vector<std::string>{"Converted", "Converted", "Converted"}));
    const std::vector<std::string> results = filesUnder(destination_);
    ASSERT_EQ(results.size(), 3u);
    // The generic extractor names the embedded audio after the page, with no number of its own.
    const auto embedded = std::find_if(results.begin(), results.end(), [](const std::string& name) {
        return fs::path(name).stem() == "Live Session";
    });
    ASSERT_NE(embedded, results.end()) << results.front() << ", " << results.back();
    EXPECT_EQ(TagReader::read((destination_ / *embedded).string()).value("TITLE"), "Live Session");
    // The page's item keeps the address the user entered.
    std::vector<Item*> items;
    TQKitConversionListGetItems(list_, items);
    EXPECT_EQ(items[0]->sourcePath(), url("/embed.html"));
}

// The extractor numbers a page's media; the number stays only where there are several to tell apart.
TEST(PageMediaFinderTest, APagesOnlyMediumKeepsThePagesTitleWithoutANumber)
{
    // A lone medium whose id ends in -1 drops the " (1)", one whose id has no such ending keeps
    // it, both entries of a two-medium playlist keep their numbers, and a playlist of one drops
    // it.
    const std::string single = R"j({"id": "embed-1", "title": "Live Session (1)", "url": "http://h/a.wav"})j";
    const std::string ownNumber = R"j({"id": "x7", "title": "Symphony (1)", "url": "http://h/a.wav"})j";
    const std::string two = R"j({"_type": "playlist", "entries": [{"id": "two-1", "title": "Two (1)", "url": "http://h/a.wav"},
                                                               {"id": "two-2", "title": "Two (2)", "url": "http://h/b.wav"}]})j";
    const std::string oneOfList = R"j({"_type": "playlist", "entries": [{"id": "p-1", "title": "P (1)", "url": "http://h/a.wav"}]})j";
    const struct {
        const std::string& answer;
        std::vector<std::string> titles;
    } cases[] = {
        {single, {"Live Session"}}, {ownNumber, {"Symphony (1)"}}, {two, {"Two (1)", "Two (2)"}}, {oneOfList, {"P"}}};
    for (const auto& c : cases) {
        std::vector<std::string> titles;
        for (const PageMedia& media : PageMediaFinder::parseExtractorAnswer(c.answer))
            titles.push_back(media.title);
        EXPECT_EQ(titles, c.titles) << c.answer;
    }
}

TEST_F(WebPageSourcesTest, APlaylistPageGivesAnItemForEachOfItsMedia)
{
    // Both items of the two-song page keep the page as their source address.
    convert({url("/two.html")});
    EXPECT_EQ(completions(), (std::vector<std::string>{"Converted", "Converted"}));
    EXPECT_EQ(filesUnder(destination_).size(), 2u);
    std::vector<Item*> items;
    TQKitConversionListGetItems(list_, items);
    for (const Item* item : items)
        EXPECT_EQ(item->sourcePath(), url("/two.html"));
}

TEST_F(WebPageSourcesTest, APageWithoutAudioOrWithExtractionOffFailsInWordsAndFetchesNoMedia)
{
    convert({url("/none.html")});
    EXPECT_EQ(completionOf("none.html"), "Failed: no audio found on this web page");
    // The first list is released before convertWithFlags creates the next one into list_.
    releaseList();

    convertWithFlags({url("/embed.html")}, TQKitConversionListItem::kNoWebPages);
    EXPECT_EQ(completionOf("embed.html"),
              "Failed: the address is a web page, and taking audio from web pages is turned off");
    // Zero after both runs: neither the page without audio nor the page refused by kNoWebPages led
    // to a media fetch.
    EXPECT_EQ(mediaRequests_.load(), 0);
    EXPECT_TRUE(filesUnder(destination_).empty());
}

TEST_F(WebPageSourcesTest, WithoutTheExtractorPagesStillFailInWords)
{
    // No program of this name exists, so yt-dlp is absent for this run; the failure words then say
    // so, and the audio-tag search still runs.
    startConverter({.pageFinder = {.program = "sonvale-no-such-extractor"}});
    convert({url("/none.html"), url("/embed.html")});
    EXPECT_EQ(completionOf("none.html"),
              "Failed: no audio found on this web page (yt-dlp, which looks for it, is not installed)");
    EXPECT_EQ(completionOf("embed.html"), "Converted"); // its <audio src> is found all the same
}

// A page of more media than one page may add fails as one item, in words, and fetches none of them.
TEST_F(WebPageSourcesTest, APageOfTooManyMediaFailsInWordsAndAddsNoItems)
{
    std::string links;
    // The loop runs to kMaxMediaPerPage inclusive, one link more than allowed; the take query
    // keeps every link a different address.
    for (size_t i = 0; i <= PageMediaFinder::kMaxMediaPerPage; ++i)
        links += "<a href=\"song.wav?take=" + std::to_string(i) + "\">take</a>";
    server_.http.Get("/many.html", [links](const httplib::Request&, httplib::Response& res) {
        res.set_content(page("Every Take", links), "text/html; charset=utf-8");
    });
    // With the extractor absent the page's links are all that is found, and the count is refused
    // before any of them is fetched.
    startConverter({.pageFinder = {.program = "sonvale-no-such-extractor"}});
    convert({url("/many.html")});
    EXPECT_EQ(completions(), std::vector<std::string>{"Failed: the web page names 5001 media, more than 5000 that "
                                                      "one page may add to a batch"});
    EXPECT_EQ(mediaRequests_.load(), 0);
}

TEST_F(WebPageSourcesTest, APageWhoseMediaNeverEndsIsStoppedByTheDownloadBounds)
{
    // The endless stream writes far faster than 1000 bytes a second, so the stall rule does not
    // fire and the 1,000,000-byte bound ends the download.
    startConverter({.downloadLimits = {.maxBytes = 1'000'000, .stallBytesPerSecond = 1000, .stallSeconds = 5}});
    convert({url("/endless.html")});
    EXPECT_EQ(completionOf("endless.html"),
              "Failed: the download is larger than 1 MB, the most Sonvale downloads for one source");
    EXPECT_TRUE(filesUnder(destination_).empty());
}

// A page's title reaches the extractor's answer and the result's name and tags: it runs nothing
// and names no file outside the destination.
TEST_F(WebPageSourcesTest, AHostilePageTitleRunsNothingAndStaysInTheDestination)
{
    const fs::path before = fs::current_path();
    // The working directory moves to the home folder for the run, so a command that did run, or a
    // relative path that did climb, would leave its file where the checks below look; it is
    // restored at once.
    fs::current_path(home_.path());
    convert({url("/hostile.html")});
    fs::current_path(before);
    EXPECT_EQ(completionOf("hostile.html"), "Converted");
    EXPECT_FALSE(fs::exists(home_.path() / "PWNED"));
    const std::vector<std::string> results = filesUnder(destination_);
    ASSERT_EQ(results.size(), 1u);
    // A slash would mean the title made a path below the destination rather than a plain file
    // name.
    EXPECT_EQ(results[0].find('/'), std::string::npos) << results[0];
    EXPECT_TRUE(results[0].find("Quoted") != std::string::npos) << results[0];
    for (const auto& entry : fs::directory_iterator(home_.path()))
        EXPECT_FALSE(entry.path().filename().string().find("escape") != std::string::npos) << entry.path();
    // The command text survives literally in the title tag, so it was carried as data.
    EXPECT_TRUE(TagReader::read((destination_ / results[0]).string()).value("TITLE").find("$(touch PWNED)")
                != std::string::npos);
}

TEST(PageMediaFinderTest, LinksToMediaAreResolvedAgainstThePageAndOthersLeftOut)
{
    // Relative, rooted, other-host, ftp and repeated links with an image between: the relative one
    // resolves under /music/, the rooted one against the host with &amp; decoded, the https one on
    // another host is kept, and the image, the ftp link and the repeat are left out.
    const std::string text = R"(<a href="a.mp3">a</a> <a href='/b/c.flac?x=1&amp;y=2'>c</a> <img src="p.png">
        <a href="https://other.example/d.ogg">d</a> <a href="ftp://x/e.mp3">e</a> <a href="a.mp3">again</a>)";
    std::vector<std::string> urls;
    for (const PageMedia& media : PageMediaFinder::linkedMedia("http://127.0.0.1:8/music/page.html", text))
        urls.push_back(media.url);
    EXPECT_EQ(urls, (std::vector<std::string>{"http://127.0.0.1:8/music/a.mp3", "http://127.0.0.1:8/b/c.flac?x=1&y=2",
                                              "https://other.example/d.ogg"}));
}

} // namespace
} // namespace sonvale::engine
