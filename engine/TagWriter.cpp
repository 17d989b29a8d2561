#include "engine/TagWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <unistd.h>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include "engine/Latin1Text.h"
#include "engine/MusicBrainzNames.h"
#include "engine/PartialFile.h"
#include "engine/SizeText.h"
#include "engine/TagLibLock.h"
#include "engine/artwork/PictureGeometry.h"
#include "platform/system/AsciiText.h"

namespace sonvale::engine {
namespace {

using TagLib::ID3v2::AttachedPictureFrame;

TagLib::PropertyMap toProperties(const TagSet& tags)
{
    TagLib::PropertyMap map;
    for (const auto& [name, value] : tags.fields)
        map[TagLib::String(name, TagLib::String::UTF8).upper()].append(TagLib::String(value, TagLib::String::UTF8));
    return map;
}

TagLib::ByteVector bytesOf(const Artwork& art)
{
    return TagLib::ByteVector(art.data.data(), static_cast<unsigned>(art.data.size()));
}

// TagLib writes the descriptions of the MusicBrainz frames it doesn't know in capitals; taggers
// look for them as they name them.
void nameMusicBrainzFrames(TagLib::ID3v2::Tag& tag)
{
    for (auto* frame : tag.frameListMap()["TXXX"])
        if (auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
            const std::string name = text->description().upper().to8Bit(true);
            std::string description = MusicBrainzNames::descriptionOf(MusicBrainzNames::neutralName(name));
            if (!description.empty())
                text->setDescription(TagLib::String(description, TagLib::String::UTF8));
        }
}

struct Language {
    const char* code; // ISO 639-2, as ID3 names it
    const char* shortCode; // ISO 639-1
    const char* name;
};

constexpr Language kLanguages[] = {
    {"eng", "en", "english"},   {"deu", "de", "german"},     {"fra", "fr", "french"},
    {"spa", "es", "spanish"},   {"ita", "it", "italian"},    {"por", "pt", "portuguese"},
    {"nld", "nl", "dutch"},     {"swe", "sv", "swedish"},    {"nor", "no", "norwegian"},
    {"dan", "da", "danish"},    {"fin", "fi", "finnish"},    {"isl", "is", "icelandic"},
    {"pol", "pl", "polish"},    {"ces", "cs", "czech"},      {"slk", "sk", "slovak"},
    {"hun", "hu", "hungarian"}, {"ron", "ro", "romanian"},   {"rus", "ru", "russian"},
    {"ukr", "uk", "ukrainian"}, {"ell", "el", "greek"},      {"tur", "tr", "turkish"},
    {"ara", "ar", "arabic"},    {"heb", "he", "hebrew"},     {"hin", "hi", "hindi"},
    {"jpn", "ja", "japanese"},  {"zho", "zh", "chinese"},    {"kor", "ko", "korean"},
    {"cat", "ca", "catalan"},   {"gle", "ga", "irish"},      {"lat", "la", "latin"},
};

// The three letters of a language as a tag names it: a code of three or two letters ("deu", "de",
// "de-AT"), or its English name; the first of a list. Empty when the text names no language.
std::string languageCode(const std::string& text)
{
    std::string first = text.substr(0, text.find_first_of(";,/"));
    first = TagLib::String(first, TagLib::String::UTF8).stripWhiteSpace().to8Bit(true);
    first = ascii::toLower(first);
    const std::string base = first.size() > 2 && (first[2] == '-' || first[2] == '_') ? first.substr(0, 2) : first;
    const bool letters = std::all_of(base.begin(), base.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (base.size() == 3 && letters && base != "und")
        return base;
    for (const Language& language : kLanguages)
        if (base == language.shortCode || first == language.name)
            return language.code;
    return {};
}

// Comment and lyrics frames carry a language: the recording's own (its LANGUAGE tag), else the one
// the source's own frames named, else "und" (undetermined). Plain lyrics have no description.
void describeCommentsAndLyrics(TagLib::ID3v2::Tag& tag, const TagSet& tags)
{
    std::string language = languageCode(tags.value("LANGUAGE"));
    if (language.empty())
        language = languageCode(tags.textLanguage);
    if (language.empty())
        language = "und";
    const TagLib::ByteVector code(language.data(), 3);
    for (auto* frame : tag.frameListMap()["COMM"])
        if (auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame))
            comment->setLanguage(code);
    for (auto* frame : tag.frameListMap()["USLT"])
        if (auto* lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame)) {
            lyrics->setLanguage(code);
            if (lyrics->description().upper() == "LYRICS")
                lyrics->setDescription(TagLib::String());
        }
}

void setId3v2(TagLib::ID3v2::Tag& tag, const TagSet& tags)
{
    tag.setProperties(toProperties(tags));
    nameMusicBrainzFrames(tag);
    describeCommentsAndLyrics(tag, tags);
    tag.removeFrames("APIC");
    if (tags.artwork.empty())
        return;
    auto* frame = new AttachedPictureFrame;
    frame->setType(AttachedPictureFrame::FrontCover);
    frame->setMimeType(tags.artwork.mimeType);
    frame->setPicture(bytesOf(tags.artwork));
    tag.addFrame(frame);
}

bool isVersion3(TagLayout layout)
{
    return layout == TagLayout::Id3v23 || layout == TagLayout::Id3v23WithV1 || layout == TagLayout::Id3v23WithInfo
           || layout == TagLayout::VorbisWithId3v23;
}

Status saved(bool ok)
{
    return ok ? Status::success() : Status::failure("cannot write the tags");
}

Status writeMp3(TagLib::FileStream& stream, const TagSet& tags, TagLayout layout)
{
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid())
        return Status::failure("cannot open the result to write tags");
    if (tags.empty())
        return saved(file.strip());
    setId3v2(*file.ID3v2Tag(true), tags);
    int kinds = TagLib::MPEG::File::ID3v2;
    if (layout == TagLayout::Id3v23WithV1 || layout == TagLayout::Id3v24WithV1) {
        // ID3v1 holds Latin-1 only: TagLib leaves out any text that isn't, the closest form is kept.
        TagSet latin1 = tags;
        for (auto& [name, value] : latin1.fields)
            value = TagLib::String(Latin1Text::closest(value), TagLib::String::Latin1).to8Bit(true);
        file.ID3v1Tag(true)->setProperties(toProperties(latin1));
        kinds |= TagLib::MPEG::File::ID3v1;
    }
    return saved(file.save(kinds, TagLib::File::StripOthers, isVersion3(layout) ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4,
                           TagLib::File::DoNotDuplicate));
}

