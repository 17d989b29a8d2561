/*
 * Keeps secrets as a JSON object that maps each service to its accounts and their string values,
 * all in one file. Every operation loads the file, changes it and saves it while holding one
 * process-wide mutex. load reads the file anew on each call. A missing file counts as empty, and a
 * file that is not an object is set aside and counts as empty. save creates the folder with mode
 * 0700 and writes the file atomically with mode 0600. standard() returns a store that builds a new
 * SecretStoreFile on the data folder for every call.
 */
#include "platform/system/SecretStoreFile.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/BoundedJson.h"
#include "platform/system/StoredFile.h"
#include "platform/system/XdgPaths.h"

#include <sys/stat.h>

#include <cstdio>
#include <mutex>

namespace sonvale {
namespace {

// One read-modify-write at a time for every store object of the process.
std::mutex& fileMutex()
{
    // A function-local static, made on first use and shared by every SecretStoreFile, including
    // the ones the standard store builds.
    static std::mutex mutex;
    return mutex;
}

} // namespace

SecretStore& SecretStore::standard()
{
    // The folder is looked up on every use, so that a changed home (tests) is followed.
    class StandardStore final : public SecretStore {
    public:
        int32_t add(const std::string& service, const std::string& account,
                    const std::string& value) override
        {
            return current().add(service, account, value);
        }
        int32_t remove(const std::string& service, const std::string& account) override
        {
            return current().remove(service, account);
        }
        int32_t copyMatching(const std::string& service, const std::string& account,
                             std::string* value) override
        {
            return current().copyMatching(service, account, value);
        }
        int32_t removeAll(const std::string& service) override
        {
            return current().removeAll(service);
        }

    private:
        // A new object on each call, so the data folder is looked up again every time.
        static SecretStoreFile current() { return SecretStoreFile(sonvaleDataDir() / "secrets"); }
    };
    static StandardStore store;
    return store;
}

SecretStoreFile::SecretStoreFile(std::filesystem::path folder)
    : folder_(std::move(folder)), file_(folder_ / "secrets.json")
{}

std::optional<nlohmann::json> SecretStoreFile::load() const
{
    std::string error;
    const std::optional<std::string> text = readWholeFile(file_, &error);
    if (!text)
        return error.empty() ? std::optional(nlohmann::json::object()) : std::nullopt;
    nlohmann::json parsed = parseJsonBounded(*text);
    if (!parsed.is_object()) {
        const std::string line = setFileAside(file_, "The secrets file", "it is no JSON object, or nests too deep").line;
        std::fprintf(stderr, "Sonvale: %s\n", line.c_str());
        return nlohmann::json::object();
    }
    return parsed;
}

int32_t SecretStoreFile::save(const nlohmann::json& secrets) const
{
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    // chmod runs on every save, so an existing folder with a wider mode is narrowed before the
    // secrets are written.
    if (error || ::chmod(folder_.c_str(), 0700) != 0)
        return kIOError;
    return writeFileAtomically(file_, secrets.dump(), 0600) ? kSuccess : kIOError;
}

int32_t SecretStoreFile::add(const std::string& service, const std::string& account,
                             const std::string& value)
{
    std::lock_guard lock(fileMutex());
    std::optional<nlohmann::json> secrets = load();
    if (!secrets)
        return kIOError;
    nlohmann::json& accounts = (*secrets)[service];
    // operator[] creates the service when it is absent, and a non-object value is replaced: {"s":
    // 5} becomes {"s": {"a": "v"}} when account "a" is added.
    if (!accounts.is_object())
        accounts = nlohmann::json::object();
    // An account that already exists is never overwritten; nothing is saved.
    if (accounts.contains(account))
        return kDuplicateItem;
    accounts[account] = value;
    return save(*secrets);
}

int32_t SecretStoreFile::remove(const std::string& service, const std::string& account)
{
    std::lock_guard lock(fileMutex());
    std::optional<nlohmann::json> secrets = load();
    if (!secrets)
        return kIOError;
    const auto accounts = secrets->find(service);
    if (accounts == secrets->end() || !accounts->is_object() || !accounts->contains(account))
        return kItemNotFound;
    // The service keeps an empty object once its last account is erased.
    accounts->erase(account);
    return save(*secrets);
}

int32_t SecretStoreFile::copyMatching(const std::string& service, const std::string& account,
                                      std::string* value)
{
    std::lock_guard lock(fileMutex());
    std::optional<nlohmann::json> secrets = load();
    if (!secrets)
        return kIOError;
    const auto accounts = secrets->find(service);
    if (accounts == secrets->end() || !accounts->is_object())
        return kItemNotFound;
    const auto found = accounts->find(account);
    // A value that is not a string counts as absent.
    if (found == accounts->end() || !found->is_string())
        return kItemNotFound;
    // A null `value` only checks whether the account exists.
    if (value)
        *value = found->get<std::string>();
    return kSuccess;
}

int32_t SecretStoreFile::removeAll(const std::string& service)
{
    std::lock_guard lock(fileMutex());
    std::optional<nlohmann::json> secrets = load();
    if (!secrets)
        return kIOError;
    const auto accounts = secrets->find(service);
    // A service with no accounts counts as not found, so nothing is saved for it.
    if (accounts == secrets->end() || !accounts->is_object() || accounts->empty())
        return kItemNotFound;
    secrets->erase(accounts);
    return save(*secrets);
}

} // namespace sonvale
