#pragma once

#include <mutex>

namespace sonvale::engine {

// TagLib fills some of its tables of field names the first time it needs them, unguarded (those
// of MP4 and ASF tags, and ID3v2's roles of involved people). Two threads filling one at once
// corrupt it: a crash, a hang, or fields missing from every file tagged after in the process. So
// the process reads and writes tags one file at a time, holding this lock.
[[nodiscard]] std::unique_lock<std::mutex> lockTagLib();

} // namespace sonvale::engine
