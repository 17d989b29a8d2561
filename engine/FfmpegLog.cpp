/*
 * Sets FFmpeg's log level to quiet exactly once per process, through a once flag.
 */
#include "engine/FfmpegLog.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace sonvale::engine {

void silenceFfmpegLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace sonvale::engine
