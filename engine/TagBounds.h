#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sonvale::engine {

// Where a file's audio lies between the tags taggers write around it: ID3v2 tags before it; APEv2,
// Lyrics3v2, ID3v1 and appended ID3v2 tags (those with a footer) after it, in any order. The bytes
// of a tag are never audio, however much of a frame a cover inside it happens to look like.
struct TagBounds {
    uint64_t audioStart = 0; // after the tags at the start
    uint64_t audioEnd = 0;   // where the tags after the audio begin
    uint64_t fileSize = 0;
    // A tag at the start states more bytes than the file holds: the file ends inside it.
    bool startTagCut = false;

    // None when the file can't be read.
    static std::optional<TagBounds> of(const std::string& path);

    // Whether the file holds tags and nothing else.
    bool onlyTags() const { return audioStart >= audioEnd && fileSize > 0; }
};

} // namespace sonvale::engine
