/*
 * Decodes one picture held in memory into a single FFmpeg frame, refusing early what its detected
 * type or declared geometry rules out, and scales that frame to RGBA on request. decode must
 * succeed before scaleTo, which reads the kept frame; each decode first resets the frame and the
 * reduced flag. For a JPEG, decode asks the decoder to halve the picture as many times as keep its
 * largest side at least the requested size, and reduced then tells the caller the frame is smaller
 * than the picture.
 */
#include "engine/artwork/ArtworkDecoder.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/system/AsciiNumbers.h"

namespace sonvale::artwork {
namespace {

Status decodeError(const char* what, int code)
{
    return Status::failure(std::string("The picture cannot be read: ") + what + " (" + ffmpegError(code) + ")");
}

// JPEG decoders hand out the full-range "J" formats; the scaler wants the plain format with the
// range said separately.
AVPixelFormat withoutRangeAlias(AVPixelFormat format, bool& fullRange)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

// How many halvings (FFmpeg's "lowres") a JPEG of this geometry takes while its largest side stays
// at least `largestSide`.
int halvingsFor(const std::optional<PictureGeometry>& geometry, int largestSide, int most)
{
    // With no known geometry or no size limit, nothing is halved.
    if (!geometry || largestSide <= 0)
        return 0;
    const int side = std::max(geometry->width, geometry->height);
    int halvings = 0;
    // For example, a 4000-pixel side with largestSide 1000: 2000 and 1000 still reach it and 500
    // does not, so 2 halvings, never more than `most`.
    while (halvings < most && (side >> (halvings + 1)) >= largestSide)
        ++halvings;
    return halvings;
}

} // namespace

Status ArtworkDecoder::decode(std::span<const std::uint8_t> bytes, int largestSide)
{
    frame_.reset();
    reduced_ = false;
    const std::optional<PictureType> type = pictureTypeOf(bytes);
    if (!type)
        return Status::failure("The picture cannot be read: its format is not one we know");
    // Said before the decoder refuses it, which it would call damage.
    const std::optional<PictureGeometry> geometry = pictureGeometryOf(bytes);
    // Widened to 64 bits so that width times height cannot overflow.
    if (geometry && static_cast<std::int64_t>(geometry->width) * geometry->height > kMaxPixels)
        return Status::failure("The picture is too large: " + std::to_string(geometry->width) + " x " +
                               std::to_string(geometry->height) + " pixels, more than " +
                               ascii::fixedText(double(kMaxPixels) / 1e6, 1) + " megapixels");
    // av_new_packet takes an int size and adds padding after the data, so both must fit an int.
    if (bytes.size() > static_cast<size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return Status::failure("The picture cannot be read: it is too large");
    const AVCodec* codec = avcodec_find_decoder(pictureCodecId(*type));
    if (!codec)
        return Status::failure("The picture cannot be read: no decoder for its format");

    CodecContextPtr context(avcodec_alloc_context3(codec));
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!context || !packet || !frame)
        return Status::failure("The picture cannot be read: out of memory");
    // Also bounds pictures whose geometry could not be read beforehand.
    context->max_pixels = kMaxPixels;
    context->thread_count = 1;
    if (*type == PictureType::Jpeg)
        context->lowres = halvingsFor(geometry, largestSide, codec->max_lowres);
    // A damaged JPEG or PNG would otherwise come out half grey; the TIFF decoder, though, treats
    // every tag it does not know as fatal under AV_EF_EXPLODE, so the other formats keep the
    // decoders' own judgement.
    context->err_recognition = AV_EF_CRCCHECK;
    // Error recognition is set before avcodec_open2, which reads the context's settings.
    if (*type == PictureType::Jpeg || *type == PictureType::Png)
        context->err_recognition |= AV_EF_EXPLODE;
    if (const int result = avcodec_open2(context.get(), codec, nullptr); result < 0)
        return decodeError("the decoder does not start", result);

    // The packet gets its own copy, with zeroed padding after the data for decoders that read past
    // the end.
    if (const int result = av_new_packet(packet.get(), static_cast<int>(bytes.size())); result < 0)
        return decodeError("out of memory", result);
    std::memcpy(packet->data, bytes.data(), bytes.size());
    packet->flags |= AV_PKT_FLAG_KEY;
    if (const int result = avcodec_send_packet(context.get(), packet.get()); result < 0)
        return decodeError("its data is damaged", result);
    // Sending null starts draining, so a decoder that holds a frame back until the end gives it
    // out on the next receive.
    if (const int result = avcodec_send_packet(context.get(), nullptr); result < 0)
        return decodeError("its data is damaged", result);
    if (const int result = avcodec_receive_frame(context.get(), frame.get()); result < 0)
        return decodeError("it holds no complete picture", result);
    // The decoded frame's own size is checked again, since it need not match the geometry read
    // from the header.
    if (frame->width <= 0 || frame->height <= 0 || frame->format < 0 ||
        static_cast<std::int64_t>(frame->width) * frame->height > kMaxPixels)
        return Status::failure("The picture cannot be read: it has no usable size");

    type_ = *type;
    // True whenever any halving was asked for, so the frame is smaller than the picture.
    reduced_ = context->lowres > 0;
    frame_ = std::move(frame);
    return Status::success();
}

Status ArtworkDecoder::scaleTo(int width, int height, RgbaImage& out) const
{
    // Requires a successful decode, as frame_ is read directly. The range starts from the frame's
    // own tag, and withoutRangeAlias sets it for the J formats, which imply full range.
    bool fullRange = frame_->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source = withoutRangeAlias(static_cast<AVPixelFormat>(frame_->format), fullRange);
    const SwsPtr scaler =
        makePictureScaler(frame_->width, frame_->height, source, fullRange, width, height, AV_PIX_FMT_RGBA);
    if (!scaler)
        return Status::failure(std::string("The picture cannot be scaled from its pixel format ") +
                               (av_get_pix_fmt_name(source) ? av_get_pix_fmt_name(source) : "(unknown)"));

    RgbaImage image;
    image.width = width;
    image.height = height;
    // One packed plane of 4 bytes per RGBA pixel; the size_t products keep the buffer size from
    // overflowing an int.
    image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    std::uint8_t* planes[4] = {image.pixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {width * 4, 0, 0, 0};
    // sws_scale returns the number of output rows it wrote, so fewer than `height` means part of
    // the picture is missing.
    if (sws_scale(scaler.get(), frame_->data, frame_->linesize, 0, frame_->height, planes, strides) != height)
        return Status::failure("The picture cannot be scaled");
    out = std::move(image);
    return Status::success();
}

} // namespace sonvale::artwork
