#include "engine/OnlineTagLookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include "engine/ItemConverter.h"
#include "engine/TQKitCaches.h"
#include "engine/TagReader.h"
#include "engine/artwork/ArtworkDecoder.h"
#include "engine/artwork/ArtworkEncoder.h"
#include "engine/lookup/ServiceOutages.h"
#include "engine/lookup/WebFetcher.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/ConverterFixture.h"
#include "tests/engine/FakeTicker.h"
#include "tests/engine/WebTagServices.h"

namespace sonvale::engine {
namespace {

using namespace std::chrono_literals;
using lookup::RequestPacer;
using test::FakeTicker;
using test::HarbourLights;

class OnlineTagLookupTest : public ConverterFixture {
protected:
    std::shared_ptr<OnlineTagLookup> makeLookup(lookup::FetchLimits limits = {})
    {
        limits.firstBackOff = 1s;
        return std::make_shared<OnlineTagLookup>(OnlineTagLookupOptions{ticker_.ticker(), limits, home_.path() / "cache"});
    }

    // A FLAC tone with these tags (and cover) only.
    fs::path flacWith(const std::string& name, TagSet tags)
    {
        test::writeToneWav(source_ / (name + ".wav"), {.seconds = 0.3});
        const fs::path flac = source_ / (name + ".flac");
        ItemJob job{.sourcePath = source_ / (name + ".wav"), .outputPath = flac,
                    .settings = {OutputFormat::Flac, FlacOptions{}}, .replacementTags = std::move(tags)};
        EXPECT_TRUE(ItemConverter::run(job, nullptr, nullptr).status.isOk());
        fs::remove(source_ / (name + ".wav"));
        return flac;
    }

    TagSet lookUp(OnlineTagLookup& lookup, const fs::path& source, int maxArtworkSize = 0)
    {
        std::atomic<bool> stop{false};
        return lookup.lookUp({source.string(), maxArtworkSize, {}, TagReader::read(source)}, stop).tags;
    }

    static TagSet artistAndTitle() { return {{{"ARTIST", "The Quiet Harbour"}, {"TITLE", "Blue Lanterns"}}, {}}; }
    static TagSet trackOfTheAlbum(int position)
    {
        return {{{"ARTIST", "The Quiet Harbour"}, {"TITLE", HarbourLights::titleOf(position)}}, {}};
    }
    static std::string coverOf(const TagSet& tags) { return {tags.artwork.data.begin(), tags.artwork.data.end()}; }

    // A lookup with a cache of its own, as on another computer.
    std::shared_ptr<OnlineTagLookup> lookupWithOwnCache(size_t n)
    {
        return std::make_shared<OnlineTagLookup>(
            OnlineTagLookupOptions{ticker_.ticker(), {}, home_.path() / ("cache" + std::to_string(n))});
    }

    // Requests whose path starts so are answered by `answer` instead of the services.
    void interceptPaths(std::string start, std::function<void(const httplib::Request&, httplib::Response&)> answer)
    {
        services_.interceptWith([start, answer](const httplib::Request& req, httplib::Response& res) {
            if (!req.path.starts_with(start))
                return false;
            answer(req, res);
            return true;
        });
    }

    // MusicBrainz's answer to a client over its rate: the pause to take, and why.
    static void musicBrainzIsBusy(httplib::Response& res)
    {
        res.status = 503;
        res.set_header("Retry-After", "1");
        res.set_content("Your requests are exceeding the allowable rate limit. Please see "
                        "https://wiki.musicbrainz.org/XMLWebService for more information.",
                        "text/plain");
    }
    static bool holdsRecordings(const std::string& body) { return body.find("\"recordings\"") != std::string::npos; }

