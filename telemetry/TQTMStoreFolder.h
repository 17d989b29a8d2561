#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

// The files a store keeps in the telemetry folder beside its database, and the one rule each of
// them is held to before anything opens it. For the log store, beside "Logs.sqlite":
//
//   Logs.sqlite, -wal, -shm, -journal  the database and the companions SQLite keeps beside it
//   Logs.sqlite.sending                locked by the one process that hands out batches
//   Logs.sqlite.acked                  ids of sent logs whose rows could not be deleted yet
//   Logs.sqlite.waiting                rows kept in memory, written there as well (TQTMWaitingRows)
//   Logs.sqlite.kept-<uuid>, -journal  rows of a process while another held the database
//   <any of them>.damaged-<n>          set aside; the newest few of each are kept
//
// The rule: what stands at one of these names and is no regular file (a pipe, a folder, a device, a
// symbolic link) is set aside unread, with one log line. Opened, a pipe holds the thread for ever,
// a folder or a device refuses every write for ever, and a lock taken on a pipe guards nothing. A
// kept file that does not decode as a database is set aside as well, so that no launch reads it
// again. Size is never a reason: a database that opens and passes its check keeps its logs however
// large it has grown (a checkpoint of another process's write-ahead log can make it larger than
// any limit); the store's limit then only decides which logs make room for new ones. What
// another process holds (the database while it has it open, and its companions with it) is never
// set aside, however it looks from here: it is that process's, and its logs are in it.
//
// Not thread-safe: used on the store's queue.
class TQTMStoreFolder final {
public:
    explicit TQTMStoreFolder(std::filesystem::path database);

    const std::filesystem::path& database() const { return database_; }
    std::filesystem::path sendingLockFile() const;
    std::filesystem::path ackedIdsFile() const;
    std::filesystem::path waitingRowsFile() const;
    // A new name for a kept file of this process.
    std::filesystem::path newKeptFile() const;

    // Applies the rule to the database, its companions and the side files.
    void setAsideWhatIsNotOurs() const;
    // Applies the rule to one side file; true when it can be used now (missing, a regular file, or
    // what stood there is set aside).
    bool setAsideUnlessOurs(const std::filesystem::path& file) const;
    // The kept files in the folder other than `own`, each regular with regular companions (the
    // rule applied on the way).
    std::vector<std::filesystem::path> keptFiles(const std::filesystem::path& own) const;
    // A kept file that is no database is set aside with its companions.
    void setAsideUndecodable(const std::filesystem::path& keptFile) const;

    static void removeWithCompanions(const std::filesystem::path& file);

private:
    std::filesystem::path besideDatabase(std::string_view suffix) const;

    std::filesystem::path database_;
};
