#include "engine/ItemTags.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "engine/TagListNames.h"
#include "engine/TagReader.h"
#include "platform/tqkit/TQKitPathTags.h"

namespace sonvale::engine {
namespace {

void replaceField(TagSet& tags, const std::string& name, const std::string& value)
{
    std::erase_if(tags.fields, [&](const auto& field) { return field.first == name; });
    tags.fields.emplace_back(name, value);
}

void addMissing(TagSet& tags, const std::string& name, const std::string& value)
{
    if (!value.empty() && tags.value(name).empty())
        replaceField(tags, name, value);
}

// What the file and folder names give.
TagSet pathTags(const PathTagsSource& source)
{
    TagSet found;
    if (source.path.empty())
        return found;
    for (const auto& [name, value] : TQKitPathTagsRead(source.path, source.baseFolder, {}))
        if (const std::string property = TagListNames::propertyFor(name); !property.empty())
            addMissing(found, property, value);
    return found;
}

// Fields of a disc image's own tags that belong to one recording (the image tagged as a whole):
// they would be wrong for each of its tracks, which take theirs from the CUE sheet.
constexpr const char* kRecordingFields[] = {"TITLE", "LYRICS", "ISRC", "MUSICBRAINZ_TRACKID",
                                            "MUSICBRAINZ_RELEASETRACKID", "ACOUSTID_ID"};

// The application's answer or the source's own tags, with a CUE track's fields over them. An
// answer without a picture (a music library's entry) keeps the file's own cover.
TagSet sourceTags(const ItemJob& job)
{
    TagSet tags = job.replacementTags ? *job.replacementTags : TagReader::read(job.sourcePath);
    if (job.replacementTags && tags.artwork.empty())
        tags.artwork = TagReader::read(job.sourcePath).artwork;
    if (job.span)
        std::erase_if(tags.fields, [](const auto& field) {
            return std::ranges::find(kRecordingFields, field.first) != std::end(kRecordingFields);
        });
    for (const auto& [name, value] : job.trackTags.fields)
        replaceField(tags, name, value);
    return tags;
}

TagSet withNames(TagSet tags, const ItemJob& job)
{
    ItemTags::fillMissing(tags, pathTags(job.tagsFromPath));
    return tags;
}

} // namespace

TagSet ItemTags::known(const ItemJob& job)
{
    if (job.stripTags)
        return {};
    return withNames(transferred(job) ? sourceTags(job) : TagSet{}, job);
}

TagSet ItemTags::searchKeys(const ItemJob& job)
{
    return withNames(sourceTags(job), job);
}

TagSet ItemTags::naming(const ItemJob& job)
{
    TagSet tags = searchKeys(job);
    fillMissing(tags, job.lookedUpTags);
    return tags;
}

bool ItemTags::transferred(const ItemJob& job)
{
    return job.transferTags || job.replacementTags;
}

void ItemTags::fillMissing(TagSet& tags, const TagSet& more)
{
    for (const auto& [name, value] : more.fields)
        addMissing(tags, name, value);
    if (tags.artwork.empty())
        tags.artwork = more.artwork;
}

} // namespace sonvale::engine