    FakeTicker ticker_;
    test::WebTagServices services_;
};

TEST_F(OnlineTagLookupTest, FlacWithOnlyArtistAndTitleGainsAlbumTrackYearAndCover)
{
    startConverter({.tagLookup = makeLookup()});
    settings_.tagsFromPaths = false;
    settings_.tagsFromNetwork = true;
    settings_.createPlaylist = false;
    settings_.output = {OutputFormat::Flac, FlacOptions{}};
    const fs::path source = flacWith("lanterns", {{{"ARTIST", "the quiet harbour"}, {"TITLE", "Blue Lanterns"}}, {}});
    convert({source.string()});

    const std::vector<std::string> results = filesUnder(destination_);
    ASSERT_EQ(results.size(), 1u);
    const TagSet tags = TagReader::read(destination_ / results[0]);
    EXPECT_EQ(tags.value("ARTIST"), "the quiet harbour"); // its own spelling stays
    EXPECT_EQ(tags.value("TITLE"), "Blue Lanterns");
    EXPECT_EQ(tags.value("ALBUM"), "Harbour Lights");
    EXPECT_EQ(tags.value("TRACKNUMBER"), "3/12");
    EXPECT_EQ(tags.value("DATE"), "2004");
    EXPECT_EQ(tags.value("ALBUMARTIST"), "The Quiet Harbour");
    EXPECT_EQ(tags.value("GENRE"), "indie folk");
    EXPECT_EQ(tags.value("MUSICBRAINZ_ALBUMID"), HarbourLights::kRelease);
    EXPECT_EQ(tags.value("MUSICBRAINZ_TRACKID"), HarbourLights::kRecording);
    const std::string front = HarbourLights::jpegNamed("front.jpg");
    EXPECT_EQ(std::string(tags.artwork.data.begin(), tags.artwork.data.end()), front);

    const auto hits = services_.requests();
    ASSERT_FALSE(hits.empty());
    for (const auto& hit : hits)
        EXPECT_TRUE(hit.userAgent.starts_with("Sonvale/")) << hit.userAgent;
    EXPECT_EQ(hits[0].params.at("query"), R"(recording:"Blue Lanterns" AND artist:"the quiet harbour")");
    EXPECT_EQ(hits[0].params.at("fmt"), "json");
}

// Tags not transferred: the source's own still find it, and the result carries what the services
// answer and nothing of the source's own (its spelling, comment, genre and cover stay behind).
TEST_F(OnlineTagLookupTest, WithoutTransferTheSourcesTagsSearchAndOnlyTheAnswerIsWritten)
{
    startConverter({.tagLookup = makeLookup()});
    settings_.transferTags = false;
    settings_.tagsFromPaths = false;
    settings_.tagsFromNetwork = true;
    settings_.createPlaylist = false;
    settings_.output = {OutputFormat::Flac, FlacOptions{}};
    const fs::path source = flacWith("lanterns", {{{"ARTIST", "the quiet harbour"}, {"TITLE", "Blue Lanterns"},
                                                   {"COMMENT", "own comment"}, {"GENRE", "own genre"}},
                                                  {{'\xFF', '\xD8', '\xFF', '\xE0', 'o', 'w', 'n'}, "image/jpeg"}});
    convert({source.string()});

    const auto hits = services_.requests();
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].params.at("query"), R"(recording:"Blue Lanterns" AND artist:"the quiet harbour")");
    const std::vector<std::string> results = filesUnder(destination_);
    ASSERT_EQ(results.size(), 1u);
    const TagSet written = TagReader::read(destination_ / results[0]);
    std::atomic<bool> stop{false};
    const TagSet answer = lookupWithOwnCache(1)->lookUp({source.string(), 0, {}, {}, artistAndTitle()}, stop).tags;
    ASSERT_FALSE(answer.fields.empty());
    using Fields = std::map<std::string, std::string>;
    EXPECT_EQ(Fields(written.fields.begin(), written.fields.end()), Fields(answer.fields.begin(), answer.fields.end()));
    EXPECT_EQ(written.value("ARTIST"), "The Quiet Harbour");
    EXPECT_EQ(written.value("ALBUM"), "Harbour Lights");
    EXPECT_EQ(coverOf(written), HarbourLights::jpegNamed("front.jpg"));
}

TEST_F(OnlineTagLookupTest, CoverComesInTheSmallestSizeThatReachesTheLimit)
{
    auto lookup = makeLookup();
    const fs::path source = flacWith("lanterns", artistAndTitle());
    for (const auto& [limit, image] : std::vector<std::pair<int, std::string>>{
             {0, "front.jpg"}, {300, "front-500.jpg"}, {500, "front-500.jpg"}, {1000, "front-1200.jpg"}, {3000, "front.jpg"}}) {
        const TagSet found = lookUp(*lookup, source, limit);
        EXPECT_EQ(std::string(found.artwork.data.begin(), found.artwork.data.end()), HarbourLights::jpegNamed(image)) << limit;
    }
}

TEST_F(OnlineTagLookupTest, SourceThatLacksNothingIsLeftAsItIsWithoutARequest)
{
    auto lookup = makeLookup();
    TagSet full{{{"ARTIST", "The Quiet Harbour"}, {"TITLE", "Blue Lanterns"}, {"ALBUM", "Other Album"},
                 {"TRACKNUMBER", "7/9"}, {"DATE", "1990"}},
                {{'\xFF', '\xD8', '\xFF', '\xE0', 'o', 'w', 'n'}, "image/jpeg"}};
    EXPECT_TRUE(lookUp(*lookup, flacWith("full", full)).empty());
    EXPECT_TRUE(services_.requests().empty());
}

TEST_F(OnlineTagLookupTest, UntaggedSourceSendsNothingWithoutAFingerprintService)
{
    auto lookup = makeLookup();
    const fs::path bare = source_ / "bare.wav";
    test::writeToneWav(bare, {.seconds = 0.3});
    std::atomic<bool> stop{false};
    bool fingerprinted = false;
    const TagSet found = lookup->lookUp({bare.string(), 0, [&]() -> std::optional<Fingerprint> {
                                             fingerprinted = true;
                                             return Fingerprint{"AQAAAA", 200};
                                         }},
                                        stop).tags;
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(fingerprinted);
    EXPECT_TRUE(services_.requests().empty());
    EXPECT_FALSE(OnlineTagLookup::couldComplete({}, false));
}

