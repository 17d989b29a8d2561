#include "engine/DecodedStream.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <numeric>

#include "engine/lists/CueSheet.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace sonvale::engine {
namespace {

// Moves the start of a decoded frame `skip` samples on and keeps `keep` of them. The frame keeps
// its buffers (they are referenced through buf[], not through the data pointers).
void trimFrame(AVFrame* frame, int skip, int keep)
{
    const auto format = AVSampleFormat(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format);
    const int planes = planar ? channels : 1;
    const ptrdiff_t offset = ptrdiff_t(skip) * av_get_bytes_per_sample(format) * (planar ? 1 : channels);
    const bool shared = frame->extended_data == frame->data;
    for (int i = 0; i < planes; ++i) {
        frame->extended_data[i] += offset;
        if (!shared && i < AV_NUM_DATA_POINTERS)
            frame->data[i] += offset;
    }
    frame->nb_samples = keep;
}

// Silence is handed out in pieces of this many samples, however long the stretch it stands for.
constexpr int64_t kSilencePiece = 65536;
// A resampler's filter reaches this far back (at most); a track of an image is resampled after
// that much of the audio before it, as the image resampled whole would be.
constexpr int64_t kResamplerHistory = 2048;

// "0:10", "1:02:03": where in the result something lies.
std::string clockText(int64_t seconds)
{
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    return text;
}

// "0:10", "0:10 and 0:42", "0:10, 0:42 and 1:05", "0:10, 0:42, 1:05 and 4 other places".
std::string placesText(const std::vector<std::string>& places)
{
    constexpr size_t kNamed = 3;
    const size_t named = std::min(places.size(), kNamed);
    const bool others = places.size() > kNamed;
    std::string text = places.front();
    for (size_t i = 1; i < named; ++i)
        text += (i + 1 == named && !others ? " and " : ", ") + places[i];
    return others ? text + " and " + std::to_string(places.size() - kNamed) + " other places" : text;
}

} // namespace

Status DecodedStream::open(const std::string& path, const std::optional<SourceSpan>& span)
{
    frame_.reset(av_frame_alloc());
    if (!frame_)
        return Status::failure("out of memory");
    if (Status s = decoder_.open(path); !s)
        return s;
    // The tracks of an image before its cut are whole.
    if (decoder_.cutShort() && !span)
        return Status::failure("the file is truncated or damaged");
    info_ = decoder_.info();
    span_ = span;
    spanEnd_ = info_.lengthFrames;
    if (!span_)
        return Status::success();
    const int rate = std::max(1, info_.sampleRate);
    spanStart_ = lists::CueTrack::framesToSamples(span_->startFrame, rate);
    if (span_->endFrame)
        spanEnd_ = std::min(lists::CueTrack::framesToSamples(*span_->endFrame, rate),
                            spanEnd_.value_or(std::numeric_limits<int64_t>::max()));
    const double start = double(spanStart_) / rate;
    info_.durationSeconds = spanEnd_ ? double(*spanEnd_ - spanStart_) / rate : std::max(0.0, info_.durationSeconds - start);
    info_.durationIsExact = false; // checked against the span's ends instead
    // Later tracks of an image start decoding near their start rather than at the image's; the
    // margin covers seek points that fall short.
    seeked_ = spanStart_ > 2 * rate && decoder_.seekBefore(spanStart_ - 2 * rate);
    return Status::success();
}

void DecodedStream::startOutput(int sampleRate, int channels, uint64_t channelMask)
{
    resampler_.open(sampleRate, channels, channelMask);
    outRate_ = sampleRate;
    outChannels_ = channels;
    const int inRate = info_.sampleRate;
    if (spanStart_ > 0 && inRate > 0 && sampleRate != inRate) {
        // Whole steps, so that the history makes whole output samples and the span's first sample
        // stays the first handed out.
        historyStep_ = inRate / std::gcd(inRate, sampleRate);
        history_ = (kResamplerHistory + historyStep_ - 1) / historyStep_ * historyStep_;
    }
}

int64_t DecodedStream::keptFrom(int64_t first)
{
    if (!keptFrom_) {
        // A seek may land closer to the span than the history reaches.
        const int64_t available = std::min(history_, spanStart_ - std::min(spanStart_, first));
        const int64_t history = historyStep_ > 0 ? available / historyStep_ * historyStep_ : 0;
        keptFrom_ = spanStart_ - history;
        historyOutput_ = history / historyStep_ * (int64_t(outRate_) * historyStep_ / info_.sampleRate);
    }
    return *keptFrom_;
}

void DecodedStream::dropHistory(std::vector<double>& samples)
{
    const int64_t frames = std::min<int64_t>(historyOutput_, int64_t(samples.size()) / std::max(1, outChannels_));
    samples.erase(samples.begin(), samples.begin() + frames * outChannels_);
    historyOutput_ -= frames;
}

bool DecodedStream::cutToSpan(AVFrame* frame)
{
    const int64_t first = sourcePosition_;
    const int64_t count = frame->nb_samples;
    sourcePosition_ += count;
    if (first + count <= spanStart_ - history_)
        return false;
    const int64_t from = std::max(first, keptFrom(first));
    const int64_t to = spanEnd_ ? std::min(first + count, *spanEnd_) : first + count;
    if (to <= from)
        return false;
    if (to - from < count)
        trimFrame(frame, int(from - first), int(to - from));
    return true;
}

