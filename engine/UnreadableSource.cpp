#include "engine/UnreadableSource.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "engine/ContainerEnd.h"
#include "engine/Mp3FrameHeader.h"
#include "engine/TagBounds.h"
#include "platform/system/AsciiText.h"

namespace sonvale::engine {
namespace {

// Formats of audio (or of notes for it) that FFmpeg cannot decode, by their first bytes, or by
// their extension where those are shared.
struct UndecodableFormat {
    const char* name;
    const char* magic;     // at the start of the audio, after any ID3v2 tag
    const char* extension; // "" for any
};
constexpr UndecodableFormat kUndecodable[] = {
    {"MIDI", "MThd", ""},
    {"OptimFROG DualStream", "OFR ", ".ofs"},
    {"OptimFROG DualStream", "", ".ofs"},
    {"OptimFROG", "OFR ", ""},
};

constexpr size_t kHeadBytes = 4096;

std::string inFormat(const char* name)
{
    return std::string(name) + " is a format Sonvale cannot decode";
}

// Whether the bytes read as text: printable ASCII, white space, UTF-8 sequences.
bool isText(const std::vector<unsigned char>& head)
{
    for (size_t i = 0; i < head.size(); ++i) {
        const unsigned char c = head[i];
        if (c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7f))
            continue;
        const int follow = c >= 0xf0 && c < 0xf5 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 && c < 0xe0 ? 1 : -1;
        if (c >= 0xf5 || follow < 0)
            return false;
        for (int k = 1; k <= follow; ++k)
            // A sequence the read cut short still counts.
            if (i + size_t(k) < head.size() && (head[i + size_t(k)] & 0xc0) != 0x80)
                return false;
        i += size_t(follow);
    }
    return !head.empty();
}

} // namespace

std::string UnreadableSource::reason(const std::string& path)
{
    const std::optional<TagBounds> bounds = TagBounds::of(path);
    if (!bounds)
        return "the file cannot be read";
    if (bounds->fileSize == 0)
        return "the file is empty";
    if (bounds->startTagCut || ContainerEnd::cutShort(path) == true)
        return "the file is truncated or damaged";
    if (bounds->onlyTags())
        return "there is no audio in the file";
    std::vector<unsigned char> head(size_t(std::min<uint64_t>(kHeadBytes, bounds->audioEnd - bounds->audioStart)));
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(bounds->audioStart));
    if (!in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size())))
        return "the file cannot be read";
    const std::string extension = ascii::toLower(std::filesystem::path(path).extension().string());
    for (const UndecodableFormat& format : kUndecodable) {
        const size_t magic = std::strlen(format.magic);
        const bool magicFits = head.size() >= magic && std::memcmp(head.data(), format.magic, magic) == 0;
        if (magicFits && (!*format.extension || extension == format.extension))
            return inFormat(format.name);
    }
    // A first frame the file ends inside.
    if (head.size() >= Mp3FrameHeader::kBytes)
        if (const std::optional<Mp3FrameHeader> frame = Mp3FrameHeader::at(head.data()))
            if (frame->length > bounds->audioEnd - bounds->audioStart)
                return "the file is truncated or damaged";
    if (isText(head))
        return "there is no audio in the file";
    return "the file is in a format Sonvale does not know";
}

std::string UnreadableSource::withoutDecoder(const std::string& codecName)
{
    return inFormat(codecName.c_str());
}

} // namespace sonvale::engine
