// The few FFmpeg calls the application makes itself (a folder's files probed for their kind, a
// cover from the tag services decoded and scaled) reach the libraries through these definitions,
// which load them the first time one is called. Linked into the application alone: it does not
// list FFmpeg among the libraries to load, so a launch no longer maps and relocates FFmpeg and its
// hundred dependencies on the main thread before the window shows; the conversion service and the
// tests link FFmpeg as usual.
//
// A library that cannot be loaded makes each call fail as FFmpeg's own failures do (no object, an
// error code), and the file or cover is refused as it would be by a damaged library.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

namespace {

void* avutil()
{
    static void* const library = dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    return library;
}

void* avcodec()
{
    static void* const library =
        dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    return library;
}

void* avformat()
{
    static void* const library =
        dlopen("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    return library;
}

void* swscale()
{
    static void* const library =
        dlopen("libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    return library;
}

// The library's own definition of the function declared as `Declared`, looked up once; null when
// the library or the name is missing.
template <auto Declared>
decltype(Declared) real(void* (*library)(), const char* name)
{
    static const auto found = [&] {
        void* handle = library();
        return handle ? reinterpret_cast<decltype(Declared)>(dlsym(handle, name)) : nullptr;
    }();
    return found;
}

} // namespace

extern "C" {

AVFrame* av_frame_alloc()
{
    const auto call = real<&av_frame_alloc>(avutil, "av_frame_alloc");
    return call ? call() : nullptr;
}

void av_frame_free(AVFrame** frame)
{
    if (const auto call = real<&av_frame_free>(avutil, "av_frame_free"))
        call(frame);
}

int av_frame_get_buffer(AVFrame* frame, int align)
{
    const auto call = real<&av_frame_get_buffer>(avutil, "av_frame_get_buffer");
    return call ? call(frame, align) : AVERROR(ENOSYS);
}

const char* av_get_pix_fmt_name(AVPixelFormat format)
{
    const auto call = real<&av_get_pix_fmt_name>(avutil, "av_get_pix_fmt_name");
    return call ? call(format) : nullptr;
}

int av_strerror(int code, char* text, size_t size)
{
    if (const auto call = real<&av_strerror>(avutil, "av_strerror"))
        return call(code, text, size);
    if (size > 0)
        text[0] = '\0';
    return -1;
}

AVPacket* av_packet_alloc()
{
    const auto call = real<&av_packet_alloc>(avcodec, "av_packet_alloc");
    return call ? call() : nullptr;
}

void av_packet_free(AVPacket** packet)
{
    if (const auto call = real<&av_packet_free>(avcodec, "av_packet_free"))
        call(packet);
}

int av_new_packet(AVPacket* packet, int size)
{
    const auto call = real<&av_new_packet>(avcodec, "av_new_packet");
    return call ? call(packet, size) : AVERROR(ENOSYS);
}

const AVCodec* avcodec_find_decoder(AVCodecID id)
{
    const auto call = real<&avcodec_find_decoder>(avcodec, "avcodec_find_decoder");
    return call ? call(id) : nullptr;
}

const AVCodec* avcodec_find_encoder(AVCodecID id)
{
    const auto call = real<&avcodec_find_encoder>(avcodec, "avcodec_find_encoder");
    return call ? call(id) : nullptr;
}

AVCodecContext* avcodec_alloc_context3(const AVCodec* codec)
{
    const auto call = real<&avcodec_alloc_context3>(avcodec, "avcodec_alloc_context3");
    return call ? call(codec) : nullptr;
}

void avcodec_free_context(AVCodecContext** context)
{
    if (const auto call = real<&avcodec_free_context>(avcodec, "avcodec_free_context"))
        call(context);
}

int avcodec_open2(AVCodecContext* context, const AVCodec* codec, AVDictionary** options)
{
    const auto call = real<&avcodec_open2>(avcodec, "avcodec_open2");
    return call ? call(context, codec, options) : AVERROR(ENOSYS);
}

int avcodec_send_packet(AVCodecContext* context, const AVPacket* packet)
{
    const auto call = real<&avcodec_send_packet>(avcodec, "avcodec_send_packet");
    return call ? call(context, packet) : AVERROR(ENOSYS);
}

int avcodec_receive_frame(AVCodecContext* context, AVFrame* frame)
{
    const auto call = real<&avcodec_receive_frame>(avcodec, "avcodec_receive_frame");
    return call ? call(context, frame) : AVERROR(ENOSYS);
}

int avcodec_send_frame(AVCodecContext* context, const AVFrame* frame)
{
    const auto call = real<&avcodec_send_frame>(avcodec, "avcodec_send_frame");
    return call ? call(context, frame) : AVERROR(ENOSYS);
}

int avcodec_receive_packet(AVCodecContext* context, AVPacket* packet)
{
    const auto call = real<&avcodec_receive_packet>(avcodec, "avcodec_receive_packet");
    return call ? call(context, packet) : AVERROR(ENOSYS);
}

const AVInputFormat* av_probe_input_format2(const AVProbeData* probe, int isOpened, int* score)
{
    const auto call = real<&av_probe_input_format2>(avformat, "av_probe_input_format2");
    return call ? call(probe, isOpened, score) : nullptr;
}

SwsContext* sws_getContext(int sourceWidth, int sourceHeight, AVPixelFormat source, int targetWidth,
                           int targetHeight, AVPixelFormat target, int flags, SwsFilter* sourceFilter,
                           SwsFilter* targetFilter, const double* parameters)
{
    const auto call = real<&sws_getContext>(swscale, "sws_getContext");
    return call ? call(sourceWidth, sourceHeight, source, targetWidth, targetHeight, target, flags, sourceFilter,
                       targetFilter, parameters)
                : nullptr;
}

void sws_freeContext(SwsContext* context)
{
    if (const auto call = real<&sws_freeContext>(swscale, "sws_freeContext"))
        call(context);
}

const int* sws_getCoefficients(int colorspace)
{
    const auto call = real<&sws_getCoefficients>(swscale, "sws_getCoefficients");
    return call ? call(colorspace) : nullptr;
}

int sws_setColorspaceDetails(SwsContext* context, const int inverseTable[4], int sourceRange, const int table[4],
                             int targetRange, int brightness, int contrast, int saturation)
{
    const auto call = real<&sws_setColorspaceDetails>(swscale, "sws_setColorspaceDetails");
    return call ? call(context, inverseTable, sourceRange, table, targetRange, brightness, contrast, saturation) : -1;
}

int sws_scale(SwsContext* context, const uint8_t* const source[], const int sourceStride[], int sliceY,
              int sliceHeight, uint8_t* const target[], const int targetStride[])
{
    const auto call = real<&sws_scale>(swscale, "sws_scale");
    return call ? call(context, source, sourceStride, sliceY, sliceHeight, target, targetStride) : AVERROR(ENOSYS);
}

} // extern "C"