// TagLib writes the ID3v2 tag of a FLAC file only as version 2.4: a 2.3 tag is rendered here and
// put in front of the file, where readers look for it.
Status prependId3v2(TagLib::FileStream& stream, const TagSet& tags, TagLib::ID3v2::Version version)
{
    TagLib::ID3v2::Tag tag;
    setId3v2(tag, tags);
    const TagLib::ByteVector header = tag.render(version);
    stream.insert(header, 0, 0);
    stream.seek(0);
    return saved(stream.readBlock(header.size()) == header);
}

// Vorbis comments keep totals apart: "3/12" is written as TRACKNUMBER=3 and TRACKTOTAL=12.
TagLib::PropertyMap vorbisProperties(const TagSet& tags)
{
    TagLib::PropertyMap map = toProperties(tags);
    for (const auto& [number, total] : {std::pair{"TRACKNUMBER", "TRACKTOTAL"}, std::pair{"DISCNUMBER", "DISCTOTAL"}}) {
        if (!map.contains(number) || map[number].isEmpty())
            continue;
        const TagLib::String value = map[number].front();
        const int slash = value.find("/");
        if (slash < 0)
            continue;
        map.replace(number, TagLib::StringList(value.substr(0, unsigned(slash))));
        if (const TagLib::String rest = value.substr(unsigned(slash) + 1); !rest.isEmpty())
            map.replace(total, TagLib::StringList(rest));
    }
    return map;
}

