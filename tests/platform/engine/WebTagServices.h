#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/platform/engine/LoopbackServer.h"

namespace sonvale::test {

// One album in the web tag services: "Harbour Lights" by The Quiet Harbour (2004, twelve tracks),
// whose third track is "Blue Lanterns".
struct HarbourLights {
    static constexpr char kRecording[] = "6a2f0d3e-1c55-4c1f-9a0e-3f7be2d8a103";
    static constexpr char kRelease[] = "b84ee12a-09ef-4b0b-8f1a-6c2a2f1e4d12";
    static constexpr char kTrack[] = "f1c3a7d2-55b0-4d9e-8e3c-2b7a9c0d1e33";

    // The services' answers as their documentation shows them: a recording search that found the
    // track (with the service's score, and the title and artist it names), the release with its
    // media and tracks, the cover index (images under `imageBase`), and a fingerprint lookup.
    static std::string searchAnswer(int score, const std::string& title, const std::string& artist);
    // Track `number` of the twelve: "Blue Lanterns" is the third, the others are "Song <number>";
    // its recording's id, and a search that found it.
    static std::string trackTitle(int number);
    static std::string recordingOf(int number);
    static std::string trackSearchAnswer(int number);
    static std::string releaseAnswer();
    static std::string coverIndex(const std::string& imageBase);
    static std::string fingerprintAnswer();
    // A stand-in JPEG (its magic, the name, filler) for the image of that name.
    static std::string jpegNamed(const std::string& name);
};

// MusicBrainz, the Cover Art Archive and AcoustID on one loopback server, each under its own base
// address, answering for HarbourLights; the lookup's environment points at them for the life of
// the object (no AcoustID key). Notes every request with its parameters and User-Agent.
class WebTagServices final {
public:
    WebTagServices();
    ~WebTagServices();
    WebTagServices(const WebTagServices&) = delete;
    WebTagServices& operator=(const WebTagServices&) = delete;

    // Every search answers this text instead.
    void answerSearchesWith(std::string body);

    struct Request {
        std::string path;
        std::map<std::string, std::string> params;
        std::string userAgent;
    };
    std::vector<Request> requests();

    LoopbackServer server;

private:
    void note(const httplib::Request& request);

    std::mutex mutex_;
    std::string search_;
    std::vector<Request> requests_;
};

} // namespace sonvale::test
