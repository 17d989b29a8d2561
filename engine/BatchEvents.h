#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sonvale::engine {

enum class BatchState : int32_t { NotStarted = 0, Waiting = 1, Converting = 2, Stopping = 3, Finished = 4 };

// Kinds of source a batch was given.
namespace batch_sources {
inline constexpr uint32_t kSingleFile = 0x1;
inline constexpr uint32_t kHasFolder = 0x100;
inline constexpr uint32_t kHasRemote = 0x200;
inline constexpr uint32_t kResultsBesideSources = 0x800;
} // namespace batch_sources

// A tag list of one file: (name, value) pairs in order.
using BatchTagList = std::vector<std::pair<std::string, std::string>>;

// What a batch tells whoever shows it. Called on the thread that does the work: the one adding
// sources, or a converter worker.
class BatchEvents {
public:
    virtual ~BatchEvents() = default;
    // Whether a file of a source folder is to be converted (its name only); asked as it is found.
    virtual bool acceptsFile(const std::string& name) = 0;
    virtual void progressChanged(double fraction) = 0;
    virtual void stateChanged(BatchState state) = 0;
    // The items to come, running or done changed: whatever counts them is to be drawn again.
    virtual void countsChanged() = 0;
    // Source folders are being searched; `searching` false when that is done.
    virtual void searchingFolders(bool searching) = 0;
    // The sizes of the sources found are being added up.
    virtual void measuringSources() = 0;
    virtual void connecting(const std::string& host) = 0;
    virtual void downloaded(double bytes) = 0;
    // A batch of one source is named after it: its path (or address) and, for a file, its name.
    virtual void titled(const std::string& source, const std::string& name, bool remote) = 0;
    // The tags of one file before they are written: first what they default to, then what
    // replaces them. `tags` starts with "_PATH_LOCAL" and "_PATH_TEMP"; a list that comes back
    // without "_PATH_LOCAL" was replaced.
    virtual void tagsOfFile(bool replacements, BatchTagList& tags) = 0;
    // Every worker of the converter is taken: the batch waits its turn.
    virtual void waitingForWorker() = 0;
    // Items were added while the batch converts (the media of a web page).
    virtual void itemsAdded() = 0;
};

} // namespace sonvale::engine