// A FLAC picture block states the picture's size and depth beside it.
TagLib::FLAC::Picture* flacPicture(const Artwork& art)
{
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType(art.mimeType);
    picture->setData(bytesOf(art));
    const auto* bytes = reinterpret_cast<const uint8_t*>(art.data.data());
    if (const auto geometry = artwork::pictureGeometryOf({bytes, art.data.size()})) {
        picture->setWidth(geometry->width);
        picture->setHeight(geometry->height);
        picture->setColorDepth(geometry->bitsPerPixel);
        picture->setNumColors(geometry->paletteColors);
    }
    return picture;
}

Status writeFlac(TagLib::FileStream& stream, const TagSet& tags, TagLayout layout)
{
    TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid())
        return Status::failure("cannot open the result to write tags");
    file.xiphComment(true)->setProperties(vorbisProperties(tags));
    file.removePictures();
    if (!tags.artwork.empty())
        file.addPicture(flacPicture(tags.artwork));
    if (layout == TagLayout::VorbisWithId3v24 && !tags.empty())
        setId3v2(*file.ID3v2Tag(true), tags);
    else
        file.strip(TagLib::FLAC::File::ID3v1 | TagLib::FLAC::File::ID3v2);
    if (!file.save())
        return saved(false);
    if (layout == TagLayout::VorbisWithId3v23 && !tags.empty())
        return prependId3v2(stream, tags, TagLib::ID3v2::v3);
    return Status::success();
}

// iTunSMPB: priming, padding and length in hex, in the fields and widths players read.
std::string itunesGapless(const GaplessInfo& gapless)
{
    char text[128];
    std::snprintf(text, sizeof text,
                  " 00000000 %08llX %08llX %016llX 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000",
                  (unsigned long long)gapless.priming, (unsigned long long)gapless.padding,
                  (unsigned long long)gapless.frames);
    return text;
}

Status writeMp4(TagLib::FileStream& stream, const TagSet& tags, const std::optional<GaplessInfo>& gapless)
{
    TagLib::MP4::File file(&stream, false);
    if (!file.isValid() || !file.tag())
        return Status::failure("cannot open the result to write tags");
    TagLib::MP4::Tag* tag = file.tag();
    // Removed from a copy of the map: removing from the one walked would pull its nodes from
    // under the walk (a file that already has tags, as other programs write them, crashed here).
    const TagLib::MP4::ItemMap present = tag->itemMap();
    for (const auto& [key, item] : present)
        tag->removeItem(key);
    tag->setProperties(toProperties(tags));
    // TagLib's MP4 names only some of these; every one goes under the name taggers use.
    // ReplayGain likewise, under the lower-case names players read.
    for (const auto& [name, value] : tags.fields) {
        std::string description = MusicBrainzNames::descriptionOf(name);
        if (name.starts_with("REPLAYGAIN_"))
            description += ascii::toLower(name);
        if (!description.empty())
            tag->setItem("----:com.apple.iTunes:" + description,
                         TagLib::StringList(TagLib::String(value, TagLib::String::UTF8)));
    }
    if (!tags.artwork.empty()) {
        const auto format = tags.artwork.mimeType == "image/png" ? TagLib::MP4::CoverArt::PNG : TagLib::MP4::CoverArt::JPEG;
        TagLib::MP4::CoverArtList covers;
        covers.append(TagLib::MP4::CoverArt(format, bytesOf(tags.artwork)));
        tag->setItem("covr", covers);
    }
    if (gapless)
        tag->setItem("----:com.apple.iTunes:iTunSMPB", TagLib::StringList(itunesGapless(*gapless)));
    return saved(file.save());
}

bool isRf64(TagLib::FileStream& stream)
{
    stream.seek(0);
    const bool rf64 = stream.readBlock(4) == "RF64";
    stream.seek(0); // TagLib reads a RIFF file from where its stream stands
    return rf64;
}

// WAV and AIFF count their length in 32 bits after the file's first 8 bytes. TagLib writes the
// count of a file that passes them cut to 32 bits, and players then stop the audio early.
bool fitsWith(TagLib::FileStream& stream, const std::vector<TagLib::ByteVector>& chunks)
{
    uint64_t length = uint64_t(stream.length());
    for (const TagLib::ByteVector& data : chunks)
        length += 8 + data.size() + data.size() % 2; // header, data, and a pad byte to an even size
    return length - 8 <= UINT32_MAX;
}