TEST_F(OnlineTagLookupTest, WeakMatchesChangeNothing)
{
    struct Case {
        const char* what;
        TagSet own;
        std::string answer;
    };
    const std::vector<Case> cases{
        {"the service is unsure", artistAndTitle(), HarbourLights::searchAnswer(62, "Blue Lanterns", "The Quiet Harbour")},
        {"another title", artistAndTitle(), HarbourLights::searchAnswer(100, "Blue Lanterns (Live at the Dock)", "The Quiet Harbour")},
        {"another artist", artistAndTitle(), HarbourLights::searchAnswer(100, "Blue Lanterns", "Quiet Harbor Tribute Band")},
        {"another album", {{{"ARTIST", "The Quiet Harbour"}, {"TITLE", "Blue Lanterns"}, {"ALBUM", "Live in Leeds"}}, {}},
         HarbourLights::searchAnswer(100, "Blue Lanterns", "The Quiet Harbour")},
        {"another track", {{{"ARTIST", "The Quiet Harbour"}, {"ALBUM", "Harbour Lights"}, {"TRACKNUMBER", "5"}}, {}},
         HarbourLights::searchAnswer(100, "Blue Lanterns", "The Quiet Harbour")},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        services_.answerSearchesWith(cases[i].answer);
        auto lookup = std::make_shared<OnlineTagLookup>(
            OnlineTagLookupOptions{ticker_.ticker(), {}, home_.path() / ("cache" + std::to_string(i))});
        EXPECT_TRUE(lookUp(*lookup, flacWith("weak" + std::to_string(i), cases[i].own)).empty()) << cases[i].what;
    }
    for (const auto& hit : services_.requests())
        EXPECT_EQ(hit.path, "/ws/2/recording"); // no release was looked up, no cover fetched
}

TEST_F(OnlineTagLookupTest, AlbumAndTrackNumberFindTheTrackWithoutATitle)
{
    auto lookup = makeLookup();
    const TagSet found =
        lookUp(*lookup, flacWith("untitled", {{{"ARTIST", "The Quiet Harbour"}, {"ALBUM", "Harbour Lights"},
                                                {"TRACKNUMBER", "3"}}, {}}));
    EXPECT_EQ(found.value("TITLE"), "Blue Lanterns");
    EXPECT_EQ(found.value("ALBUM"), ""); // the source has its own
    EXPECT_EQ(services_.requests().at(0).params.at("query"),
              R"(release:"Harbour Lights" AND artist:"The Quiet Harbour" AND tnum:3)");
}

// On the real clock: the items of a batch (three tracks of one album) look up at once on several
// workers, and still their requests reach the services one at a time, a second apart. (Their own
// covers spare the cover requests, to keep the test short.)
TEST_F(OnlineTagLookupTest, RequestsOfABatchAreAtLeastASecondApart)
{
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> times;
    services_.server.http.set_pre_routing_handler([&](const httplib::Request&, httplib::Response&) {
        std::lock_guard lock(mutex);
        times.push_back(std::chrono::steady_clock::now());
        return httplib::Server::HandlerResponse::Unhandled;
    });
    startConverter({.workers = 3,
                    .tagLookup = std::make_shared<OnlineTagLookup>(
                        OnlineTagLookupOptions{RequestPacer::Ticker::real(), {}, home_.path() / "cache"})});
    settings_.tagsFromPaths = false;
    settings_.tagsFromNetwork = true;
    settings_.createPlaylist = false;
    std::vector<std::string> sources;
    for (int i = 1; i <= 3; ++i) {
        TagSet own = trackOfTheAlbum(i);
        own.artwork = {{'\xFF', '\xD8', '\xFF', '\xE0', 'o', 'w', 'n'}, "image/jpeg"};
        sources.push_back(flacWith("track" + std::to_string(i), own).string());
    }
    convert(sources);

    std::lock_guard lock(mutex);
    ASSERT_GE(times.size(), 4u); // three searches, the release at least once
    std::sort(times.begin(), times.end());
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 1s) << "request " << i;
}

TEST_F(OnlineTagLookupTest, SecondConversionOfTheSameAlbumIsAnsweredFromTheCache)
{
    auto lookup = makeLookup();
    const fs::path source = flacWith("lanterns", artistAndTitle());
    const TagSet first = lookUp(*lookup, source);
    const size_t asked = services_.requests().size();
    ASSERT_EQ(asked, 4u);
    auto later = makeLookup(); // a new converter, as after a restart
    const TagSet second = lookUp(*later, source);
    EXPECT_EQ(services_.requests().size(), asked);
    EXPECT_EQ(second.fields, first.fields);
    EXPECT_EQ(second.artwork.data, first.artwork.data);
}

TEST_F(OnlineTagLookupTest, ClearCachesEmptiesTheAnswersKept)
{
    OnlineTagLookup lookup(OnlineTagLookupOptions{ticker_.ticker(), {}, lookup::WebCache::defaultFolder()});
    const fs::path source = flacWith("lanterns", artistAndTitle());
    EXPECT_FALSE(lookUp(lookup, source).empty());
    EXPECT_FALSE(fs::is_empty(lookup::WebCache::defaultFolder()));
    TQKitClearCaches();
    EXPECT_TRUE(fs::is_empty(lookup::WebCache::defaultFolder()));
    const size_t asked = services_.requests().size();
    EXPECT_FALSE(lookUp(lookup, source).empty());
    EXPECT_EQ(services_.requests().size(), 2 * asked);
}

