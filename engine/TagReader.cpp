/*
 * Reads an audio file's tags into the neutral TagSet through TagLib, holding the TagLib lock for
 * the whole call. read takes TagLib's generic property map, renames each key through
 * MusicBrainzNames and drops fields that describe the source file. It then adds MP4 free-form
 * items, folds separate track and disc totals into the number, and takes the front cover and the
 * comment and lyrics language from format-specific tags. The helpers pick the format by
 * dynamic_cast on TagLib's file classes, so the order of those casts decides which tag is
 * consulted. durationMs opens the file again, on its own, for its audio properties.
 */
#include "engine/TagReader.h"

#include <algorithm>
#include <set>

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/tfilestream.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include "engine/MusicBrainzNames.h"
#include "engine/TagLibLock.h"
#include "platform/system/AsciiText.h"

namespace sonvale::engine {
namespace {

// Copies the picture bytes; with no MIME type given, a PNG signature gives image/png and anything
// else is labelled image/jpeg.
Artwork fromBytes(const TagLib::ByteVector& bytes, const TagLib::String& mime)
{
    Artwork art;
    art.data.assign(bytes.data(), bytes.data() + bytes.size());
    art.mimeType = mime.to8Bit(true);
    if (art.mimeType.empty())
        art.mimeType = bytes.startsWith("\x89PNG") ? "image/png" : "image/jpeg";
    return art;
}

Artwork fromId3v2(const TagLib::ID3v2::Tag* tag)
{
    if (!tag)
        return {};
    const TagLib::ID3v2::FrameList frames = tag->frameListMap()["APIC"];
    // The first APIC frame is kept until a front cover appears; each later front cover replaces
    // the choice, so the last front cover wins.
    const TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;
    for (auto* frame : frames)
        if (auto* pic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame))
            if (!chosen || pic->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
                chosen = pic;
    return chosen ? fromBytes(chosen->picture(), chosen->mimeType()) : Artwork{};
}

Artwork fromPictures(TagLib::List<TagLib::FLAC::Picture*> pictures)
{
    // A front cover is taken wherever it sits, and a lone picture of any type is taken too;
    // several pictures with no front cover give none.
    for (auto* pic : pictures)
        if (pic->type() == TagLib::FLAC::Picture::FrontCover || pictures.size() == 1)
            return fromBytes(pic->data(), pic->mimeType());
    return {};
}

// APE's cover item: a file name, a zero byte, then the picture.
Artwork fromApe(TagLib::APE::Tag* tag)
{
    if (!tag)
        return {};
    const auto& items = tag->itemListMap();
    const auto item = items.find("COVER ART (FRONT)");
    if (item == items.end() || item->second.type() != TagLib::APE::Item::Binary)
        return {};
    const TagLib::ByteVector data = item->second.binaryData();
    // No zero byte gives no artwork; for "cover.jpg" followed by a zero, nameEnd is 9 and the
    // picture starts at offset 10, its MIME type left for fromBytes to sniff.
    const int nameEnd = data.find('\0');
    return nameEnd < 0 ? Artwork{} : fromBytes(data.mid(unsigned(nameEnd) + 1), {});
}

Artwork readArtwork(TagLib::File* file)
{
    if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(file))
        return fromId3v2(mp3->ID3v2Tag());
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        const Artwork art = fromPictures(flac->pictureList());
        // FLAC picture blocks win; an ID3v2 APIC frame is tried only when they give nothing.
        return art.empty() ? fromId3v2(flac->ID3v2Tag()) : art;
    }
    // Ogg formats are recognised by their tag being a Xiph comment rather than by their file
    // class.
    if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file->tag()))
        return fromPictures(xiph->pictureList());
    if (auto* wavpack = dynamic_cast<TagLib::WavPack::File*>(file))
        return fromApe(wavpack->APETag());
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        if (!mp4->tag() || !mp4->tag()->contains("covr"))
            return {};
        const TagLib::MP4::CoverArtList covers = mp4->tag()->item("covr").toCoverArtList();
        if (covers.isEmpty())
            return {};
        // Only the first cover of the covr item is used; any format but PNG is labelled JPEG.
        const auto& cover = covers.front();
        return fromBytes(cover.data(), cover.format() == TagLib::MP4::CoverArt::PNG ? "image/png" : "image/jpeg");
    }
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        return fromId3v2(wav->ID3v2Tag());
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
        return fromId3v2(aiff->tag());
    return {};
}

// Same dispatch as readArtwork, limited to formats that carry ID3v2; the rest give null, so
// frameLanguage returns empty.
TagLib::ID3v2::Tag* id3v2Of(TagLib::File* file)
{
    if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(file))
        return mp3->ID3v2Tag();
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file))
        return flac->ID3v2Tag();
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        return wav->ID3v2Tag();
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
        return aiff->tag();
    return nullptr;
}

