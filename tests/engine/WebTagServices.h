#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/engine/LoopbackServer.h"

namespace sonvale::test {

// One album in the web tag services: "Harbour Lights" by The Quiet Harbour (2004, twelve tracks, or
// as many as a test asks of its release), whose third track is "Blue Lanterns" and the others
// "Song 1", "Song 2", "Song 4" and so on.
struct HarbourLights {
    static constexpr char kRecording[] = "6a2f0d3e-1c55-4c1f-9a0e-3f7be2d8a103";
    static constexpr char kRelease[] = "b84ee12a-09ef-4b0b-8f1a-6c2a2f1e4d12";
    static constexpr char kTrack[] = "f1c3a7d2-55b0-4d9e-8e3c-2b7a9c0d1e33";

    // The services' answers as their documentation shows them: a recording search that found the
    // track (with the service's score, and the title and artist it names), the release with its
    // media and tracks, the cover index (images under `imageBase`), and a fingerprint lookup.
    static std::string searchAnswer(int score, const std::string& title, const std::string& artist);
    // The title and recording of a track, and the search that found it by its title.
    static std::string titleOf(int position);
    static std::string recordingOf(int position);
    static std::string trackSearchAnswer(int position);
    static std::string releaseAnswer(int trackCount = 12);
    static std::string coverIndex(const std::string& imageBase);
    static std::string fingerprintAnswer();
    // A small JPEG that decodes, with the name in its comment, for the image of that name.
    static std::string jpegNamed(const std::string& name);
};

// MusicBrainz, the Cover Art Archive and AcoustID on one loopback server, each under its own base
// address, answering for HarbourLights; the lookup's environment points at them for the life of
// the object (no AcoustID key). Notes every request with its parameters, User-Agent and the time it
// arrived (on the steady clock, or the one given to `clock`).
class WebTagServices final {
public:
    WebTagServices();
    ~WebTagServices();
    WebTagServices(const WebTagServices&) = delete;
    WebTagServices& operator=(const WebTagServices&) = delete;

    // Every search answers this text instead.
    void answerSearchesWith(std::string body);
    // Asked first for every request (after it is noted); true: it has answered. Null: none.
    using Intercept = std::function<bool(const httplib::Request&, httplib::Response&)>;
    void interceptWith(Intercept intercept);

    struct Request {
        std::string path;
        std::map<std::string, std::string> params;
        std::string userAgent;
        std::chrono::steady_clock::time_point arrived;
    };
    std::vector<Request> requests();

    // Set before the first request.
    std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };

    LoopbackServer server;

private:
    void note(const httplib::Request& request);

    // Notes the request; true when the intercept has answered it.
    bool notedAndIntercepted(const httplib::Request& request, httplib::Response& response);

    std::mutex mutex_;
    std::string search_;
    Intercept intercept_;
    std::vector<Request> requests_;
};

} // namespace sonvale::test