TEST_F(OnlineTagLookupTest, ServiceTroublesEndInNothingOrAFoundTrack)
{
    struct Case {
        const char* what;
        std::function<void(httplib::Response&, int attempt)> answer;
        bool found;
        int attempts;
        std::chrono::seconds paused{0}; // the pause the busy answers cost, on the fake clock
    };
    // Busy for the first request, asking for a pause; then answering.
    const auto busyOnceAsking = [](std::string retryAfter) {
        return [retryAfter](httplib::Response& res, int attempt) {
            if (attempt == 1) {
                res.status = 503;
                res.set_header("Retry-After", retryAfter);
            } else {
                res.set_content(HarbourLights::searchAnswer(100, "Blue Lanterns", "The Quiet Harbour"), "application/json");
            }
        };
    };
    const std::vector<Case> cases{
        {"busy once, then answering", busyOnceAsking("2"), true, 2, 2s},
        {"busy once, asking for the largest number of seconds", busyOnceAsking("9223372036854775807"), true, 2, 30s},
        {"busy once, asking for more seconds than a number holds", busyOnceAsking("99999999999999999999999"), true, 2, 30s},
        {"busy once, asking for a negative pause", busyOnceAsking("-9223372036854775807"), true, 2, 1s},
        {"busy once, naming a date", busyOnceAsking("Wed, 21 Oct 2026 07:28:00 GMT"), true, 2, 1s},
        {"busy always", [](httplib::Response& res, int) { res.status = 503; }, false, 4, 7s},
        {"garbage", [](httplib::Response& res, int) { res.set_content("<html>{\"recordings\": [", "text/html"); }, false, 1},
        {"not JSON of a search", [](httplib::Response& res, int) { res.set_content(R"({"recordings":{"id":1}})", "application/json"); }, false, 1},
        {"too slow", [](httplib::Response& res, int) {
             std::this_thread::sleep_for(1500ms);
             res.set_content(HarbourLights::searchAnswer(100, "Blue Lanterns", "The Quiet Harbour"), "application/json");
         }, false, 1},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        test::LoopbackServer server;
        std::atomic<int> attempts{0};
        server.http.Get("/ws/2/recording", [&](const httplib::Request&, httplib::Response& res) {
            cases[i].answer(res, ++attempts);
        });
        server.http.Get("/ws/2/release/.*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(HarbourLights::releaseAnswer(), "application/json");
        });
        server.http.Get("/caa/release/.*", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        server.start();
        setenv("SONVALE_MUSICBRAINZ_URL", server.url("/ws/2").c_str(), 1);
        setenv("SONVALE_COVERART_URL", server.url("/caa").c_str(), 1);
        FakeTicker ticker;
        OnlineTagLookup lookup(OnlineTagLookupOptions{
            ticker.ticker(), {.connect = 1s, .transfer = 500ms, .retries = 3, .firstBackOff = 1s},
            home_.path() / ("cache" + std::to_string(i))});
        const TagSet found = lookUp(lookup, flacWith("trouble" + std::to_string(i), artistAndTitle()));
        EXPECT_EQ(!found.empty(), cases[i].found) << cases[i].what;
        EXPECT_EQ(attempts.load(), cases[i].attempts) << cases[i].what;
        // Besides the pauses, each request is paced a second after the one before.
        const auto waited = ticker.read() - RequestPacer::TimePoint{};
        EXPECT_GE(waited, cases[i].paused) << cases[i].what;
        EXPECT_LE(waited, cases[i].paused + 4s) << cases[i].what;
    }
}

// A service in trouble is said in every item's status, and once it failed a few times in a row
// the rest of the batch no longer waits for it; a page that could not be read is not asked for
// again by a later item.
TEST_F(OnlineTagLookupTest, ServiceTroublesAreSaidInEachItemAndStopBeingWaitedFor)
{
    struct Case {
        const char* what;
        std::string pathStart;
        std::function<void(httplib::Response&)> answer;
        std::string failure;
        long mostAsked; // requests that reach the path in trouble
    };
    const long inARow = lookup::ServiceOutages::kFailuresInARow;
    const std::string search = "MusicBrainz", covers = "the Cover Art Archive";
    const std::vector<Case> cases{
        {"a captive portal's page", "/ws/2/recording",
         [](httplib::Response& res) { res.set_content("<html><body>Sign in to Harbour Wi-Fi</body></html>", "text/html"); },
         search + " sent a web page instead of its answer", inARow},
        {"JSON of the wrong shape", "/ws/2/recording",
         [](httplib::Response& res) { res.set_content(R"({"recordings":{"id":1}})", "application/json"); },
         search + " sent an answer that could not be read", inARow},
        // A 503 that names no pause is no word of the service's: a proxy's whose service is down.
        {"a storm of 503s naming no pause", "/ws/2/recording", [](httplib::Response& res) { res.status = 503; },
         search + " stayed busy", inARow}, // each counts, retries too
        {"a redirect", "/ws/2/recording",
         [](httplib::Response& res) { res.set_redirect("http://127.0.0.1:9/login", 302); },
         search + " redirected the request instead of answering", inARow},
        {"a trickling answer", "/ws/2/recording",
         [](httplib::Response& res) {
             res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
                 std::this_thread::sleep_for(100ms);
                 return sink.write("{", 1);
             });
         },
         search + " answered too slowly", inARow},
        {"a redirect loop for the covers", "/caa/release/",
         [](httplib::Response& res) {
             res.set_redirect(std::string("/caa/release/") + HarbourLights::kRelease, 307);
         },
         covers + " redirected in circles", inARow * 4}, // the request and three redirects
        // Every item finds its track, so the service never fails twice in a row; the release page
        // that did not read is still asked for once only.
        {"a captive portal's page for the release", "/ws/2/release/",
         [](httplib::Response& res) { res.set_content("<html><body>Sign in</body></html>", "text/html"); },
         search + " sent a web page instead of its answer", 1},
    };
    constexpr int kTracks = 6;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        interceptPaths(c.pathStart, [&](const httplib::Request&, httplib::Response& res) { c.answer(res); });
        const size_t before = services_.requests().size();
        // Time enough for the good answers on a loaded machine; the trickle never ends.
        startConverter({.tagLookup = std::make_shared<OnlineTagLookup>(OnlineTagLookupOptions{
                            ticker_.ticker(), {.transfer = 3s, .firstBackOff = 1s}, home_.path() / ("c" + std::to_string(i))})});
        settings_.tagsFromPaths = false;
        settings_.tagsFromNetwork = true;
        settings_.createPlaylist = false;
        std::vector<std::string> sources;
        for (int t = 1; t <= kTracks; ++t)
            sources.push_back(flacWith("t" + std::to_string(i) + "-" + std::to_string(t), trackOfTheAlbum(t)).string());
        convert(sources);

        for (int t = 1; t <= kTracks; ++t)
            EXPECT_EQ(completionOf("t" + std::to_string(i) + "-" + std::to_string(t) + ".flac"),
                      "Converted (the tag services could not be read: " + c.failure + ")");
        const auto hits = services_.requests();
        const long asked = std::count_if(hits.begin() + long(before), hits.end(),
                                         [&](const auto& hit) { return hit.path.starts_with(c.pathStart); });
        EXPECT_LE(asked, c.mostAsked);
        releaseList();
        TQKitConverterDestroy(&converter_);
    }
}

