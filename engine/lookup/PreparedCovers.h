#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>

namespace sonvale::engine::lookup {

// The covers the web tag services give a converter's items, each decoded once per address and
// size: the picture an address holds is brought to the largest-side limit the batch asks (a JPEG
// asked smaller is decoded at a fraction of its size) and kept for the album's other tracks, so that
// sixteen tracks cost one decode and carry a cover of the asked size. Covers are prepared one at
// a time, so the app holds at most one decoded picture for them (at most the decoder's 67.1
// megapixels); the covers kept weigh at most kMaxKeptBytes, and go when the web cache is cleared.
// Thread-safe.
class PreparedCovers final {
public:
    static constexpr size_t kMaxKeptBytes = 64 << 20;

    // The cover at `address` for the limit `maxSize` (0: none): JPEG or PNG bytes, empty when what
    // `fetch` gives does not decode within bounds. `fetch` is called only when the cover is not
    // kept; when it gives nothing, or `stop` is set meanwhile, nothing is kept.
    std::string cover(const std::string& address, int maxSize, const std::function<std::string()>& fetch,
                      const std::atomic<bool>& stop);

private:
    struct Kept {
        std::string address;
        int maxSize = 0;
        std::string cover; // empty: it does not decode
    };

    const Kept* find(const std::string& address, int maxSize);
    void keep(Kept kept);

    std::timed_mutex preparing_;
    std::list<Kept> kept_; // the most recently used first
    size_t keptBytes_ = 0;
    unsigned clearsSeen_ = 0; // WebCache::clearCount() when kept_ was last looked at
};

} // namespace sonvale::engine::lookup
