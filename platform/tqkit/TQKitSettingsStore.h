#pragma once

#include <filesystem>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The file behind the text and data settings. Loaded once, then every change is written through
// atomically, never larger than kMaxFileBytes: a change that would make it larger is not kept.
// A file that cannot be parsed (or nests too deep), anything but a regular file and a file larger
// than that bound are set aside (sonvale::setFileAside) with one line on stderr and kept for
// takeSetAside(), and the settings start empty so that every reader gets its default. Values of
// the wrong type are not used; the file as found is copied aside the same way before the first
// change rewrites it without them.
class TQKitSettingsStore final {
public:
    // A settings file that could not be used and was set aside, for the person to be told.
    struct SetAside {
        std::string why;                          // "it is not a settings file, or nests too deep"
        std::optional<std::filesystem::path> copy; // where it went; none when it could not be moved
    };
    // The file as this store set it aside on loading (it loads now if it has not yet), when nobody
    // was told of it yet; taking it forgets it, so that it is told once.
    std::optional<SetAside> takeSetAside();

    explicit TQKitSettingsStore(std::filesystem::path file);
    TQKitSettingsStore(const TQKitSettingsStore&) = delete;
    TQKitSettingsStore& operator=(const TQKitSettingsStore&) = delete;

    // The store of the current user's settings folder. HOME and XDG_CONFIG_HOME are looked at on
    // every call, so a changed environment (a test's temporary home) gets a store of its own.
    static std::shared_ptr<TQKitSettingsStore> shared();

    // Far beyond the few kilobytes of folders, patterns and flags the settings hold.
    static constexpr size_t kMaxFileBytes = 4u << 20;

    const std::filesystem::path& file() const { return file_; }

    enum class Kind { Text, Data };

    std::optional<std::string> value(Kind kind, const std::string& section,
                                     const std::string& key);
    // An empty value removes the key.
    void setValue(Kind kind, const std::string& section, const std::string& key,
                  const std::string& value);
    void remove(const std::string& section, const std::string& key);

private:
    using Sections = std::map<std::string, std::map<std::string, std::string>>;

    void loadIfNeeded();
    void setAside(const std::string& why);
    void keepCopyOfFileAsFound();
    // False, with nothing written, when the file would grow beyond kMaxFileBytes.
    bool save();
    Sections& sectionsOf(Kind kind) { return kind == Kind::Text ? texts_ : data_; }

    const std::filesystem::path file_;
    std::mutex mutex_;
    bool loaded_ = false;
    bool copyBeforeSaving_ = false; // the file holds values that the next save drops
    std::optional<SetAside> setAside_;
    Sections texts_;
    Sections data_; // base64 of the bytes
};
