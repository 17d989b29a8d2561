/*
 * Gives each channel of a format its loudness weight by the speaker it feeds, after
 * labelStreamLayout names the channels, and turns a weight into the factor by which
 * IntegratedLoudnessMeter multiplies that channel's energy. The vector holds one weight per
 * channel, in channel order.
 */
#include "engine/effects/LoudnessChannels.h"

#include "engine/effects/StreamLayout.h"

namespace sonvale::effects {

namespace {

LoudnessChannels::Weight weightOf(AVChannel speaker, bool hasSides)
{
    using Weight = LoudnessChannels::Weight;
    switch (speaker) {
    case AV_CHAN_LOW_FREQUENCY:
    case AV_CHAN_LOW_FREQUENCY_2:
        return Weight::None;
    case AV_CHAN_SIDE_LEFT:
    case AV_CHAN_SIDE_RIGHT:
    case AV_CHAN_WIDE_LEFT:
    case AV_CHAN_WIDE_RIGHT:
    case AV_CHAN_SURROUND_DIRECT_LEFT:
    case AV_CHAN_SURROUND_DIRECT_RIGHT:
        return Weight::Surround;
    case AV_CHAN_BACK_LEFT:
    case AV_CHAN_BACK_RIGHT:
        // The surrounds of 5.1 and quadraphonic, unless sides stand beside the listener before them.
        return hasSides ? Weight::Plain : Weight::Surround;
    default:
        return Weight::Plain;
    }
}

} // namespace

std::vector<LoudnessChannels::Weight> LoudnessChannels::of(const FloatAudioFormat& format)
{
    // Mono skips the layout and gets the single DualMono weight.
    if (format.channels == 1)
        return {Weight::DualMono};
    AVChannelLayout layout{};
    labelStreamLayout(layout, format.channels, format.channelMask);
    // Either side speaker counts, so a layout with only one side still weighs its back pair as
    // Plain.
    const bool hasSides = av_channel_layout_index_from_channel(&layout, AV_CHAN_SIDE_LEFT) >= 0
                          || av_channel_layout_index_from_channel(&layout, AV_CHAN_SIDE_RIGHT) >= 0;
    std::vector<Weight> weights;
    for (int channel = 0; channel < format.channels; ++channel)
        weights.push_back(weightOf(av_channel_layout_channel_from_index(&layout, unsigned(channel)), hasSides));
    // Releases whatever labelling put into the layout once every channel is weighed.
    av_channel_layout_uninit(&layout);
    return weights;
}

double LoudnessChannels::energyFactor(Weight weight)
{
    switch (weight) {
    case Weight::None: return 0.0;
    case Weight::Plain: return 1.0;
    // An energy factor: 1.41 is +1.5 dB.
    case Weight::Surround: return 1.41; // +1.5 dB, as BS.1770 rounds it
    case Weight::DualMono: return 2.0;
    }
    // Reached only for a value outside the enum, which then counts as Plain.
    return 1.0;
}

} // namespace sonvale::effects
