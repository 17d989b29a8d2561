#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sonvale::engine::lookup {

// What a source says of itself, as far as it helps to find it in a music database.
struct TrackFacts {
    std::string artist;
    std::string title;
    std::string album;
    int trackNumber = 0; // 0: unknown

    bool namesRecording() const { return !artist.empty() && !title.empty(); }
    bool namesAlbumTrack() const { return !artist.empty() && !album.empty() && trackNumber > 0; }
};

// One recording on one release, as a database answer offers it to be chosen.
struct ReleaseChoice {
    std::string recordingId;
    std::string releaseId;
    double score = 0; // 0..1, how well it fits the facts
    int rank = 0;     // among choices of equal fit: lower is the likelier release (official album, earliest)
};

// Tags a database found for a track, under the common property names ("TITLE", "TRACKNUMBER" as
// "3/12", "MUSICBRAINZ_ALBUMID", ...).
using FoundFields = std::vector<std::pair<std::string, std::string>>;

} // namespace sonvale::engine::lookup
