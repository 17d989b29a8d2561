#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EncoderPlan.h"
#include "engine/FileIdentity.h"
#include "engine/GaplessInfo.h"
#include "platform/system/Status.h"

namespace sonvale::engine {

// Writes one result file from interleaved 64-bit float samples at the plan's rate and channels.
// Owned by one pipeline run; not thread-safe.
class AudioEncoder {
public:
    virtual ~AudioEncoder() = default;

    virtual Status open(const std::string& path) = 0;
    virtual Status write(const double* samples, int frames) = 0;

    // A coder whose frames overlap (AAC) codes the first and last samples of a result as well as
    // the rest only when it hears the audio around them: it codes that audio too but stores no more
    // of it than its usual priming and padding, which the result says players leave out. How many
    // frames it wants on each side; 0 for coders that need none.
    struct EdgeFrames {
        int before = 0;
        int after = 0;
        bool any() const { return before > 0 || after > 0; }
    };
    virtual EdgeFrames edgeFrames() const { return {}; }
    // The audio just before the result's first sample: once, before the first write().
    virtual Status writeLeadIn(const double* /*samples*/, int /*frames*/) { return Status::success(); }
    // The audio just after its last sample: once, after the last write().
    virtual Status writeLeadOut(const double* /*samples*/, int /*frames*/) { return Status::success(); }

    // The samples are at the loudness the result must decode at: a coder that would scale them down
    // codes them at their level. Before the first write().
    virtual void holdLevel() {}

    // Flushes the encoder and completes the file (trailer, header fix-ups).
    virtual Status finish() = 0;
    // What the encoder had to do to the audio that the user should know of, after finish().
    virtual std::vector<std::string> notes() const { return {}; }
    // Where the source's samples lie in the coded stream, for coders that add some (AAC).
    virtual std::optional<GaplessInfo> gapless() const { return std::nullopt; }

    // The file open() created or truncated, to be found again under its name before tags are added.
    const std::optional<FileIdentity>& resultFile() const { return resultFile_; }

    // The encoder that writes files of this plan.
    static std::unique_ptr<AudioEncoder> forPlan(const EncoderPlan& plan);

protected:
    std::optional<FileIdentity> resultFile_;
};

} // namespace sonvale::engine