// MusicBrainz answers anyone over its rate (and everyone while it is overloaded) "503 Service
// Unavailable" with the pause to take. Four such answers are waited out, and every track of the
// batch is tagged: a busy service is no outage.
TEST_F(OnlineTagLookupTest, ABusyServiceIsWaitedOutAndEveryTrackIsTagged)
{
    std::atomic<int> busyAnswers{4};
    services_.interceptWith([&](const httplib::Request& req, httplib::Response& res) {
        if (!req.path.starts_with("/ws/2/") || busyAnswers-- <= 0)
            return false;
        musicBrainzIsBusy(res);
        return true;
    });
    startConverter({.workers = 3, .tagLookup = makeLookup()});
    settings_.tagsFromPaths = false;
    settings_.tagsFromNetwork = true;
    settings_.createPlaylist = false;
    constexpr int kTracks = 4;
    std::vector<std::string> sources;
    for (int t = 1; t <= kTracks; ++t)
        sources.push_back(flacWith("track" + std::to_string(t), trackOfTheAlbum(t)).string());
    convert(sources);

    EXPECT_LT(busyAnswers.load(), 0) << "all four busy answers given";
    for (int t = 1; t <= kTracks; ++t) {
        const std::string name = "track" + std::to_string(t);
        EXPECT_EQ(completionOf(name + ".flac"), "Converted");
        EXPECT_EQ(TagReader::read(destination_ / (name + ".mp3")).value("ALBUM"), "Harbour Lights") << name;
    }
}

// What ends the lookups of a batch: three answers in a row that are not the service's own. A
// busy service that names its pause is waited for until the pauses of a request reach their
// bound, and the item says so, but the next item asks again.
TEST_F(OnlineTagLookupTest, OnlyAnswersThatAreNotTheServicesOwnEndTheBatchsLookups)
{
    // A port nothing listens on: a socket bound to it and not listening refuses connections.
    const int closed = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string refusing = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/ws/2";

    struct Case {
        const char* what;
        std::function<void(httplib::Response&)> answer; // null: the connection is refused
        std::string failure;
        bool endsLookups;
    };
    const std::vector<Case> cases{
        {"a captive portal's page",
         [](httplib::Response& res) { res.set_content("<html><body>Sign in to Harbour Wi-Fi</body></html>", "text/html"); },
         "MusicBrainz sent a web page instead of its answer", true},
        {"a refused connection", nullptr, "MusicBrainz could not be reached", true},
        {"silence", [](httplib::Response&) { std::this_thread::sleep_for(1500ms); },
         "MusicBrainz answered too slowly", true},
        {"503s naming no pause", [](httplib::Response& res) { res.status = 503; }, "MusicBrainz stayed busy", true},
        {"503s naming their pause", musicBrainzIsBusy, "MusicBrainz stayed busy", false},
    };
    const lookup::AnswerKind kSearch{1 << 20, holdsRecordings, false, "MusicBrainz"};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        test::LoopbackServer server;
        std::atomic<int> asked{0};
        server.http.Get("/ws/2/recording", [&](const httplib::Request&, httplib::Response& res) {
            ++asked;
            c.answer(res);
        });
        server.start();
        const std::string base = c.answer ? server.url("/ws/2") : refusing;
        FakeTicker ticker;
        RequestPacer pacer(1s, ticker.ticker());
        lookup::WebFetcher fetcher(pacer, lookup::WebCache(home_.path() / ("cache" + std::to_string(i))), "Sonvale/1",
                                   {.connect = 1s, .transfer = 500ms, .firstBackOff = 1s, .longestBusyWait = 3s});
        lookup::ServiceOutages outages;
        const std::atomic<bool> stop{false};
        const auto search = [&](int n) { return base + "/recording?query=" + std::to_string(n) + "&fmt=json"; };
        for (int n = 0; n < lookup::ServiceOutages::kFailuresInARow; ++n)
            EXPECT_EQ(fetcher.get(search(n), kSearch, stop, &outages).failure, c.failure) << n;
        const int before = asked;
        EXPECT_EQ(fetcher.get(search(99), kSearch, stop, &outages).failure, c.failure);
        EXPECT_EQ(asked > before, !c.endsLookups && c.answer) << "asked after three";
    }
    ::close(closed);
}

