/*
 * Builds the channel layouts and the mixing matrix used when audio changes speaker layout.
 * sourceLayout picks a layout for a source's channel count and mask. keepsChannelsInOrder and
 * mixerPlacesAll decide whether channels can pass straight through or be left to FFmpeg's mixer.
 * setMix maps each input channel to a floor speaker, asks swr_build_matrix2 for the unscaled mix
 * of those speakers, copies each speaker's gains to every channel mapped to it, and scales the
 * result so that no output row sums past 1. No state is kept between calls.
 */
#include "engine/SpeakerMix.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "engine/FfmpegHandles.h"

namespace sonvale::engine {
namespace {

// The speakers FFmpeg's mixer knows how to place.
constexpr uint64_t kFloorSpeakers = AV_CH_FRONT_LEFT | AV_CH_FRONT_RIGHT | AV_CH_FRONT_CENTER | AV_CH_LOW_FREQUENCY
                                    | AV_CH_BACK_LEFT | AV_CH_BACK_RIGHT | AV_CH_FRONT_LEFT_OF_CENTER
                                    | AV_CH_FRONT_RIGHT_OF_CENTER | AV_CH_BACK_CENTER | AV_CH_SIDE_LEFT
                                    | AV_CH_SIDE_RIGHT;

// The floor speaker a channel is mixed as.
AVChannel floorSpeaker(AVChannel channel)
{
    // The eleven channels from front left to side right are exactly the bits of kFloorSpeakers, so
    // each maps to itself.
    if (channel >= AV_CHAN_FRONT_LEFT && channel <= AV_CHAN_SIDE_RIGHT)
        return channel;
    // Heights, wides, bottoms and stereo-downmix channels fold onto the floor speaker on the same
    // side; for example, a top side left plays as the side left.
    switch (channel) {
    case AV_CHAN_TOP_FRONT_LEFT:
    case AV_CHAN_WIDE_LEFT:
    case AV_CHAN_BOTTOM_FRONT_LEFT:
    case AV_CHAN_STEREO_LEFT: return AV_CHAN_FRONT_LEFT;
    case AV_CHAN_TOP_FRONT_RIGHT:
    case AV_CHAN_WIDE_RIGHT:
    case AV_CHAN_BOTTOM_FRONT_RIGHT:
    case AV_CHAN_STEREO_RIGHT: return AV_CHAN_FRONT_RIGHT;
    case AV_CHAN_TOP_BACK_LEFT: return AV_CHAN_BACK_LEFT;
    case AV_CHAN_TOP_BACK_RIGHT: return AV_CHAN_BACK_RIGHT;
    case AV_CHAN_TOP_BACK_CENTER: return AV_CHAN_BACK_CENTER;
    case AV_CHAN_TOP_SIDE_LEFT:
    case AV_CHAN_SURROUND_DIRECT_LEFT: return AV_CHAN_SIDE_LEFT;
    case AV_CHAN_TOP_SIDE_RIGHT:
    case AV_CHAN_SURROUND_DIRECT_RIGHT: return AV_CHAN_SIDE_RIGHT;
    case AV_CHAN_LOW_FREQUENCY_2: return AV_CHAN_LOW_FREQUENCY;
    default: return AV_CHAN_FRONT_CENTER; // the top centres, and channels no one named
    }
}

// Channel numbers index mask bits: front left is bit 0, so bit(AV_CHAN_SIDE_RIGHT) is 1 << 10.
// Only floor speakers reach this function, so the shift stays below 64.
uint64_t bit(AVChannel channel) { return 1ULL << channel; }

// A mask FFmpeg's mixer accepts: every pair whole, and a speaker in front.
uint64_t saneMask(uint64_t mask)
{
    // Completes any half-filled pair. For example, a mask of only back left (0x10) gains back
    // right (0x20), and the step below then adds front centre, giving 0x34.
    for (const uint64_t pair : {AV_CH_FRONT_LEFT | AV_CH_FRONT_RIGHT, AV_CH_BACK_LEFT | AV_CH_BACK_RIGHT,
                                AV_CH_SIDE_LEFT | AV_CH_SIDE_RIGHT,
                                AV_CH_FRONT_LEFT_OF_CENTER | AV_CH_FRONT_RIGHT_OF_CENTER})
        if (mask & pair)
            mask |= pair;
    // Front right alone needs no test here, because the pair step has already added front left
    // whenever front right was set.
    if (!(mask & (AV_CH_FRONT_LEFT | AV_CH_FRONT_CENTER)))
        mask |= AV_CH_FRONT_CENTER;
    return mask;
}

} // namespace

// The layout is uninitialised first, so one the caller reuses keeps no old channel map. A mask is
// used only when it names exactly `channels` speakers; for example, mask 0x3 with 6 channels falls
// through to FFmpeg's six-channel default.
void SpeakerMix::sourceLayout(AVChannelLayout& layout, int channels, uint64_t mask)
{
    av_channel_layout_uninit(&layout);
    if (mask && av_channel_layout_from_mask(&layout, mask) == 0 && layout.nb_channels == channels)
        return;
    // FFmpeg's defaults of more than eight channels (16, 24) follow no file's order; other counts
    // beyond eight have none.
    constexpr int kWidestUsualLayout = 8;
    // For example, 10 channels become mask 0x3FF, the first ten speaker bits in order. Counts of
    // 64 or more, and of eight or fewer, take av_channel_layout_default.
    if (channels > kWidestUsualLayout && channels < 64)
        av_channel_layout_from_mask(&layout, (1ULL << channels) - 1);
    else
        av_channel_layout_default(&layout, channels);
}

bool SpeakerMix::keepsChannelsInOrder(const AVChannelLayout& from, const AVChannelLayout& to)
{
    if (from.nb_channels != to.nb_channels)
        return false;
    for (int i = 0; i < from.nb_channels; ++i)
        if ((av_channel_layout_channel_from_index(&from, unsigned(i)) == AV_CHAN_LOW_FREQUENCY)
            != (av_channel_layout_channel_from_index(&to, unsigned(i)) == AV_CHAN_LOW_FREQUENCY))
            return false;
    return true;
}

// The mask is read only once the order is native, thanks to the short-circuit. The mask must then
// have no bit outside the floor speakers and be one saneMask leaves unchanged: no half pair, and a
// front left or centre.
bool SpeakerMix::mixerPlacesAll(const AVChannelLayout& layout)
{
    return layout.order == AV_CHANNEL_ORDER_NATIVE && (layout.u.mask & ~kFloorSpeakers) == 0
           && saneMask(layout.u.mask) == layout.u.mask;
}

Status SpeakerMix::setMix(SwrContext* swr, const AVChannelLayout& in, const AVChannelLayout& out)
{
    // Each input channel's floor speaker, and the mix of those speakers as FFmpeg's mixer makes it,
    // unscaled.
    std::vector<AVChannel> speakers(size_t(in.nb_channels));
    uint64_t floorMask = 0;
    // Several input channels may share one floor speaker, so `floor` can be narrower than `in`.
    // For example, a top front left and a front left both use the front-left column.
    for (int i = 0; i < in.nb_channels; ++i) {
        speakers[size_t(i)] = floorSpeaker(av_channel_layout_channel_from_index(&in, unsigned(i)));
        floorMask |= bit(speakers[size_t(i)]);
    }
    AVChannelLayout floor{};
    av_channel_layout_from_mask(&floor, saneMask(floorMask));
    std::vector<double> floorMatrix(size_t(floor.nb_channels) * size_t(out.nb_channels));
    // Passes centre and surround levels of 1/√2, an LFE level of 0, and a maximum of INT_MAX so
    // FFmpeg does no normalising of its own. The stride is the floor channel count, so output row
    // o starts at o × floor.nb_channels.
    int rc = swr_build_matrix2(&floor, &out, M_SQRT1_2, M_SQRT1_2, 0, INT_MAX, 1.0, floorMatrix.data(),
                               floor.nb_channels, AV_MATRIX_ENCODING_NONE, nullptr);
    if (rc < 0)
        return Status::failure("cannot mix the audio (" + ffmpegErrorText(rc) + ")");
    // Every input channel takes its speaker's gains; the largest sum of gains is then brought to 1.
    const auto columns = size_t(in.nb_channels);
    std::vector<double> matrix(size_t(out.nb_channels) * columns);
    double largestSum = 0;
    for (size_t o = 0; o < size_t(out.nb_channels); ++o) {
        double sum = 0;
        for (size_t i = 0; i < columns; ++i) {
            // Every speaker in floorMask is in `floor` (saneMask only adds bits), so the column is
            // always found.
            const int column = av_channel_layout_index_from_channel(&floor, speakers[i]);
            const double gain = floorMatrix[o * size_t(floor.nb_channels) + size_t(column)];
            matrix[o * columns + i] = gain;
            sum += std::fabs(gain);
        }
        largestSum = std::max(largestSum, sum);
    }
    // Only scales down. For example, two inputs both folded to the front left at gain 1 give a row
    // sum of 2, and every gain in the matrix is halved. A mix whose rows stay at or below 1 keeps
    // FFmpeg's levels.
    if (largestSum > 1)
        for (double& gain : matrix)
            gain /= largestSum;
    // The stride is the input count, matching how `matrix` was filled; swr_set_matrix must come
    // before swr_init.
    if ((rc = swr_set_matrix(swr, matrix.data(), int(columns))) < 0)
        return Status::failure("cannot mix the audio (" + ffmpegErrorText(rc) + ")");
    return Status::success();
}

} // namespace sonvale::engine
