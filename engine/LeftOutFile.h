#pragma once

#include <string>
#include <vector>

namespace sonvale::engine {

// A file of a source folder that the batch neither converts, copies nor follows, and why: the
// batch names each one, so that the user sees what of the folder did not become a result.
struct LeftOutFile {
    enum class Why {
        Picture,
        Text,            // a text or a document
        NotMedia,        // neither its extension nor its content shows audio or video
        ListNotFollowed, // a CUE sheet or playlist the batch's settings do not follow
        Unreadable,
    };

    std::string path;
    std::string root; // the folder the user gave
    Why why = Why::NotMedia;
    int error = 0; // errno, for Why::Unreadable

    // What a row of the progress window says: "Left out: a picture, not audio".
    std::string words() const;
    // One line for all of a batch's: "Left out 3 files of the source folders: 2 pictures, 1 text";
    // empty for none.
    static std::string summary(const std::vector<LeftOutFile>& files);
};

} // namespace sonvale::engine
