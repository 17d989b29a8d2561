// The few FFmpeg calls the application makes itself (a folder's files probed for their kind, a
// cover from the tag services decoded and scaled) reach the libraries through these definitions,
// which load them the first time one is called. Linked into the application (and into the engine
// bench that converts through the services, so that it starts as the application does): it does
// not list FFmpeg among the libraries to load, so a launch no longer maps and relocates FFmpeg and
// its hundred dependencies on the main thread before the window shows; the conversion service and
// the tests link FFmpeg as usual.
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

// The library's `Declared` called with `arguments`, or `failure` where the library is missing.
template <auto Declared, typename Failure, typename... Arguments>
auto forward(void* (*library)(), const char* name, Failure failure, Arguments... arguments)
{
    const auto call = real<Declared>(library, name);
    return call ? call(arguments...) : static_cast<decltype(call(arguments...))>(failure);
}

// The library's `Declared` called with `arguments`, where the library is there.
template <auto Declared, typename... Arguments>
void forwardIfLoaded(void* (*library)(), const char* name, Arguments... arguments)
{
    if (const auto call = real<Declared>(library, name))
        call(arguments...);
}

} // namespace

extern "C" {

AVFrame* av_frame_alloc()
{
    return forward<&av_frame_alloc>(avutil, "av_frame_alloc", nullptr);
}

void av_frame_free(AVFrame** frame)
{
    forwardIfLoaded<&av_frame_free>(avutil, "av_frame_free", frame);
}

int av_frame_get_buffer(AVFrame* frame, int align)
{
    return forward<&av_frame_get_buffer>(avutil, "av_frame_get_buffer", AVERROR(ENOSYS), frame, align);
}

const char* av_get_pix_fmt_name(AVPixelFormat format)
{
    return forward<&av_get_pix_fmt_name>(avutil, "av_get_pix_fmt_name", nullptr, format);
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
    return forward<&av_packet_alloc>(avcodec, "av_packet_alloc", nullptr);
}

void av_packet_free(AVPacket** packet)
{
    forwardIfLoaded<&av_packet_free>(avcodec, "av_packet_free", packet);
}

int av_new_packet(AVPacket* packet, int size)
{
    return forward<&av_new_packet>(avcodec, "av_new_packet", AVERROR(ENOSYS), packet, size);
}

const AVCodec* avcodec_find_decoder(AVCodecID id)
{
    return forward<&avcodec_find_decoder>(avcodec, "avcodec_find_decoder", nullptr, id);
}

const AVCodec* avcodec_find_encoder(AVCodecID id)
{
    return forward<&avcodec_find_encoder>(avcodec, "avcodec_find_encoder", nullptr, id);
}

AVCodecContext* avcodec_alloc_context3(const AVCodec* codec)
{
    return forward<&avcodec_alloc_context3>(avcodec, "avcodec_alloc_context3", nullptr, codec);
}

void avcodec_free_context(AVCodecContext** context)
{
    forwardIfLoaded<&avcodec_free_context>(avcodec, "avcodec_free_context", context);
}

int avcodec_open2(AVCodecContext* context, const AVCodec* codec, AVDictionary** options)
{
    return forward<&avcodec_open2>(avcodec, "avcodec_open2", AVERROR(ENOSYS), context, codec, options);
}

int avcodec_send_packet(AVCodecContext* context, const AVPacket* packet)
{
    return forward<&avcodec_send_packet>(avcodec, "avcodec_send_packet", AVERROR(ENOSYS), context, packet);
}

int avcodec_receive_frame(AVCodecContext* context, AVFrame* frame)
{
    return forward<&avcodec_receive_frame>(avcodec, "avcodec_receive_frame", AVERROR(ENOSYS), context, frame);
}

int avcodec_send_frame(AVCodecContext* context, const AVFrame* frame)
{
    return forward<&avcodec_send_frame>(avcodec, "avcodec_send_frame", AVERROR(ENOSYS), context, frame);
}

int avcodec_receive_packet(AVCodecContext* context, AVPacket* packet)
{
    return forward<&avcodec_receive_packet>(avcodec, "avcodec_receive_packet", AVERROR(ENOSYS), context, packet);
}

const AVInputFormat* av_probe_input_format2(const AVProbeData* probe, int isOpened, int* score)
{
    return forward<&av_probe_input_format2>(avformat, "av_probe_input_format2", nullptr, probe, isOpened, score);
}

SwsContext* sws_getContext(int sourceWidth, int sourceHeight, AVPixelFormat source, int targetWidth,
                           int targetHeight, AVPixelFormat target, int flags, SwsFilter* sourceFilter,
                           SwsFilter* targetFilter, const double* parameters)
{
    return forward<&sws_getContext>(swscale, "sws_getContext", nullptr, sourceWidth, sourceHeight, source,
                                     targetWidth, targetHeight, target, flags, sourceFilter, targetFilter, parameters);
}

void sws_freeContext(SwsContext* context)
{
    forwardIfLoaded<&sws_freeContext>(swscale, "sws_freeContext", context);
}

const int* sws_getCoefficients(int colorspace)
{
    return forward<&sws_getCoefficients>(swscale, "sws_getCoefficients", nullptr, colorspace);
}

int sws_setColorspaceDetails(SwsContext* context, const int inverseTable[4], int sourceRange, const int table[4],
                             int targetRange, int brightness, int contrast, int saturation)
{
    return forward<&sws_setColorspaceDetails>(swscale, "sws_setColorspaceDetails", -1, context, inverseTable,
                                              sourceRange, table, targetRange, brightness, contrast, saturation);
}

int sws_scale(SwsContext* context, const uint8_t* const source[], const int sourceStride[], int sliceY,
              int sliceHeight, uint8_t* const target[], const int targetStride[])
{
    return forward<&sws_scale>(swscale, "sws_scale", AVERROR(ENOSYS), context, source, sourceStride, sliceY,
                               sliceHeight, target, targetStride);
}

} // extern "C"
