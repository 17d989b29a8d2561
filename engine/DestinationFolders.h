#pragma once

#include <filesystem>

#include "platform/system/FileDescriptor.h"
#include "platform/system/Status.h"

namespace sonvale::engine {

// Makes the folders a result goes to inside the folder the user chose (the destination, or the
// source's own folder), never through a link. A link planted in the destination in place of one of
// its folders would send results anywhere the link points; each folder below the chosen one is
// therefore created or opened by its name without following a link, and one that is a link (or a
// file) fails the item in words. The chosen folder itself may be a link: the user chose it.
class DestinationFolders final {
public:
    // Makes `root` and the folders from it down to `folder`, which is `root` or inside it.
    // `opened`, when given, receives `folder` open as it was checked, to write into it by name.
    static Status make(const std::filesystem::path& root, const std::filesystem::path& folder,
                       FileDescriptor* opened = nullptr);
};

} // namespace sonvale::engine
