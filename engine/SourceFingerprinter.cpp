/*
 * Decodes a source, or one span of it, to mono 16-bit samples at 11025 Hz and feeds them to
 * Chromaprint until two minutes' worth or the stream's end. The context is freed by ContextFree on
 * every return. The duration comes from the stream's info, or from the samples fed when that is
 * unknown.
 */
#include "engine/SourceFingerprinter.h"

#include <algorithm>
#include <chromaprint.h>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/DecodedStream.h"

namespace sonvale::engine {
namespace {

// Chromaprint resamples to its own rate; handing it mono at that rate saves it the work.
constexpr int kRate = 11025;

struct ContextFree {
    void operator()(ChromaprintContext* context) const { chromaprint_free(context); }
};

} // namespace

Status SourceFingerprinter::run(const std::string& path, const std::optional<SourceSpan>& span,
                                const std::atomic<bool>* stop, Result& result)
{
    DecodedStream stream(stop);
    if (Status s = stream.open(path, span); !s)
        return s;
    stream.startOutput(kRate, 1, 0);
    std::unique_ptr<ChromaprintContext, ContextFree> context(chromaprint_new(CHROMAPRINT_ALGORITHM_DEFAULT));
    if (!context || !chromaprint_start(context.get(), kRate, 1))
        return Status::failure("cannot start the fingerprint");

    std::vector<double> block;
    std::vector<int16_t> pcm;
    int64_t fed = 0;
    // Stops at the end or once 120 × 11025 = 1,323,000 samples are fed; checked before each read,
    // so the last block may run past.
    for (bool end = false; !end && fed < int64_t(kSeconds) * kRate;) {
        if (Status s = stream.read(block, end); !s)
            return s;
        pcm.resize(block.size());
        // Clamped first so full-scale overshoot does not wrap; 0.5 becomes lround(16383.5) =
        // 16384.
        std::transform(block.begin(), block.end(), pcm.begin(),
                       [](double v) { return int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767)); });
        // An empty block is not fed.
        if (!pcm.empty() && !chromaprint_feed(context.get(), pcm.data(), int(pcm.size())))
            return Status::failure("cannot compute the fingerprint");
        fed += int64_t(pcm.size());
    }
    char* print = nullptr;
    if (!chromaprint_finish(context.get()) || !chromaprint_get_fingerprint(context.get(), &print) || !print)
        return Status::failure("cannot compute the fingerprint");
    // Copied into the result before Chromaprint's buffer is freed.
    result.compressed = print;
    chromaprint_dealloc(print);
    const double seconds = stream.info().durationSeconds > 0 ? stream.info().durationSeconds : double(fed) / kRate;
    result.durationSeconds = int(std::lround(seconds));
    return Status::success();
}

} // namespace sonvale::engine
