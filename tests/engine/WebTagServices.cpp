/*
 * Serves the MusicBrainz search and release endpoints, the Cover Art Archive index and images, and
 * the AcoustID lookup from a loopback server, answering with JSON and JPEG bytes built by the
 * HarbourLights helpers. The constructor registers the routes, starts the server and points the
 * SONVALE_* address variables at it; the destructor points them back. Each handler first records
 * the request and lets an optional intercept answer instead; a search body set with
 * answerSearchesWith overrides the query-based recording answers. mutex_ guards the search body,
 * the intercept and the request log, since handlers run on the server's threads while a test calls
 * the setters and requests().
 */
#include "tests/engine/WebTagServices.h"

#include <cstdlib>
#include <regex>

#include "engine/artwork/ArtworkEncoder.h"

namespace sonvale::test {

namespace {

// Builds a one-recording search answer whose single release is kRelease and whose medium holds
// only the track at position; for position 3 the track is numbered "3", titled by titleOf(3) and
// given track-offset 2.
std::string searchAnswerFor(int position, const std::string& recording, const std::string& track, int score,
                            const std::string& title, const std::string& artist)
{
    return R"({"created":"2026-12-11T10:00:00.000Z","count":1,"offset":0,"recordings":[{"id":")" + recording +
           R"(","score":)" + std::to_string(score) + R"(,"title":")" + title +
           R"(","length":201000,"video":null,"artist-credit":[{"name":")" + artist +
           R"(","artist":{"id":"0d3a4f5e-7c2b-4a9d-8e1f-2c3b4a5d6e7f","name":")" + artist +
           R"(","sort-name":"Quiet Harbour, The"}}],"first-release-date":"2004-06-14","releases":[{"id":")" +
           HarbourLights::kRelease +
           R"(","status-id":"4e304316-386d-3409-af2e-78857eec5cfe","count":1,"title":"Harbour Lights","status":"Official",)"
           R"("release-group":{"id":"9e8d7c6b-5a4f-4e3d-2c1b-0a9f8e7d6c5b","type-id":"f529b476","primary-type-id":"f529b476",)"
           R"("title":"Harbour Lights","primary-type":"Album"},"date":"2004-06-14","country":"GB","track-count":12,)"
           R"("media":[{"position":1,"format":"CD","track":[{"id":")" + track + R"(","number":")" +
           std::to_string(position) + R"(","title":")" + HarbourLights::titleOf(position) +
           R"(","length":201000}],"track-count":12,"track-offset":)" + std::to_string(position - 1) + "}]}]}]}";
}

// Position 3 uses kTrack so its id agrees between search and release answers; any other position
// gets "t" and its number, such as "t5".
std::string trackIdOf(int position)
{
    return position == 3 ? HarbourLights::kTrack : "t" + std::to_string(position);
}

} // namespace

std::string HarbourLights::searchAnswer(int score, const std::string& title, const std::string& artist)
{
    return searchAnswerFor(3, kRecording, kTrack, score, title, artist);
}

std::string HarbourLights::titleOf(int position)
{
    // Other positions are titled "Song N"; the recording route's regex reads these titles back out
    // of the query.
    return position == 3 ? "Blue Lanterns" : "Song " + std::to_string(position);
}

std::string HarbourLights::recordingOf(int position)
{
    // Appends 10 plus the position to a fixed prefix, so position 5 ends in "15" and each position
    // other than 3 gets its own id.
    return position == 3 ? kRecording : "00000000-0000-4000-8000-0000000000" + std::to_string(10 + position);
}

std::string HarbourLights::trackSearchAnswer(int position)
{
    return searchAnswerFor(position, recordingOf(position), trackIdOf(position), 100, titleOf(position),
                           "The Quiet Harbour");
}

