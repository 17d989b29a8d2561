#pragma once

// Decodes one embedded picture with FFmpeg's image decoders and hands it on as RGBA, scaled to the
// size asked for. The bytes come from files we did not make, so they are treated as hostile: the
// format is told by signature only, a picture larger than kMaxPixels is refused before any
// memory is spent on it, damage in a JPEG or PNG is an error rather than a half-grey picture, and
// every failure is a Status. One thread at a time per decoder.

#include "engine/artwork/FfmpegHandles.h"
#include "engine/artwork/PictureGeometry.h"
#include "engine/artwork/PictureSignature.h"
#include "engine/artwork/RgbaImage.h"
#include "platform/system/Status.h"

#include <cstdint>
#include <span>

namespace sonvale::artwork {

class ArtworkDecoder final {
public:
    // 8192 x 8192 (67.1 megapixels): far beyond any cover, small enough that one picture cannot
    // exhaust memory.
    static constexpr std::int64_t kMaxPixels = 8192LL * 8192;

    // Decodes the first picture of `bytes`; the other calls need a successful decode. A picture
    // whose header says it is larger than kMaxPixels is refused as too large. With `largestSide`
    // (the size it will be scaled to), a JPEG decodes at 1/2, 1/4 or 1/8 of its size as long as its
    // largest side stays at least that: the decoder then holds a fraction of the pixels.
    Status decode(std::span<const std::uint8_t> bytes, int largestSide = 0);

    PictureType type() const { return type_; }
    // The decoded size: the picture's own, or less after a reduced decode.
    int width() const { return frame_->width; }
    int height() const { return frame_->height; }
    bool reduced() const { return reduced_; }

    // The picture in RGBA at `width` x `height` (scaled when that differs from its own size).
    Status scaleTo(int width, int height, RgbaImage& out) const;

private:
    PictureType type_ = PictureType::Jpeg;
    bool reduced_ = false;
    FramePtr frame_;
};

} // namespace sonvale::artwork
