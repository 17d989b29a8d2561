/*
 * Picks the encoder for a plan: a LameEncoder for the Lame kind, and an FfmpegEncoder for every
 * other kind.
 */
#include "engine/AudioEncoder.h"

#include "engine/FfmpegEncoder.h"
#include "engine/LameEncoder.h"

namespace sonvale::engine {

std::unique_ptr<AudioEncoder> AudioEncoder::forPlan(const EncoderPlan& plan)
{
    if (plan.kind == EncoderPlan::Kind::Lame)
        return std::make_unique<LameEncoder>(plan);
    return std::make_unique<FfmpegEncoder>(plan);
}

} // namespace sonvale::engine
