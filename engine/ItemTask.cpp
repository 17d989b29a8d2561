#include "engine/ItemTask.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/Batch.h"
#include "engine/DestinationFolders.h"
#include "engine/ItemTags.h"
#include "engine/OutputSettings.h"
#include "engine/PartialFile.h"
#include "engine/ResultCommitter.h"
#include "engine/SourceFileCheck.h"
#include "engine/TagListNames.h"
#include "engine/TagReader.h"
#include "platform/tqkit/TQKitDateYear.h"

namespace sonvale::engine {
namespace {

namespace fs = std::filesystem;
using Item = TQKitConversionListItem;

Artwork readArtworkFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Artwork art;
    art.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    art.mimeType = art.data.size() > 4 && art.data[0] == '\x89' && art.data[1] == 'P' ? "image/png" : "image/jpeg";
    return art;
}

int leadingNumber(const std::string& text)
{
    return std::atoi(text.c_str()); // "3/12" is track 3
}

lists::ResultPlaylistEntry playlistEntryFor(const TagSet& tags, int64_t durationMs)
{
    lists::ResultPlaylistEntry entry;
    entry.title = tags.value("TITLE");
    entry.artist = tags.value("ARTIST");
    entry.album = tags.value("ALBUM");
    entry.albumArtist = tags.value("ALBUMARTIST");
    entry.genre = tags.value("GENRE");
    entry.year = TQKitYearNumberOfDate(tags.value("DATE"));
    entry.discNumber = leadingNumber(tags.value("DISCNUMBER"));
    entry.trackNumber = leadingNumber(tags.value("TRACKNUMBER"));
    entry.durationMs = durationMs;
    return entry;
}

// Names in paths carry no tags above the folder the user chose (or above the home folder), so
// "home" or "Music" never becomes an album.
std::string pathTagsBase(const std::string& sourceRoot)
{
    if (!sourceRoot.empty())
        return fs::path(sourceRoot).parent_path().string();
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

std::string withNotes(std::string done, const std::vector<std::string>& notes)
{
    for (size_t i = 0; i < notes.size(); ++i)
        done += (i == 0 ? " (" : "; ") + notes[i];
    return notes.empty() ? done : done + ")";
}

} // namespace

ItemTask::ItemTask(Batch& batch, TQKitConversionListItem& item, ItemRunner& runner, TagLookup& lookup,
                   DestinationPlanner::PatternRenderer renderer, const DownloadLimits& downloads,
                   const PageMediaFinder::Options& pageFinder, WorkerFolder& workerFolder)
    : batch_(batch), item_(item), runner_(runner), lookup_(lookup), settings_(batch.runningSettings()),
      planner_(settings_, std::move(renderer)), downloads_(downloads), pageFinder_(pageFinder),
      workerFolder_(workerFolder)
{
}

ItemTask::~ItemTask()
{
    std::error_code ignored;
    if (!temporary_.empty())
        fs::remove(temporary_, ignored);
    if (!workFolder_.empty())
        workerFolder_.empty();
}

void ItemTask::run()
{
    // Nothing may end the process from a converter thread: whatever goes wrong fails this item.
    try {
        runSteps();
    } catch (const std::exception& e) {
        fail(Status::failure(std::string("unexpected error (") + e.what() + ")"));
    }
}

void ItemTask::runSteps()
{
    if (!item_.origin().problem.empty())
        return fail(Status::failure(item_.origin().problem));
    readSourceAttributes();
    item_.setStatus(ItemStage::Opening);
    if (Status s = prepareWorkFolder(); !s)
        return fail(s);
    if (item_.flags() & Item::kRemote)
        if (Status s = fetchRemoteSource(); !s)
            return fail(s);
    if (std::string problem = SourceFileCheck::problemOf(item_.localSourcePath()); !problem.empty())
        return fail(Status::failure(std::move(problem)));
    if (item_.kind() == Item::Kind::Copy)
        copy();
    else
        convert();
}

void ItemTask::readSourceAttributes()
{
    // A downloaded source's file is only as old as its download: there is nothing to take over.
    if (settings_.transferTags && !settings_.stripTags && !(item_.flags() & Item::kRemote))
        sourceAttributes_ = SourceFileAttributes::read(item_.localSourcePath(), item_.kind() == Item::Kind::Copy);
}

Status ItemTask::prepareWorkFolder()
{
    return workerFolder_.prepare(workFolder_);
}

UrlDownloader::Events ItemTask::downloadEvents()
{
    UrlDownloader::Events events;
    events.connecting = [this](const std::string& host) { batch_.events().connecting(host); };
    events.received = [this](double bytes) { batch_.events().downloaded(bytes); };
    return events;
}

Status ItemTask::fetchRemoteSource()
{
    if (const std::optional<PageMedia>& media = item_.origin().pageMedia)
        return fetchPageMedia(*media);
    const fs::path local = workFolder_ / DestinationPlanner::safeName(item_.name());
    const auto pages = item_.flags() & Item::kNoWebPages ? UrlDownloader::WebPages::Refuse
                                                          : UrlDownloader::WebPages::Download;
    bool webPage = false;
    if (Status s = UrlDownloader::download(item_.sourcePath(), local, batch_.stopFlag(), downloadEvents(), downloads_,
                                           pages, &webPage);
        !s)
        return s;
    if (webPage)
        return findPageMedia(local);
    batch_.setLocalSource(item_, local);
    return Status::success();
}

Status ItemTask::findPageMedia(const fs::path& pageFile)
{
    std::string pageText;
    {
        std::ifstream in(pageFile, std::ios::binary);
        pageText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    fs::remove(pageFile, ignored);
    std::vector<PageMedia> media;
    if (Status s = PageMediaFinder::find(item_.sourcePath(), pageText, batch_.stopFlag(), media, pageFinder_); !s)
        return s;
    batch_.addPageMedia(item_, {media.begin() + 1, media.end()});
    return fetchPageMedia(media.front());
}

Status ItemTask::fetchPageMedia(const PageMedia& media)
{
    pageMedia_ = media;
    const fs::path local = workFolder_ / DestinationPlanner::safeName(PageMediaFinder::fileNameOf(media));
    if (Status s = UrlDownloader::download(media.url, local, batch_.stopFlag(), downloadEvents(), downloads_); !s)
        return s;
    batch_.setLocalSource(item_, local);
    return Status::success();
}

// The defaults and then the replacements are asked for with the file's local path and the item's
// temporary folder; a list that comes back without "_PATH_LOCAL" was replaced by tags.
std::optional<TagSet> ItemTask::askApplicationForTags()
{
    item_.setStatus(ItemStage::LoadingTags);
    std::optional<TagSet> answer;
    for (const bool replacements : {false, true}) {
        BatchTagList tags{{"_PATH_LOCAL", item_.localSourcePath()}, {"_PATH_TEMP", workFolder_.string()}};
        batch_.events().tagsOfFile(replacements, tags);
        const bool replaced = std::none_of(tags.begin(), tags.end(), [](const auto& t) { return t.first == "_PATH_LOCAL"; });
        if (!replaced)
            continue;
        TagSet set;
        for (const auto& [name, value] : tags) {
            if (name == "_PATH_ARTWORK")
                set.artwork = readArtworkFile(value);
            else if (const std::string property = TagListNames::propertyFor(name); !property.empty())
                set.fields.emplace_back(property, value);
        }
        answer = std::move(set);
    }
    return answer;
}

DestinationPlanner::Request ItemTask::request(const std::string& extension, TagSet tags) const
{
    // A page's media is named after its title (or its own address), not after the page.
    const std::string fileName = pageMedia_ ? PageMediaFinder::fileNameOf(*pageMedia_) : item_.origin().fileName;
    return {item_.sourcePath(), item_.sourceRoot(), extension, std::move(tags), fileName};
}

void ItemTask::convert()
{
    const std::string extension = resultExtension(settings_.output);
    fs::path folder, wanted;
    if (Status s = planner_.folderFor(request(extension), folder); !s)
        return fail(s);
    // Without names from tags the result's place is known now: skip before doing the work.
    const bool namedByTags = (settings_.renameFiles && !settings_.fileNamePattern.empty())
                             || (settings_.organizeFolders && !settings_.folderPattern.empty());
    if (!namedByTags && planner_.pathFor(request(extension), wanted) && ResultCommitter::wouldSkip(wanted, settings_.overwritePolicy))
        return skipFor(wanted);
    if (!openTemporaryIn(folder))
        return;
    ItemJob job = jobFor(temporary_);
    if (batch_.isStopped())
        return fail(Status::failure("stopped"));

    item_.setStatus(ItemStage::Converting);
    // After an analysis pass (adjusting the volume, trimming) the item's progress goes on from the
    // middle, so that neither it nor the batch's ever runs backwards.
    bool analysed = false;
    const ItemOutcome outcome = runJob(std::move(job), [this, &analysed](ItemStage stage, double fraction) {
        const bool analysing = stage != ItemStage::Converting;
        analysed = analysed || analysing;
        item_.setStatus(stage);
        item_.setProgress(!analysed ? fraction : analysing ? fraction / 2 : 0.5 + fraction / 2);
        batch_.reportProgress();
    });
    if (!outcome.status)
        return fail(outcome.status);
    item_.setStatus(settings_.organizeFolders ? ItemStage::Organizing : ItemStage::MovingResult);
    if (Status s = planner_.pathFor(request(outcome.extension, outcome.namingTags), wanted); !s)
        return fail(s);
    playlistEntry_ = playlistEntryFor(outcome.namingTags, outcome.durationMs);
    std::vector<std::string> notes = outcome.notes;
    if (!outcome.damage.empty())
        notes.insert(notes.begin(), outcome.damage);
    if (!lookupFailure_.empty())
        notes.push_back("the tag services could not be read: " + lookupFailure_);
    damaged_ = !outcome.damage.empty();
    place(temporary_, wanted, withNotes("Converted", notes));
}

// A track of an image whose tracks share one encode makes it or waits for it, and is cut from it.
ItemOutcome ItemTask::runJob(ItemJob job, const ItemRunner::Progress& progress)
{
    const std::shared_ptr<SharedImageEncode> shared = batch_.sharedEncodeFor(item_);
    if (!shared)
        return runner_.run(job, batch_.stopFlag(), progress);
    ItemOutcome outcome;
    outcome.status = shared->await(runner_, batch_.stopFlag(), progress, job.sharedEncode);
    // The encode was the work and its progress the track's: copying the packets starts no new count.
    if (outcome.status)
        outcome = runner_.run(job, batch_.stopFlag(), job.sharedEncode ? ItemRunner::Progress([](ItemStage, double) {}) : progress);
    shared->trackDone();
    return outcome;
}

ItemJob ItemTask::jobFor(const fs::path& output)
{
    ItemJob job;
    job.sourcePath = item_.localSourcePath();
    job.outputPath = output;
    job.settings = settings_.output;
    job.span = item_.origin().span;
    job.effects = settings_.effects;
    job.workFolder = workFolder_.string();
    job.transferTags = settings_.transferTags;
    job.stripTags = settings_.stripTags;
    if (settings_.tagsFromPaths && !(item_.flags() & Item::kRemote))
        job.tagsFromPath = {item_.sourcePath(), pathTagsBase(item_.sourceRoot())};
    job.artwork = settings_.artwork;
    job.trackTags = item_.origin().trackTags;
    job.replacementTags = askApplicationForTags();
    // Stripped tags would throw the answer away.
    if (settings_.tagsFromNetwork && !settings_.stripTags && !batch_.isStopped()) {
        item_.setStatus(ItemStage::LoadingTags);
        const TagLookupRequest request{item_.localSourcePath(), settings_.artwork.maxSize,
                                       [this] { return fingerprint(); }, ItemTags::known(job),
                                       ItemTags::searchKeys(job), &batch_.lookupOutages()};
        TagLookupAnswer answer = lookup_.lookUp(request, batch_.stopFlag());
        job.lookedUpTags = std::move(answer.tags);
        lookupFailure_ = std::move(answer.failure);
    }
    // What the page says of its media fills what the source's own tags leave empty.
    if (pageMedia_)
        for (const auto& [name, value] : {std::pair{"TITLE", pageMedia_->title}, {"ARTIST", pageMedia_->artist},
                                          {"DATE", pageMedia_->year}})
            if (!value.empty() && job.lookedUpTags.value(name).empty())
                job.lookedUpTags.fields.emplace_back(name, value);
    return job;
}

// A fingerprint job in a conversion service, like the conversion itself: decoding a hostile
// source must not take the application down.
std::optional<Fingerprint> ItemTask::fingerprint()
{
    ItemJob job;
    job.sourcePath = item_.localSourcePath();
    job.span = item_.origin().span;
    job.fingerprintOnly = true;
    const ItemOutcome outcome = runner_.run(job, batch_.stopFlag(), [](ItemStage, double) {});
    if (!outcome.status || outcome.fingerprint.empty())
        return std::nullopt;
    return Fingerprint{outcome.fingerprint, int(outcome.durationMs / 1000)};
}

void ItemTask::copy()
{
    item_.setStatus(ItemStage::Copying);
    fs::path folder, wanted;
    if (Status s = planner_.folderFor(request({}), folder); !s)
        return fail(s);
    // Folders organized by tags: a cover or a text goes beside the tracks it came with.
    if (const std::optional<std::string> beside = batch_.resultFolderBeside(item_))
        folder = *beside;
    wanted = folder / DestinationPlanner::safeNameKeepingBytes(fs::path(item_.localSourcePath()).filename().string());
    if (ResultCommitter::wouldSkip(wanted, settings_.overwritePolicy))
        return skipFor(wanted);
    if (!openTemporaryIn(folder))
        return;
    if (Status s = PartialFile::copyFrom(item_.localSourcePath(), temporary_); !s)
        return fail(s);
    place(temporary_, wanted, "Copied");
}

void ItemTask::place(const fs::path& temporary, const fs::path& asked, const std::string& done)
{
    FileDescriptor folder;
    if (Status s = makeFolder(asked.parent_path(), &folder); !s)
        return fail(s);
    const fs::path wanted = ResultCommitter::folderTakesName(asked) ? asked : DestinationPlanner::portable(asked);
    fs::path written;
    ResultCommitter::Outcome outcome;
    // A link or another file put in the result's place is never moved into the destination.
    if (!temporaryFile_ || FileIdentity::ofRegularFileAt(temporary) != temporaryFile_)
        return fail(PartialFile::replacedFailure());
    // Held open through the rename, so that the source's attributes reach this file whatever its
    // name comes to hold; given after the rename, the last change to the result.
    const FileDescriptor result(sourceAttributes_ ? PartialFile::reopenWritten(temporary, *temporaryFile_) : -1);
    {
        // Two sources of one batch that name the same result (a.flac and a.wav) both keep theirs.
        auto placing = batch_.lockResultPlacement();
        const int policy = batch_.wroteResult(wanted.string()) ? 2 : settings_.overwritePolicy;
        if (Status s = ResultCommitter::commit(temporary, folder.get(), wanted, item_.localSourcePath(), policy,
                                               settings_.backupPreviousVersion, written, outcome);
            !s)
            return fail(s);
        if (outcome == ResultCommitter::Outcome::Written)
            batch_.addWrittenResult(written.string());
    }
    if (outcome == ResultCommitter::Outcome::Written && result.isOpen())
        sourceAttributes_->applyTo(result.get());
    temporary_.clear();
    if (outcome == ResultCommitter::Outcome::SkippedExisting)
        return skipFor(wanted);
    if (playlistEntry_) {
        playlistEntry_->file = written;
        item_.setPlaylistEntry(*playlistEntry_);
    }
    const bool copied = item_.kind() == Item::Kind::Copy;
    // A result with silence in place of damaged audio is there to be heard, not a clean success.
    item_.complete(done,
                   Item::kCanShowResult | (damaged_ ? Item::kNeutral : Item::kSucceeded) |
                       (lookupFailure_.empty() ? 0 : Item::kWithoutNetworkTags),
                   copied ? Item::Copied : Item::Converted, written.string());
}

// A converted item skipped for the file already in its result's place is listed by that file in
// the batch's playlists, with that file's tags when it was skipped before converting: a second run
// over the same sources lists what the first one did.
void ItemTask::skipFor(const fs::path& existing)
{
    if (item_.kind() == Item::Kind::Convert) {
        lists::ResultPlaylistEntry entry = playlistEntry_ ? *playlistEntry_
                                                          : playlistEntryFor(TagReader::read(existing.string()),
                                                                             TagReader::durationMs(existing.string()));
        entry.file = existing;
        item_.setPlaylistEntry(std::move(entry));
    }
    item_.completeSkipped(existing.string());
}

void ItemTask::fail(const Status& why)
{
    if (batch_.isStopped())
        return item_.completeStopped();
    if (failedForGoneDestination())
        return;
    // Every step after the result's folder was removed fails for want of the file: say why.
    std::error_code ec;
    if (!temporary_.empty() && !fs::exists(temporary_.parent_path(), ec) && !ec)
        return item_.complete("Failed: the destination folder \"" + temporary_.parent_path().string() +
                                  "\" was removed while the result was written",
                              Item::kFailed, Item::Failed);
    item_.complete("Failed: " + why.message(), Item::kFailed, Item::Failed);
}

bool ItemTask::openTemporaryIn(const fs::path& folder)
{
    if (failedForGoneDestination())
        return false;
    Status made = makeFolder(folder);
    if (made)
        made = PartialFile::create(folder, temporary_, &temporaryFile_);
    if (!made) {
        fail(made);
        return false;
    }
    batch_.noteDestinationInUse();
    return true;
}

Status ItemTask::makeFolder(const fs::path& folder, FileDescriptor* opened) const
{
    fs::path root;
    if (Status s = planner_.rootFor(request({}), root); !s)
        return s;
    return DestinationFolders::make(root, folder, opened);
}

bool ItemTask::failedForGoneDestination()
{
    if (settings_.asSourceFolder || settings_.destinationFolder.empty() || !batch_.destinationInUse())
        return false;
    std::error_code ec;
    if (fs::exists(settings_.destinationFolder, ec) || ec)
        return false;
    item_.complete("Failed: the destination folder \"" + settings_.destinationFolder + "\" is gone", Item::kFailed,
                   Item::Failed);
    return true;
}

} // namespace sonvale::engine