std::string HarbourLights::releaseAnswer(int trackCount)
{
    // The same credit is used for the release, each track and each track's recording.
    const std::string credit = R"([{"name":"The Quiet Harbour","joinphrase":"","artist":{"id":)"
                               R"("0d3a4f5e-7c2b-4a9d-8e1f-2c3b4a5d6e7f","name":"The Quiet Harbour"}}])";
    std::string tracks;
    // A comma goes before every track but the first; each track's id, title and recording come
    // from the same helpers as the search answers, so position 3 matches them.
    for (int i = 1; i <= trackCount; ++i)
        tracks += std::string(i > 1 ? "," : "") + R"({"id":")" + trackIdOf(i) + R"(","position":)" +
                  std::to_string(i) + R"(,"number":")" + std::to_string(i) + R"(","title":")" + titleOf(i) +
                  R"(","length":200000,"artist-credit":)" + credit + R"(,"recording":{"id":")" + recordingOf(i) +
                  R"(","title":")" + titleOf(i) + R"(","length":200000,"artist-credit":)" + credit + "}}";
    // Genres sit on the release group with counts, while the release's own genre list is empty.
    return R"({"id":")" + std::string(kRelease) +
           R"(","title":"Harbour Lights","status":"Official","date":"2004-06-14","country":"GB","barcode":"5012345678900",)"
           R"("artist-credit":)" + credit + R"(,)"
           R"("release-group":{"id":"9e8d7c6b-5a4f-4e3d-2c1b-0a9f8e7d6c5b","primary-type":"Album","secondary-types":[],)"
           R"("genres":[{"name":"indie folk","count":3},{"name":"folk","count":1}]},"genres":[],)"
           R"("media":[{"position":1,"format":"CD","track-count":)" + std::to_string(trackCount) +
           R"(,"track-offset":0,"tracks":[)" + tracks + "]}]}";
}

std::string HarbourLights::coverIndex(const std::string& base)
{
    // A back image with no thumbnails comes before the front one, so a reader must pick by the
    // front flag; every address starts with base so image requests reach the /caa/img route.
    return R"({"images":[{"approved":true,"back":true,"comment":"","edit":1,"front":false,"id":1,"image":")" + base +
           R"(/img/back.jpg","thumbnails":{},"types":["Back"]},{"approved":true,"back":false,"comment":"","edit":2,)"
           R"("front":true,"id":2,"image":")" + base + R"(/img/front.jpg","thumbnails":{"250":")" + base +
           R"(/img/front-250.jpg","500":")" + base + R"(/img/front-500.jpg","1200":")" + base +
           R"(/img/front-1200.jpg","small":")" + base + R"(/img/front-250.jpg","large":")" + base +
           R"(/img/front-500.jpg"},"types":["Front"]}],"release":"https://musicbrainz.org/release/)" + kRelease + "\"}";
}

std::string HarbourLights::jpegNamed(const std::string& name)
{
    // A 16 by 16 image with every RGBA byte 0xFF; if encoding fails or yields fewer than two
    // bytes, an empty body is served.
    artwork::RgbaImage image{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0xFF)};
    std::vector<std::uint8_t> jpeg;
    if (!artwork::ArtworkEncoder::encode(image, artwork::ArtworkFormat::Jpeg, jpeg).isOk() || jpeg.size() < 2)
        return {};
    // A comment segment right after the start of image: its length counts its own two bytes.
    const size_t length = name.size() + 2;
    const std::string comment = std::string("\xFF\xFE") + char(length >> 8) + char(length & 0xFF) + name;
    // The segment is spliced after the first two bytes with its length high byte first:
    // "front-250.jpg" has 13 characters, so the length is 15, written as 0x00 then 0x0F, and the
    // served bytes carry the requested name.
    return std::string(jpeg.begin(), jpeg.begin() + 2) + comment + std::string(jpeg.begin() + 2, jpeg.end());
}

std::string HarbourLights::fingerprintAnswer()
{
    // One result naming kRecording and kRelease, the same ids the search and release answers use.
    return R"({"status":"ok","results":[{"id":"9ff43b6a-4f16-427c-93c2-92307ca505e0","score":0.94,)"
           R"("recordings":[{"id":")" + std::string(kRecording) + R"(","releases":[{"id":")" + kRelease + R"("}]}]}]})";
}

