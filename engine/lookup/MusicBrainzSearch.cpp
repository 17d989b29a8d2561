/*
 * Builds a MusicBrainz recording search from what a source says of itself and picks the
 * best-fitting recording and release from the JSON answer. url quotes each value as a phrase of
 * the query language. bestChoice first filters recordings by the service's score and by
 * MatchScorer similarity of title and artist, then filters each release by album similarity and
 * track number. Survivors are scored by their mean similarity, and ties are broken with
 * releaseRank.
 */
#include "engine/lookup/MusicBrainzSearch.h"

#include "engine/lookup/JsonText.h"
#include "engine/lookup/MatchScorer.h"
#include "platform/system/PercentEncoding.h"

namespace sonvale::engine::lookup {
namespace {

// A phrase of the search's query language, its quotes and escapes escaped.
std::string phrase(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // A backslash goes before each quote or backslash, so a"b becomes "a\"b".
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Official albums first, then EPs and singles; live albums and compilations after them; the
// earliest of equals first.
int releaseRank(const nlohmann::json& release)
{
    const nlohmann::json& group = release.is_object() && release.contains("release-group") ? release["release-group"]
                                                                                           : nlohmann::json();
    const std::string type = textOf(group, "primary-type");
    // Album 0, EP 1, Single 2, anything else 3.
    int rank = type == "Album" ? 0 : type == "EP" ? 1 : type == "Single" ? 2 : 3;
    if (!arrayOf(group, "secondary-types").empty())
        rank += 4;
    if (textOf(release, "status") != "Official")
        rank += 8;
    const int year = std::atoi(textOf(release, "date").c_str());
    // An official album of 1997 with no secondary types ranks 1997; an official live album of 1990
    // ranks 41990. A date that is missing or does not parse counts as 9999, so it sorts last
    // within its type.
    return rank * 10000 + (year > 0 ? year : 9999);
}

// The number of the recording's track on this release, 0 when the answer doesn't say.
int trackNumberOn(const nlohmann::json& release)
{
    for (const auto& medium : arrayOf(release, "media"))
        for (const auto& track : arrayOf(medium, "track"))
            if (const int number = intOf(track, "number"); number > 0)
                return number;
    return 0;
}

} // namespace

std::string MusicBrainzSearch::url(const std::string& base, const TrackFacts& facts)
{
    std::string query;
    if (facts.namesRecording()) {
        query = "recording:" + phrase(facts.title) + " AND artist:" + phrase(facts.artist);
        if (!facts.album.empty())
            query += " AND release:" + phrase(facts.album);
    } else if (facts.namesAlbumTrack()) {
        query = "release:" + phrase(facts.album) + " AND artist:" + phrase(facts.artist) +
                " AND tnum:" + std::to_string(facts.trackNumber);
    } else {
        // With neither set of facts there is no address, and the caller does not search.
        return {};
    }
    // At most ten recordings are asked for.
    return base + "/recording?query=" + percentEncodeQueryValue(query) + "&fmt=json&limit=10";
}

std::optional<ReleaseChoice> MusicBrainzSearch::bestChoice(const std::string& answer, const TrackFacts& facts)
{
    std::optional<ReleaseChoice> best;
    const nlohmann::json parsed = parseJson(answer);
    for (const auto& recording : arrayOf(parsed, "recordings")) {
        const std::string id = textOf(recording, "id");
        // Recordings the service itself scores below 80 are skipped before any names are compared.
        if (id.empty() || intOf(recording, "score") < MatchScorer::kServiceThreshold)
            continue;
        // A source with no title counts as a full title match; the artist is always compared.
        const double title = facts.title.empty() ? 1 : MatchScorer::similarity(facts.title, textOf(recording, "title"));
        const double artist =
            MatchScorer::similarity(facts.artist, creditText(recording.value("artist-credit", nlohmann::json())));
        if (title < MatchScorer::kThreshold || artist < MatchScorer::kThreshold)
            continue;
        for (const auto& release : arrayOf(recording, "releases")) {
            const double album = facts.album.empty() ? 1 : MatchScorer::similarity(facts.album, textOf(release, "title"));
            // A track number of 0 in the facts puts no constraint on the release.
            const bool trackFits = facts.trackNumber == 0 || trackNumberOn(release) == facts.trackNumber;
            if (album < MatchScorer::kThreshold || !trackFits || textOf(release, "id").empty())
                continue;
            ReleaseChoice choice{id, textOf(release, "id"), (title + artist + album) / 3, releaseRank(release)};
            // The higher mean wins; on an equal mean the lower rank wins (1997 before 41990). On a
            // full tie the first release seen stays.
            if (!best || choice.score > best->score || (choice.score == best->score && choice.rank < best->rank))
                best = choice;
        }
    }
    return best;
}

} // namespace sonvale::engine::lookup
