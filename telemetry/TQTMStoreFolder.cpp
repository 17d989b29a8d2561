#include "telemetry/TQTMStoreFolder.h"

#include "platform/system/Uuid.h"
#include "telemetry/TQTMDBStorageRecovery.h"
#include "telemetry/TQTMLogger.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::string_view kKeptInfix = ".kept-";
constexpr const char* kSideSuffixes[] = {".sending", ".acked", ".waiting"};

// False when the file stays where it is.
bool setAside(const std::filesystem::path& file, std::string_view what, std::string_view why)
{
    const sonvale::SetAsideFile aside = tqtm_detail::moveFileAside(file, what, why);
    TQTMLogError(kTQTMCoreLogTag, aside.line);
    return aside.copy.has_value();
}

// Sets `file` aside when the rule says so; true when nothing that is none of ours stands there now.
bool applyRule(const std::filesystem::path& file, std::string_view what)
{
    const std::optional<std::string> why = tqtm_detail::unusableFileReason(file);
    return !why || setAside(file, what, *why);
}

bool isCompanionName(const std::string& name)
{
    return std::ranges::any_of(tqtm_detail::kCompanionSuffixes,
                               [&](const char* companion) { return name.ends_with(companion); });
}

} // namespace

TQTMStoreFolder::TQTMStoreFolder(std::filesystem::path database) : database_(std::move(database)) {}

std::filesystem::path TQTMStoreFolder::besideDatabase(std::string_view suffix) const
{
    return database_.string() + std::string(suffix);
}

std::filesystem::path TQTMStoreFolder::sendingLockFile() const { return besideDatabase(".sending"); }

std::filesystem::path TQTMStoreFolder::ackedIdsFile() const { return besideDatabase(".acked"); }

std::filesystem::path TQTMStoreFolder::waitingRowsFile() const { return besideDatabase(".waiting"); }

std::filesystem::path TQTMStoreFolder::newKeptFile() const
{
    return besideDatabase(std::string(kKeptInfix) + sonvale::Uuid::random().toString());
}

void TQTMStoreFolder::setAsideWhatIsNotOurs() const
{
    if (!tqtm_detail::inUseElsewhere(database_)) {
        // Size is no reason: a write-ahead log holds committed logs until it is checkpointed, and
        // the checkpoint may leave the database larger than any limit of this process.
        applyRule(database_, "The database file");
        // SQLite opens these beside the file: one that is no file of its own is moved aside
        // alone, and the database's logs stay where they are.
        for (const char* companion : tqtm_detail::kCompanionSuffixes)
            applyRule(besideDatabase(companion), "The database companion file");
    }
    for (const char* side : kSideSuffixes)
        setAsideUnlessOurs(besideDatabase(side));
}

bool TQTMStoreFolder::setAsideUnlessOurs(const std::filesystem::path& file) const
{
    return applyRule(file, "The store's side file");
}

std::vector<std::filesystem::path> TQTMStoreFolder::keptFiles(const std::filesystem::path& own) const
{
    std::vector<std::filesystem::path> kept;
    const std::string prefix = database_.filename().string() + std::string(kKeptInfix);
    std::error_code error;
    for (std::filesystem::directory_iterator it(database_.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0 || it->path() == own || isCompanionName(name) ||
            name.find(".damaged-") != std::string::npos)
            continue;
        // SQLite opens the companions too: a pipe among them would hold this thread for ever.
        bool usable = applyRule(it->path(), "The kept file");
        for (const char* companion : tqtm_detail::kCompanionSuffixes)
            usable = applyRule(it->path().string() + companion, "The kept file's companion") && usable;
        if (usable)
            kept.push_back(it->path());
    }
    return kept;
}

void TQTMStoreFolder::setAsideUndecodable(const std::filesystem::path& keptFile) const
{
    setAside(keptFile, "The kept file", "it is no database");
}

void TQTMStoreFolder::removeWithCompanions(const std::filesystem::path& file)
{
    std::error_code ignored;
    for (const char* companion : tqtm_detail::kCompanionSuffixes)
        std::filesystem::remove(file.string() + companion, ignored);
    std::filesystem::remove(file, ignored);
}