// The language the comment and lyrics frames of an ID3v2 tag name, the lyrics' first; empty where
// none names one ("und", "XXX" and blanks name none).
std::string frameLanguage(const TagLib::ID3v2::Tag* tag)
{
    if (!tag)
        return {};
    // Lyrics languages are collected before comment languages, so a usable lyrics language wins.
    std::vector<TagLib::ByteVector> languages;
    for (auto* frame : tag->frameListMap()["USLT"])
        if (auto* lyrics = dynamic_cast<const TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame))
            languages.push_back(lyrics->language());
    for (auto* frame : tag->frameListMap()["COMM"])
        if (auto* comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(frame))
            languages.push_back(comment->language());
    for (const TagLib::ByteVector& bytes : languages) {
        std::string code(bytes.data(), bytes.size());
        code = ascii::toLower(code);
        // Lowered first, so "ENG" counts as "eng" and "XXX" matches the lowercase "xxx".
        if (code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; })
            && code != "und" && code != "xxx")
            return code;
    }
    return {};
}

// Fields that describe the source file rather than the recording: its encoder and its channel
// layout would be wrong on the result.
bool describesTheSource(const std::string& name)
{
    static const std::set<std::string> kNames{"ENCODER", "ENCODING", "ENCODEDBY", "ENCODERSETTINGS",
                                              "ENCODER_OPTIONS", "WAVEFORMATEXTENSIBLE_CHANNEL_MASK", "ITUNSMPB",
                                              "LENGTH"};
    // Keys arrive already renamed by MusicBrainzNames and are matched exactly, case included.
    return kNames.count(name) != 0;
}

// Vorbis comments keep a track's total apart (TRACKNUMBER=3, TRACKTOTAL=12); the neutral form
// joins them ("3/12"), as ID3 and MP4 store them.
void joinTotal(TagSet& tags, const std::string& numberName, std::initializer_list<const char*> totalNames)
{
    std::string total;
    for (const char* name : totalNames) {
        if (total.empty())
            total = tags.value(name);
        // Every total field is removed, even after a total has been found; only the first
        // non-empty one is kept.
        std::erase_if(tags.fields, [&](const auto& field) { return field.first == name; });
    }
    if (total.empty())
        return;
    // The first number field without a slash gets the total: TRACKNUMBER=3 with TRACKTOTAL=12
    // gives "3/12". When every number already has a slash, the total is simply dropped.
    for (auto& [name, value] : tags.fields)
        if (name == numberName && value.find('/') == std::string::npos) {
            value += "/" + total;
            return;
        }
}

// TagLib reads only some of the MusicBrainz ids of an MP4 file (its free-form items), and none of
// its ReplayGain items.
void addMp4FreeFormItems(TagLib::File* file, TagSet& tags)
{
    auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file);
    if (!mp4 || !mp4->tag())
        return;
    const std::string prefix = "----:com.apple.iTunes:";
    for (const auto& [key, item] : mp4->tag()->itemMap()) {
        const std::string name = key.to8Bit(true);
        // Only items under the iTunes prefix that hold at least one string are considered.
        if (!name.starts_with(prefix) || item.toStringList().isEmpty())
            continue;
        const std::string neutral = MusicBrainzNames::neutralName(TagLib::String(name.substr(prefix.size())).upper().to8Bit(true));
        const bool known = !MusicBrainzNames::descriptionOf(neutral).empty() || neutral.starts_with("REPLAYGAIN_");
        // Added only when MusicBrainzNames describes the name or it is a ReplayGain value, and
        // only when the property map gave no value for it, so TagLib's own reading wins; just the
        // item's first string is taken.
        if (known && tags.value(neutral).empty())
            tags.fields.emplace_back(neutral, item.toStringList().front().to8Bit(true));
    }
}

} // namespace

TagSet TagReader::read(const std::string& path)
{
    TagSet tags;
    // Declared before stream and ref, so the lock is released only after both have been destroyed.
    const auto tagLib = lockTagLib();
    // Read-only, whatever the file's permissions: a source is never opened for writing (TagLib's
    // FileRef opens a file read-write whenever it may).
    TagLib::FileStream stream(path.c_str(), true);
    if (!stream.isOpen())
        return tags;
    // false: no audio properties are read. ref is declared after stream, so it is destroyed before
    // the stream it reads.
    TagLib::FileRef ref(&stream, false);
    if (ref.isNull() || !ref.file()->isValid())
        return tags;
    const TagLib::PropertyMap properties = ref.file()->properties();
    for (const auto& [name, values] : properties) {
        // Each value of a multi-valued property becomes a field of its own, in order.
        const std::string key = MusicBrainzNames::neutralName(name.to8Bit(true));
        if (!describesTheSource(key))
            for (const auto& value : values)
                tags.fields.emplace_back(key, value.to8Bit(true));
    }
    // Free-form items come after the property map, so they only fill names it left empty.
    addMp4FreeFormItems(ref.file(), tags);
    joinTotal(tags, "TRACKNUMBER", {"TRACKTOTAL", "TOTALTRACKS"});
    joinTotal(tags, "DISCNUMBER", {"DISCTOTAL", "TOTALDISCS"});
    tags.artwork = readArtwork(ref.file());
    // Empty for formats without ID3v2.
    tags.textLanguage = frameLanguage(id3v2Of(ref.file()));
    return tags;
}

int64_t TagReader::durationMs(const std::string& path)
{
    const auto tagLib = lockTagLib();
    // Opened by path with audio properties at average accuracy; only the length is used.
    TagLib::FileRef ref(path.c_str(), true, TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.file()->isValid() || !ref.audioProperties())
        return 0;
    return ref.audioProperties()->lengthInMilliseconds();
}

} // namespace sonvale::engine