Status DecodedStream::read(std::vector<double>& samples, bool& end)
{
    end = false;
    samples.clear();
    while (!drained_) {
        if (!held_) {
            bool endOfStream = spanEnd_ && sourcePosition_ >= *spanEnd_;
            if (!endOfStream)
                if (Status s = decoder_.nextFrame(frame_.get(), endOfStream); !s)
                    return s;
            if (endOfStream) {
                drained_ = true;
                Status converted = resampler_.convert(nullptr, samples);
                dropHistory(samples);
                return converted;
            }
            if (seeked_) {
                // Where the seek landed: a frame past the span's start would lose samples.
                const auto start = decoder_.frameStart(frame_.get());
                if (!start || *start > spanStart_) {
                    av_frame_unref(frame_.get());
                    return Status::failure("the image cannot be split at this track's start");
                }
                sourcePosition_ = *start;
                stampOrigin_ = 0;
                seeked_ = false;
            }
            missing_ = missingBefore(frame_.get());
            held_ = true;
        }
        // What is missing goes out as silence first, so the rest keeps its time.
        AVFrame* next = frame_.get();
        if (missing_ > 0) {
            next = silenceLike(frame_.get(), missing_);
            if (!next)
                return Status::failure("out of memory");
            missing_ -= next->nb_samples;
        } else {
            held_ = false;
        }
        const bool wanted = cutToSpan(next);
        Status converted = wanted ? resampler_.convert(next, samples) : Status::success();
        dropHistory(samples);
        if (!held_)
            av_frame_unref(frame_.get());
        if (!converted || !samples.empty())
            return converted;
    }
    end = true;
    return Status::success();
}

int64_t DecodedStream::missingBefore(const AVFrame* frame)
{
    const std::optional<int64_t> start = decoder_.stampsCountSamples() ? decoder_.frameStart(frame) : std::nullopt;
    if (!start)
        return 0;
    if (!stampOrigin_) {
        stampOrigin_ = *start - sourcePosition_;
        return 0;
    }
    const int64_t at = *start - *stampOrigin_;
    const int64_t missing = at - sourcePosition_;
    const int rate = std::max(1, info_.sampleRate);
    const int64_t slack = decoder_.stampSlack();
    if (missing <= slack || !decoder_.stampJumpIsLoss())
        return 0;
    // A stamp of the file's beyond its stated length is damaged itself, not the audio before it. A
    // raw stream states no length (FFmpeg guesses one from its first bit rate), and its stamps are
    // counted from intact frames.
    const double stated = decoder_.info().durationSeconds;
    if (decoder_.stampsAreTheFiles() && (stated <= 0 || at > int64_t(stated * rate) + slack))
        return 0;
    damage_.push_back({sourcePosition_, missing});
    return missing;
}

AVFrame* DecodedStream::silenceLike(const AVFrame* frame, int64_t samples)
{
    if (!silence_)
        silence_.reset(av_frame_alloc());
    if (!silence_)
        return nullptr;
    av_frame_unref(silence_.get());
    silence_->format = frame->format;
    silence_->sample_rate = frame->sample_rate;
    silence_->nb_samples = int(std::min(samples, kSilencePiece));
    if (av_channel_layout_copy(&silence_->ch_layout, &frame->ch_layout) < 0
        || av_frame_get_buffer(silence_.get(), 0) < 0)
        return nullptr;
    av_samples_set_silence(silence_->extended_data, 0, silence_->nb_samples, silence_->ch_layout.nb_channels,
                           AVSampleFormat(silence_->format));
    return silence_.get();
}

double DecodedStream::fraction() const
{
    if (info_.durationSeconds <= 0)
        return 0;
    const double rate = std::max(1, info_.sampleRate);
    const double done = span_ ? double(std::max<int64_t>(0, sourcePosition_ - spanStart_)) / rate
                              : decoder_.positionSeconds();
    return std::clamp(done / info_.durationSeconds, 0.0, 1.0);
}

// A source that decodes to nothing, that its cut ends, or that ends inside a packet of its audio is
// damaged: reporting success for it would hand the user a silently shortened file. A length the file
// states alone shows no cut: whole files decode to more or fewer samples than their containers
// state. A track must lie within its image, or the sheet does not belong to it.
Status DecodedStream::checkComplete(int64_t framesHandedOut) const
{
    if (span_ && (sourcePosition_ <= spanStart_ || (spanEnd_ && sourcePosition_ < *spanEnd_)))
        return Status::failure(decoder_.cutShort()
                                   ? "the file is truncated or damaged"
                                   : "the CUE sheet does not match its image: the track lies beyond the image's end");
    // The last track of a cut image would end at the cut.
    if (decoder_.cutShort() && span_ && !span_->endFrame)
        return Status::failure("the file is truncated or damaged");
    if (framesHandedOut == 0)
        return Status::failure("no audio could be decoded");
    if (decoder_.endedEarly(sourcePosition_))
        return Status::failure("the file is truncated or damaged");
    return Status::success();
}

std::string DecodedStream::damageNote() const
{
    const int rate = std::max(1, info_.sampleRate);
    int64_t samples = 0;
    std::vector<std::string> places;
    for (const Damage& damage : damage_) {
        const int64_t from = std::max(damage.start, spanStart_);
        const int64_t to = std::min(damage.start + damage.length, spanEnd_.value_or(std::numeric_limits<int64_t>::max()));
        if (to <= from)
            continue;
        samples += to - from;
        places.push_back(clockText((from - spanStart_) / rate));
    }
    if (places.empty())
        return {};
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", double(samples) / rate);
    return seconds + std::string(" of damaged audio replaced by silence at ") + placesText(places);
}

} // namespace sonvale::engine