std::string noRoomForTags(const char* format)
{
    return std::string("no tags: ") + format + " files over " + sizeText(UINT32_MAX) + " can't carry them";
}

Status writeWav(TagLib::FileStream& stream, const TagSet& tags, TagLayout layout, std::vector<std::string>& notes)
{
    // TagLib would rewrite the 64-bit sizes of an RF64 file as 32-bit ones and break it.
    if (isRf64(stream)) {
        if (!tags.empty())
            notes.push_back(noRoomForTags("WAV"));
        return Status::success();
    }
    TagLib::RIFF::WAV::File file(&stream, false);
    if (!file.isValid())
        return Status::failure("cannot open the result to write tags");
    if (tags.empty())
        return saved(file.save(TagLib::RIFF::WAV::File::NoTags, TagLib::File::StripOthers));
    const TagLib::ID3v2::Version version = isVersion3(layout) ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
    int kinds = 0;
    std::vector<TagLib::ByteVector> chunks;
    if (layout != TagLayout::InfoOnly) {
        setId3v2(*file.ID3v2Tag(), tags);
        kinds |= TagLib::RIFF::WAV::File::ID3v2;
        chunks.push_back(file.ID3v2Tag()->render(version));
    }
    if (layout == TagLayout::InfoOnly || layout == TagLayout::Id3v23WithInfo || layout == TagLayout::Id3v24WithInfo) {
        file.InfoTag()->setProperties(toProperties(tags));
        kinds |= TagLib::RIFF::WAV::File::Info;
        chunks.push_back(file.InfoTag()->render());
    }
    if (!fitsWith(stream, chunks)) {
        notes.push_back(noRoomForTags("WAV"));
        return Status::success();
    }
    return saved(file.save(TagLib::RIFF::WAV::File::TagTypes(kinds), TagLib::File::StripOthers, version));
}

Status writeAiff(TagLib::FileStream& stream, const TagSet& tags, TagLayout layout, std::vector<std::string>& notes)
{
    TagLib::RIFF::AIFF::File file(&stream, false);
    if (!file.isValid() || !file.tag())
        return Status::failure("cannot open the result to write tags");
    if (tags.empty() && !file.hasID3v2Tag())
        return Status::success();
    setId3v2(*file.tag(), tags);
    const TagLib::ID3v2::Version version = isVersion3(layout) ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
    if (!tags.empty() && !fitsWith(stream, {file.tag()->render(version)})) {
        notes.push_back(noRoomForTags("AIFF"));
        return Status::success();
    }
    return saved(file.save(version));
}

} // namespace

Status TagWriter::write(const std::string& path, const FileIdentity& written, const TagSet& tags,
                        const EncoderPlan& plan, const std::optional<GaplessInfo>& gapless,
                        std::vector<std::string>& notes)
{
    const int fd = PartialFile::reopenWritten(path, written);
    if (fd < 0)
        return errno == ESTALE || errno == ELOOP ? PartialFile::replacedFailure()
                                                 : Status::failure("cannot open the result to write tags");
    const auto tagLib = lockTagLib();
    // The stream owns the descriptor once it has opened it.
    TagLib::FileStream stream(fd, false);
    if (!stream.isOpen()) {
        ::close(fd);
        return Status::failure("cannot open the result to write tags");
    }
    switch (plan.format) {
    case OutputFormat::Mp3: return writeMp3(stream, tags, plan.tagLayout);
    case OutputFormat::Flac: return writeFlac(stream, tags, plan.tagLayout);
    case OutputFormat::M4a: return writeMp4(stream, tags, gapless);
    case OutputFormat::Wav: return writeWav(stream, tags, plan.tagLayout, notes);
    case OutputFormat::Aiff: return writeAiff(stream, tags, plan.tagLayout, notes);
    }
    return Status::failure("unknown output format");
}

} // namespace sonvale::engine
