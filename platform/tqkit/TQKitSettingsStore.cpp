/*
 * Holds two maps of section to key to text, written to one JSON file as
 * {"text":{...},"data":{...}}. Every public member takes the store's mutex and then calls
 * loadIfNeeded, so the file is read at most once per store. Every accepted change rewrites the
 * whole file through save(), and a change that would exceed the size bound is rolled back in
 * memory. An unusable file is moved aside and reported once through takeSetAside(). Entries of the
 * wrong type are dropped on load and set copyBeforeSaving_, so the first save keeps a copy of the
 * file as found. shared() keeps one store per settings path.
 */
#include "platform/tqkit/TQKitSettingsStore.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/BoundedJson.h"
#include "platform/system/StoredFile.h"
#include "platform/system/XdgPaths.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <utility>

namespace {

// The top-level members that hold the two kinds of settings.
constexpr const char* kTextsKey = "text";
constexpr const char* kDataKey = "data";

using Sections = std::map<std::string, std::map<std::string, std::string>>;

// The sections of one kind; `dropped` is set when an entry of the wrong type is left out.
Sections sectionsFromJson(const nlohmann::json* object, bool& dropped)
{
    // A missing member leaves its kind empty without marking anything dropped; only a present
    // member of the wrong shape sets the flag.
    Sections sections;
    if (!object)
        return sections;
    if (!object->is_object()) {
        dropped = true;
        return sections;
    }
    // For example {"ui":{"a":"x","b":5},"x":3} keeps ui.a, skips ui.b and section x, and sets
    // dropped. A section whose keys are all non-strings is never created. The flag is only ever
    // set here, never cleared, so both kinds add to one result.
    for (const auto& [section, keys] : object->items()) {
        if (!keys.is_object()) {
            dropped = true;
            continue;
        }
        for (const auto& [key, value] : keys.items()) {
            if (value.is_string())
                sections[section][key] = value.get<std::string>();
            else
                dropped = true;
        }
    }
    return sections;
}

const nlohmann::json* member(const nlohmann::json& root, const char* key)
{
    // The returned pointer points into root and is valid only while root lives; loadIfNeeded keeps
    // root alive across both uses.
    const auto found = root.find(key);
    return found == root.end() ? nullptr : &*found;
}

} // namespace