WebTagServices::WebTagServices()
{
    // Order of answers: the intercept, then a body set by answerSearchesWith, then a "Song N"
    // query, then a query naming the song or album, and otherwise an empty recordings list.
    server.http.Get("/ws/2/recording", [this](const httplib::Request& req, httplib::Response& res) {
        if (notedAndIntercepted(req, res))
            return;
        std::lock_guard lock(mutex_);
        if (!search_.empty())
            return res.set_content(search_, "application/json");
        const std::string query = req.get_param_value("query");
        // Matches 1 to 99 with no leading zero, so stoi always gets one or two digits; static so
        // it is compiled once.
        static const std::regex song(R"re(recording:"Song ([1-9][0-9]?)")re");
        if (std::smatch match; std::regex_search(query, match, song))
            return res.set_content(HarbourLights::trackSearchAnswer(std::stoi(match[1])), "application/json");
        if (query.find("Blue Lanterns") != std::string::npos || query.find("Harbour Lights") != std::string::npos)
            return res.set_content(HarbourLights::searchAnswer(100, "Blue Lanterns", "The Quiet Harbour"),
                                   "application/json");
        res.set_content(R"({"created":"2026-12-11T10:00:00.000Z","count":0,"offset":0,"recordings":[]})",
                        "application/json");
    });
    server.http.Get("/ws/2/release/.*", [this](const httplib::Request& req, httplib::Response& res) {
        if (notedAndIntercepted(req, res))
            return;
        // Any release id gets the same answer.
        res.set_content(HarbourLights::releaseAnswer(), "application/json");
    });
    server.http.Get("/caa/release/.*", [this](const httplib::Request& req, httplib::Response& res) {
        if (notedAndIntercepted(req, res))
            return;
        // The index is built with the /caa base so its image addresses lead back to this server.
        res.set_content(HarbourLights::coverIndex(server.url("/caa")), "application/json");
    });
    server.http.Get("/caa/img/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
        if (notedAndIntercepted(req, res))
            return;
        // matches[1] is the path after /caa/img/, which becomes the name inside the served JPEG.
        res.set_content(HarbourLights::jpegNamed(req.matches[1]), "image/jpeg");
    });
    server.http.Get("/acoustid/lookup", [this](const httplib::Request& req, httplib::Response& res) {
        if (notedAndIntercepted(req, res))
            return;
        res.set_content(HarbourLights::fingerprintAnswer(), "application/json");
    });
    server.start();
    setenv("SONVALE_MUSICBRAINZ_URL", server.url("/ws/2").c_str(), 1);
    setenv("SONVALE_COVERART_URL", server.url("/caa").c_str(), 1);
    setenv("SONVALE_ACOUSTID_URL", server.url("/acoustid").c_str(), 1);
    // The key is set empty, here and again in the destructor.
    setenv("SONVALE_ACOUSTID_KEY", "", 1);
}

// Back to the closed port the tests run with.
WebTagServices::~WebTagServices()
{
    for (const char* name : {"SONVALE_MUSICBRAINZ_URL", "SONVALE_COVERART_URL", "SONVALE_ACOUSTID_URL"})
        setenv(name, "http://127.0.0.1:9", 1);
    setenv("SONVALE_ACOUSTID_KEY", "", 1);
}

void WebTagServices::answerSearchesWith(std::string body)
{
    std::lock_guard lock(mutex_);
    search_ = std::move(body);
}

void WebTagServices::interceptWith(Intercept intercept)
{
    std::lock_guard lock(mutex_);
    intercept_ = std::move(intercept);
}

// Every request is noted before the intercept sees it, so intercepted ones still show in
// requests(); the intercept is copied under mutex_ and run with it released, so it may call back
// into this object. With no intercept, or one returning false, the route answers as usual.
bool WebTagServices::notedAndIntercepted(const httplib::Request& req, httplib::Response& res)
{
    note(req);
    Intercept intercept;
    {
        std::lock_guard lock(mutex_);
        intercept = intercept_;
    }
    return intercept && intercept(req, res);
}

std::vector<WebTagServices::Request> WebTagServices::requests()
{
    // Returns a copy, taken under mutex_, so the caller can read it while handlers keep appending.
    std::lock_guard lock(mutex_);
    return requests_;
}

void WebTagServices::note(const httplib::Request& req)
{
    std::lock_guard lock(mutex_);
    // Each noted request keeps its path, its query parameters, the User-Agent header and the value
    // of clock() when it arrived.
    requests_.push_back({req.path, {req.params.begin(), req.params.end()}, req.get_header_value("User-Agent"), clock()});
}

} // namespace sonvale::test
