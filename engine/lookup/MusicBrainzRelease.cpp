/*
 * Builds the address of a MusicBrainz release lookup and turns its JSON answer into the tags of
 * one recording's track. trackFields walks the media and their tracks until a track's recording id
 * matches. It then reads the title, credits, numbering, date, genre and ids from the track, its
 * medium and the release. Each value is added through add only when it is non-empty, so the result
 * lists present tags only, in a fixed order. topGenre supplies the genre from the release or else
 * its group.
 */
#include "engine/lookup/MusicBrainzRelease.h"

#include "engine/lookup/JsonText.h"
#include "platform/system/PercentEncoding.h"

namespace sonvale::engine::lookup {
namespace {

// The genre most voted for, on the release or else its group.
std::string topGenre(const nlohmann::json& release)
{
    const nlohmann::json none;
    const nlohmann::json* holders[] = {&release, release.contains("release-group") ? &release["release-group"] : &none};
    for (const nlohmann::json* holder : holders) {
        std::string best;
        // Starting at -1 lets a genre whose count is 0 or missing still win when it is the only
        // named one.
        int votes = -1;
        for (const auto& genre : arrayOf(*holder, "genres"))
            if (intOf(genre, "count") > votes && !textOf(genre, "name").empty()) {
                votes = intOf(genre, "count");
                best = textOf(genre, "name");
            }
        // The release's own genres come first; the group is consulted only when the release names
        // none.
        if (!best.empty())
            return best;
    }
    return {};
}

void add(FoundFields& fields, const char* name, const std::string& value)
{
    if (!value.empty())
        fields.emplace_back(name, value);
}

} // namespace

std::string MusicBrainzRelease::url(const std::string& base, const std::string& releaseId)
{
    return base + "/release/" + percentEncodeQueryValue(releaseId) + "?inc=recordings+artist-credits+release-groups+genres&fmt=json";
}

FoundFields MusicBrainzRelease::trackFields(const std::string& answer, const std::string& recordingId)
{
    const nlohmann::json release = parseJson(answer);
    const nlohmann::json& media = arrayOf(release, "media");
    for (const auto& medium : media) {
        for (const auto& track : arrayOf(medium, "tracks")) {
            // Binding the temporary to a const reference keeps it alive; a track with no recording
            // reads as null, and null has an empty id.
            const nlohmann::json& recording = track.contains("recording") ? track["recording"] : nlohmann::json();
            // An empty recordingId matches nothing, not even a recording that has no id.
            if (textOf(recording, "id") != recordingId || recordingId.empty())
                continue;
            const nlohmann::json none;
            // The credit comes from the track, else the recording, else nothing.
            const nlohmann::json& trackCredit = track.contains("artist-credit") ? track["artist-credit"]
                                                : recording.contains("artist-credit") ? recording["artist-credit"]
                                                                                      : none;
            const nlohmann::json& albumCredit = release.contains("artist-credit") ? release["artist-credit"] : none;
            // When track-count is missing or not positive, the tracks listed are counted instead.
            const int trackCount = intOf(medium, "track-count") > 0 ? intOf(medium, "track-count")
                                                                     : int(arrayOf(medium, "tracks").size());
            FoundFields fields;
            add(fields, "TITLE", textOf(track, "title").empty() ? textOf(recording, "title") : textOf(track, "title"));
            add(fields, "ARTIST", creditText(trackCredit));
            add(fields, "ALBUM", textOf(release, "title"));
            add(fields, "ALBUMARTIST", creditText(albumCredit));
            // Position 3 on a medium of 12 tracks gives "3/12".
            if (const int position = intOf(track, "position"); position > 0)
                add(fields, "TRACKNUMBER", std::to_string(position) + "/" + std::to_string(trackCount));
            // A disc number is written only when the release has more than one medium, for example
            // "2/3".
            if (const int disc = intOf(medium, "position"); disc > 0 && media.size() > 1)
                add(fields, "DISCNUMBER", std::to_string(disc) + "/" + std::to_string(media.size()));
            // "1997-05-21" gives "1997"; substr keeps a shorter date whole.
            add(fields, "DATE", textOf(release, "date").substr(0, 4));
            add(fields, "GENRE", topGenre(release));
            add(fields, "MUSICBRAINZ_TRACKID", recordingId);
            add(fields, "MUSICBRAINZ_RELEASETRACKID", textOf(track, "id"));
            add(fields, "MUSICBRAINZ_ALBUMID", textOf(release, "id"));
            add(fields, "MUSICBRAINZ_ARTISTID", firstArtistId(trackCredit));
            add(fields, "MUSICBRAINZ_ALBUMARTISTID", firstArtistId(albumCredit));
            if (release.contains("release-group"))
                add(fields, "MUSICBRAINZ_RELEASEGROUPID", textOf(release["release-group"], "id"));
            return fields;
        }
    }
    // An empty result means the answer is not a release or the recording is not on it.
    return {};
}

} // namespace sonvale::engine::lookup