TQKitSettingsStore::TQKitSettingsStore(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<TQKitSettingsStore::SetAside> TQKitSettingsStore::takeSetAside()
{
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    // Exchanging with nullopt makes a second call return nothing, so the problem is reported once.
    return std::exchange(setAside_, std::nullopt);
}

void TQKitSettingsStore::setAside(const std::string& why)
{
    const sonvale::SetAsideFile aside = sonvale::setFileAside(file_, "The settings file", why);
    std::fprintf(stderr, "Sonvale: %s Default settings are used.\n", aside.line.c_str());
    // The in-memory sections stay empty, so every reader gets its default and the next save writes
    // a fresh file.
    setAside_ = SetAside{why, aside.copy};
}

std::shared_ptr<TQKitSettingsStore> TQKitSettingsStore::shared()
{
    static std::mutex mutex;
    static std::shared_ptr<TQKitSettingsStore> current;
    // The path is computed on every call before locking. When it differs from the current store's
    // path a new store replaces it, while holders of the old pointer keep using the old one.
    const std::filesystem::path file = sonvale::sonvaleConfigDir() / "settings.json";
    std::lock_guard lock(mutex);
    if (!current || current->file() != file)
        current = std::make_shared<TQKitSettingsStore>(file);
    return current;
}

std::optional<std::string> TQKitSettingsStore::value(Kind kind, const std::string& section,
                                                     const std::string& key)
{
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    const Sections& sections = sectionsOf(kind);
    const auto found = sections.find(section);
    if (found == sections.end())
        return std::nullopt;
    const auto entry = found->second.find(key);
    if (entry == found->second.end())
        return std::nullopt;
    // Returns a copy so the caller does not hold a reference past the lock.
    return entry->second;
}

void TQKitSettingsStore::setValue(Kind kind, const std::string& section, const std::string& key,
                                  const std::string& value)
{
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    Sections& sections = sectionsOf(kind);
    // A snapshot of this kind's sections allows rolling back if the new content is too large to
    // save.
    const Sections before = sections;
    if (value.empty()) {
        const auto found = sections.find(section);
        // Removing an absent key, or setting a value that is already stored, returns without
        // writing the file.
        if (found == sections.end() || found->second.erase(key) == 0)
            return;
        // Empty sections are erased so that no empty objects are written.
        if (found->second.empty())
            sections.erase(found);
    } else {
        std::string& stored = sections[section][key];
        if (stored == value)
            return;
        stored = value;
    }
    // save() fails only on the size bound, and then nothing is written, so restoring the snapshot
    // keeps memory equal to the file.
    if (!save()) {
        sections = before;
        std::fprintf(stderr, "Sonvale: the setting %s %s was not kept: the settings would grow beyond %zu bytes.\n",
                     section.c_str(), key.c_str(), kMaxFileBytes);
    }
}

void TQKitSettingsStore::remove(const std::string& section, const std::string& key)
{
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    bool changed = false;
    // The key is removed from both kinds, and the file is written once at the end if either
    // changed. The result of save() is not checked here.
    for (Sections* sections : {&texts_, &data_}) {
        const auto found = sections->find(section);
        if (found != sections->end() && found->second.erase(key) > 0) {
            changed = true;
            if (found->second.empty())
                sections->erase(found);
        }
    }
    if (changed)
        save();
}

void TQKitSettingsStore::loadIfNeeded()
{
    if (loaded_)
        return;
    // Set before reading, so a missing, foreign or unparsable file is handled once and not retried
    // on later calls.
    loaded_ = true;
    const sonvale::StoredFileReading reading = sonvale::readStoredFile(file_, kMaxFileBytes);
    if (reading.foreign) {
        setAside(reading.why);
        return;
    }
    if (!reading.content) {
        if (!reading.why.empty())
            std::fprintf(stderr, "Sonvale: %s; default settings are used.\n", reading.why.c_str());
        return;
    }
    const nlohmann::json root = sonvale::parseJsonBounded(*reading.content);
    if (root.is_discarded() || !root.is_object()) {
        setAside("it is not a settings file, or nests too deep");
        return;
    }
    bool dropped = false;
    texts_ = sectionsFromJson(member(root, kTextsKey), dropped);
    data_ = sectionsFromJson(member(root, kDataKey), dropped);
    // A store that dropped entries copies the file aside before its first write; otherwise those
    // values would be lost without trace.
    copyBeforeSaving_ = dropped;
}

void TQKitSettingsStore::keepCopyOfFileAsFound()
{
    // Cleared first so the copy is taken at most once per store.
    copyBeforeSaving_ = false;
    const std::string line =
        sonvale::keepCopyAside(file_, "The settings file", "it holds values of the wrong type, which are not used")
            .line;
    std::fprintf(stderr, "Sonvale: %s\n", line.c_str());
}

bool TQKitSettingsStore::save()
{
    nlohmann::json root = {{kTextsKey, texts_}, {kDataKey, data_}};
    // Texts come from the user and from tags: never let one invalid byte lose the whole file.
    const std::string bytes = root.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
    if (bytes.size() > kMaxFileBytes)
        return false;
    // The copy is taken only after the size check passes, that is, only when a write will actually
    // follow.
    if (copyBeforeSaving_)
        keepCopyOfFileAsFound();
    // A failed write is reported but still returns true, so the caller keeps the change in memory.
    if (const sonvale::Status status = sonvale::writeFileAtomically(file_, bytes); !status)
        std::fprintf(stderr, "Sonvale: settings were not saved: %s\n", status.message().c_str());
    return true;
}