TEST_F(OnlineTagLookupTest, UntaggedSourceIsFoundByItsFingerprintWhenAKeyIsConfigured)
{
    setenv("SONVALE_ACOUSTID_KEY", "test-client-key", 1);
    startConverter({.tagLookup = makeLookup()});
    settings_.tagsFromPaths = false;
    settings_.tagsFromNetwork = true;
    settings_.createPlaylist = false;
    settings_.output = {OutputFormat::Flac, FlacOptions{}};
    test::writeToneWav(source_ / "track03.wav", {.seconds = 3});
    convert({(source_ / "track03.wav").string()});

    const auto hits = services_.requests();
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].path, "/acoustid/lookup");
    EXPECT_EQ(hits[0].params.at("client"), "test-client-key");
    EXPECT_EQ(hits[0].params.at("duration"), "3");
    EXPECT_FALSE(hits[0].params.at("fingerprint").empty());
    const std::vector<std::string> results = filesUnder(destination_);
    ASSERT_EQ(results.size(), 1u);
    const TagSet tags = TagReader::read(destination_ / results[0]);
    EXPECT_EQ(tags.value("TITLE"), "Blue Lanterns");
    EXPECT_EQ(tags.value("ARTIST"), "The Quiet Harbour");
    EXPECT_EQ(tags.value("TRACKNUMBER"), "3/12");
    EXPECT_FALSE(tags.artwork.empty());
}

// The pacer spaces what the services see: a request held up on its way (here: 700 ms before it
// arrives, on the fake clock) pushes the next one back, instead of the next arriving right after it.
TEST_F(OnlineTagLookupTest, ArrivalsStayASecondApartWhenARequestIsHeldUpOnItsWay)
{
    services_.clock = [this] { return ticker_.read(); };
    std::atomic<bool> first{true};
    services_.server.http.set_pre_routing_handler([&](const httplib::Request&, httplib::Response&) {
        if (first.exchange(false))
            ticker_.advance(700ms);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    startConverter({.workers = 3, .tagLookup = makeLookup()});
    settings_.tagsFromPaths = false;
    settings_.tagsFromNetwork = true;
    settings_.createPlaylist = false;
    std::vector<std::string> sources;
    for (int i = 1; i <= 3; ++i)
        sources.push_back(flacWith("track" + std::to_string(i), trackOfTheAlbum(i)).string());
    convert(sources);

    std::vector<RequestPacer::TimePoint> arrivals;
    for (const auto& hit : services_.requests())
        arrivals.push_back(hit.arrived);
    ASSERT_EQ(arrivals.size(), 6u); // three searches, the release, the cover index and the cover
    std::sort(arrivals.begin(), arrivals.end());
    for (size_t i = 1; i < arrivals.size(); ++i)
        EXPECT_GE(arrivals[i] - arrivals[i - 1], 1s) << "request " << i;
}

// An answer is kept only when it reads: a captive portal's page, a release cut short, an index
// that is no index or a cover that is noise give nothing this time, and are asked for again the
// next time, which then finds all.
TEST_F(OnlineTagLookupTest, OnlyAnswersThatReadAreKept)
{
    struct Case {
        const char* what;
        std::string pathStart;
        std::string body;
        bool tagsFirst; // the first lookup found the tags (only the cover was spoiled)
    };
    const std::string release = HarbourLights::releaseAnswer();
    const std::vector<Case> cases{
        {"a captive portal's page for the search", "/ws/2/recording",
         "<html><body>Sign in to Harbour Wi-Fi</body></html>", false},
        {"the release cut short", "/ws/2/release/", release.substr(0, release.size() / 2), false},
        {"an index that is no index", "/caa/release/", R"({"error":"Not Found"})", true},
        {"covers of noise", "/caa/img/", "\xFF\xD8\xFF\xE0" + std::string(5000, '\x5A'), true},
    };
    const fs::path source = flacWith("lanterns", artistAndTitle());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        interceptPaths(c.pathStart, [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(c.body, "text/html");
        });
        auto lookup = lookupWithOwnCache(i);
        const TagSet first = lookUp(*lookup, source);
        EXPECT_EQ(first.value("ALBUM").empty(), !c.tagsFirst) << c.what;
        EXPECT_TRUE(first.artwork.empty()) << c.what;

        services_.interceptWith(nullptr);
        const size_t before = services_.requests().size();
        const TagSet second = lookUp(*lookup, source);
        EXPECT_EQ(second.value("ALBUM"), "Harbour Lights") << c.what;
        EXPECT_EQ(coverOf(second), HarbourLights::jpegNamed("front.jpg")) << c.what;
        const auto hits = services_.requests();
        EXPECT_TRUE(std::any_of(hits.begin() + long(before), hits.end(),
                                [&](const auto& hit) { return hit.path.starts_with(c.pathStart); }))
            << c.what << ": asked again";
    }
}

// The MusicBrainz and AcoustID services document no redirects: one to another host is not
// followed, so the query never reaches it. The Cover Art Archive sends its indexes and images
// elsewhere, and those are followed.
TEST_F(OnlineTagLookupTest, RedirectsAreFollowedOnlyForCoverArt)
{
    test::LoopbackServer elsewhere;
    std::mutex mutex;
    std::vector<std::string> reached;
    elsewhere.http.Get("/.*", [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            reached.push_back(req.path);
        }
        if (req.path.starts_with("/ws/2/recording"))
            res.set_content(HarbourLights::searchAnswer(100, "Blue Lanterns", "The Quiet Harbour"), "application/json");
        else if (req.path.starts_with("/ws/2/release/"))
            res.set_content(HarbourLights::releaseAnswer(), "application/json");
        else if (req.path.starts_with("/caa/release/"))
            res.set_content(HarbourLights::coverIndex(services_.server.url("/caa")), "application/json");
        else
            res.set_content(HarbourLights::jpegNamed("archived.jpg"), "image/jpeg");
    });
    elsewhere.start();

    struct Case {
        const char* what;
        std::string pathStart;
        bool tags;
        std::string cover;
        std::vector<std::string> reached;
    };
    const std::vector<Case> cases{
        {"the search", "/ws/2/recording", false, "", {}},
        {"the release", "/ws/2/release/", false, "", {}},
        {"the cover index", "/caa/release/", true, HarbourLights::jpegNamed("front.jpg"),
         {std::string("/caa/release/") + HarbourLights::kRelease}},
        {"the cover", "/caa/img/front.jpg", true, HarbourLights::jpegNamed("archived.jpg"), {"/caa/img/front.jpg"}},
    };
    const fs::path source = flacWith("lanterns", artistAndTitle());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        interceptPaths(c.pathStart, [&](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect(elsewhere.url(req.path), 307);
        });
        {
            std::lock_guard lock(mutex);
            reached.clear();
        }
        const TagSet found = lookUp(*lookupWithOwnCache(i), source);
        EXPECT_EQ(found.value("ALBUM") == "Harbour Lights", c.tags) << c.what;
        EXPECT_EQ(coverOf(found), c.cover) << c.what;
        std::lock_guard lock(mutex);
        EXPECT_EQ(reached, c.reached) << c.what;
    }
}

