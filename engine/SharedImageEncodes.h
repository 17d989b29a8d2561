#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/BatchSettings.h"
#include "engine/SharedImageEncode.h"

class TQKitConversionListItem;

namespace sonvale::engine {

// Which tracks of a batch are cut from one encode of their image: two or more tracks of one image,
// converted to AAC at an average bit rate at the image's own rate, each a plain cut (no effect that
// changes a track's audio). Planned once, as the batch starts; whether an image is encoded once is
// decided as its first track is taken. Thread-safe.
class SharedImageEncodes final {
public:
    void plan(const std::vector<TQKitConversionListItem*>& items, const BatchSettings& settings);
    // The encode `item` is cut from; null when it is converted on its own.
    std::shared_ptr<SharedImageEncode> forItem(const TQKitConversionListItem& item);
    // Whether `item` is better taken later: it would wait for the encode another track of its image
    // runs, while a worker could run another item. The first track of an image asks
    // `encodeOnce(image)` whether the image is encoded once at all: where it is not, its tracks are
    // converted each on its own.
    bool holdsBack(const TQKitConversionListItem& item, const std::function<bool(const std::string&)>& encodeOnce);
    // The batch is over: the encodes (and their files) go once no track holds them.
    void clear();

    // Whether tracks converted with these settings may share an encode.
    static bool suits(const BatchSettings& settings);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<SharedImageEncode>> byImage_;
};

} // namespace sonvale::engine
