#pragma once

#include "engine/EncoderPlan.h"
#include "engine/OutputSettings.h"
#include "engine/SourceInfo.h"
#include "platform/system/Status.h"

namespace sonvale::engine {

// Turns a format's options and the source's properties into an encoder setup. Pure: no I/O, so
// every option rule is tested on its own.
class EncoderPlanner final {
public:
    static Status plan(const OutputSettings& settings, const SourceInfo& source, EncoderPlan& plan);

    // Fails when `frames` frames at the plan's rate code to more audio data than the plan's
    // container can hold.
    static Status checkSize(const EncoderPlan& plan, int64_t frames);
};

} // namespace sonvale::engine