namespace {

// A PNG that claims 30,000 x 30,000 pixels and carries a deflate stream of zeros: a few kilobytes
// that would unpack into gigabytes.
std::string pngBomb()
{
    const auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string typed = type + data;
        return be32(uint32_t(data.size())) + typed +
               be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
    };
    const std::string zeros(16 << 20, '\0');
    uLongf packedSize = compressBound(uLong(zeros.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(zeros.data()),
              uLong(zeros.size()), 9);
    packed.resize(packedSize);
    const std::string header = be32(30000) + be32(30000) + std::string{8, 2, 0, 0, 0}; // 8-bit RGB
    return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

} // namespace

// A cover is embedded only when it decodes, within bounds; an original that does not (noise behind
// a signature, a picture of 900 million pixels, a page, more than 16 MB, a JPEG cut short) gives way
// to the largest thumbnail, and with no size that decodes there is no cover, but the tags still
// come. The next item asks again for what did not read, but not for what was too large or read
// and did not decode.
TEST_F(OnlineTagLookupTest, CoversThatDoNotDecodeGiveWayToTheLargestThumbnailOrNone)
{
    const std::string noise = "\x89PNG\r\n\x1A\n" + std::string(4000, '\x3C');
    const std::string cutShort = [] {
        artwork::RgbaImage stripes{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 0xFF)};
        for (size_t i = 0; i < stripes.pixels.size(); i += 32)
            stripes.pixels[i] = 0;
        std::vector<std::uint8_t> jpeg;
        EXPECT_TRUE(artwork::ArtworkEncoder::encode(stripes, artwork::ArtworkFormat::Jpeg, jpeg).isOk());
        return std::string(jpeg.begin(), jpeg.end() - 40);
    }();
    struct Case {
        const char* what;
        std::string original;
        bool thumbnailsToo;
        std::string cover;
        bool askedAgain;
    };
    const std::string largest = HarbourLights::jpegNamed("front-1200.jpg");
    const std::vector<Case> cases{
        {"a PNG signature, then noise", noise, false, largest, true},
        {"a 30,000 x 30,000 PNG bomb", pngBomb(), false, largest, true},
        {"a web page", "<html><body>Moved</body></html>", false, largest, true},
        {"an original over 16 MB", "\xFF\xD8\xFF\xE0" + std::string(17 << 20, '\x22'), false, largest, false},
        // Its header reads: it is kept, and found not to decode once.
        {"a JPEG cut short", cutShort, false, largest, false},
        {"noise in every size", noise, true, "", true},
    };
    const fs::path source = flacWith("lanterns", artistAndTitle());
    const auto originalAsks = [&] {
        const auto hits = services_.requests();
        return std::count_if(hits.begin(), hits.end(), [](const auto& hit) { return hit.path == "/caa/img/front.jpg"; });
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        interceptPaths(c.thumbnailsToo ? "/caa/img/front" : "/caa/img/front.jpg",
                       [&](const httplib::Request&, httplib::Response& res) { res.set_content(c.original, "image/png"); });
        auto lookup = lookupWithOwnCache(i);
        const TagSet found = lookUp(*lookup, source, 0);
        EXPECT_EQ(found.value("ALBUM"), "Harbour Lights") << c.what;
        EXPECT_EQ(coverOf(found), c.cover) << c.what;

        const auto asked = originalAsks();
        EXPECT_EQ(coverOf(lookUp(*lookup, source, 0)), c.cover) << c.what;
        EXPECT_EQ(originalAsks() > asked, c.askedAgain) << c.what;
    }
}

