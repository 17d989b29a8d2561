/*
 * Puts a left-out file's reason into words: words() gives one row's sentence, adding the errno
 * text for an unreadable file, and summary() counts a batch's files by reason and names each count
 * with nounsOf's singular or plural noun.
 */
#include "engine/LeftOutFile.h"

#include <map>

#include "platform/system/ErrnoWords.h"

namespace sonvale::engine {
namespace {

using Why = LeftOutFile::Why;

// How the summary counts each reason: one, many.
std::pair<const char*, const char*> nounsOf(Why why)
{
    switch (why) {
    case Why::Picture:
        return {"picture", "pictures"};
    case Why::Text:
        return {"text or document", "texts or documents"};
    case Why::ListNotFollowed:
        return {"CUE sheet or playlist not followed", "CUE sheets or playlists not followed"};
    case Why::Unreadable:
        return {"file that cannot be read", "files that cannot be read"};
    case Why::NotMedia:
        break;
    }
    // Reached for NotMedia and for any value the cases do not name.
    return {"file of no audio or video", "files of no audio or video"};
}

} // namespace

std::string LeftOutFile::words() const
{
    switch (why) {
    case Why::Picture:
        return "Left out: a picture, not audio";
    case Why::Text:
        return "Left out: a text or document, not audio";
    case Why::ListNotFollowed:
        return "Left out: a CUE sheet or playlist, not followed with the Source Files settings";
    case Why::Unreadable:
        return "Left out: the file cannot be read (" + errnoInWords(error) + ")";
    case Why::NotMedia:
        break;
    }
    return "Left out: neither its name nor its content shows audio or video";
}

std::string LeftOutFile::summary(const std::vector<LeftOutFile>& files)
{
    if (files.empty())
        return {};
    // The map orders reasons by their enum order, not by count: files of Picture, Picture, Text
    // give "Left out 3 files of the source folders: 2 pictures, 1 text or document".
    std::map<Why, size_t> counts;
    for (const LeftOutFile& file : files)
        ++counts[file.why];
    std::string text = "Left out " + std::to_string(files.size()) + (files.size() == 1 ? " file" : " files")
                       + " of the source folders:";
    // A space before the first count, a comma before each later one.
    const char* separator = " ";
    for (const auto& [why, count] : counts) {
        const auto [one, many] = nounsOf(why);
        text += separator + std::to_string(count) + ' ' + (count == 1 ? one : many);
        separator = ", ";
    }
    return text;
}

} // namespace sonvale::engine