namespace {

// An 8192 x 8192 JPEG (67.1 megapixels, the most the decoder takes): red on the left, blue on the right.
std::string jpegOfTheMostPixels()
{
    constexpr int kSide = 8192;
    artwork::RgbaImage image{kSide, kSide, std::vector<std::uint8_t>(size_t(kSide) * kSide * 4)};
    for (size_t pixel = 0; pixel < size_t(kSide) * kSide; ++pixel) {
        const bool left = pixel % kSide < kSide / 2;
        const std::uint8_t rgba[] = {std::uint8_t(left ? 220 : 30), 40, std::uint8_t(left ? 30 : 210), 255};
        std::copy(std::begin(rgba), std::end(rgba), image.pixels.begin() + long(pixel * 4));
    }
    std::vector<std::uint8_t> jpeg;
    EXPECT_TRUE(artwork::ArtworkEncoder::encode(image, artwork::ArtworkFormat::Jpeg, jpeg).isOk());
    return {jpeg.begin(), jpeg.end()};
}

// A line of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
long statusKilobytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key + ":"))
            return std::atol(line.c_str() + key.size() + 1);
    return -1;
}

} // namespace

// The service answers an 8192 x 8192 cover for a 16-track album. The album's tracks fetch and decode
// it once between them (a JPEG asked at 1600 pixels decodes at a quarter of its size), so the
// process grows by less than half of what the picture takes decoded whole to RGBA (268 MB), where
// a decode for each track took over 600 MB; and each result carries the cover at the size the
// Tags page asks, its colours in place.
TEST_F(OnlineTagLookupTest, AHugeCoverIsDecodedOnceForTheAlbumAndEmbeddedAtTheAskedSize)
{
    constexpr int kTracks = 16;
    constexpr int kAskedSize = 1600;
    services_.interceptWith([huge = jpegOfTheMostPixels()](const httplib::Request& req, httplib::Response& res) {
        if (req.path.starts_with("/ws/2/release/"))
            res.set_content(HarbourLights::releaseAnswer(kTracks), "application/json");
        else if (req.path == "/caa/img/front.jpg")
            res.set_content(huge, "image/jpeg");
        else
            return false;
        return true;
    });
    startConverter({.workers = 8, .tagLookup = makeLookup()});
    settings_.tagsFromPaths = false;
    settings_.tagsFromNetwork = true;
    settings_.createPlaylist = false;
    settings_.output = {OutputFormat::Flac, FlacOptions{}};
    settings_.artwork = {artwork::ArtworkFormat::Keep, kAskedSize};
    std::vector<std::string> sources;
    for (int i = 1; i <= kTracks; ++i)
        sources.push_back(flacWith("track" + std::to_string(i), trackOfTheAlbum(i)).string());

    const long before = statusKilobytes("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    convert(sources);
    const long grownMb = (statusKilobytes("VmHWM") - before) / 1024;
    std::cout << "peak growth while converting the album: " << grownMb << " MB\n";
    EXPECT_LT(grownMb, 128);

    const auto hits = services_.requests();
    EXPECT_EQ(std::count_if(hits.begin(), hits.end(), [](const auto& hit) { return hit.path == "/caa/img/front.jpg"; }), 1);
    const std::vector<std::string> results = filesUnder(destination_);
    ASSERT_EQ(results.size(), size_t(kTracks));
    for (const std::string& result : results) {
        const TagSet tags = TagReader::read(destination_ / result);
        EXPECT_EQ(tags.value("TRACKNUMBER").ends_with("/16"), true) << result;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(tags.artwork.data.data());
        artwork::ArtworkDecoder cover;
        ASSERT_TRUE(cover.decode({bytes, tags.artwork.data.size()}).isOk()) << result;
        EXPECT_EQ(std::pair(cover.width(), cover.height()), std::pair(kAskedSize, kAskedSize)) << result;
        artwork::RgbaImage pixels;
        ASSERT_TRUE(cover.scaleTo(2, 1, pixels).isOk());
        EXPECT_GT(pixels.pixels[0], pixels.pixels[2]) << result << ": red on the left";
        EXPECT_LT(pixels.pixels[4], pixels.pixels[6]) << result << ": blue on the right";
    }
}

// With no contact built in, the services are told the project's own page.
TEST_F(OnlineTagLookupTest, UserAgentNamesTheProductPageAsItsContact)
{
    setenv("SONVALE_PRODUCT_PAGE_URL", "https://sonvale.example/", 1);
    auto lookup = makeLookup();
    EXPECT_FALSE(lookUp(*lookup, flacWith("lanterns", artistAndTitle())).empty());
    unsetenv("SONVALE_PRODUCT_PAGE_URL");
    const auto hits = services_.requests();
    ASSERT_FALSE(hits.empty());
    for (const auto& hit : hits) {
        EXPECT_TRUE(hit.userAgent.starts_with("Sonvale/")) << hit.userAgent;
        EXPECT_TRUE(hit.userAgent.ends_with(" ( https://sonvale.example/ )")) << hit.userAgent;
    }
}

} // namespace
} // namespace sonvale::engine
