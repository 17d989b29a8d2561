// Every store sets a damaged file aside the same way: under "<file>.damaged-<n>", never over an
// earlier copy, with its companions, in one line that says why; only the newest three copies stay.

#include "crashcapture/TQCrashReporter.h"
#include "platform/system/SecretStoreFile.h"
#include "platform/system/UserDefaults.h"
#include "platform/system/XdgPaths.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "platform/tqkit/TQKitSettingsStore.h"
#include "telemetry/TQTMLogDBStorage.h"

#include "tests/support/TempHome.h"
#include "tests/telemetry/TelemetryTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A damaged file holding `mark`, or, for a store that reads whatever a file holds, something that
// is no file at all: a folder holding a file named `mark`.
void plantFile(const fs::path& file, const std::string& mark)
{
    std::ofstream(file) << mark;
}

void plantFolder(const fs::path& file, const std::string& mark)
{
    fs::create_directories(file / mark);
}

// Whether `copy` is what plantFile or plantFolder made with `mark`.
bool holds(const fs::path& copy, const std::string& mark)
{
    if (fs::is_directory(copy))
        return fs::exists(copy / mark);
    std::ifstream in(copy, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {}) == mark;
}

tqcrash::TQCrashReporter reporter()
{
    return tqcrash::TQCrashReporter("com.sonvale.setaside", "1", std::nullopt,
                                    tqcrash::TQCrashReporterConfig::defaultConfiguration());
}

struct Store {
    const char* name;
    std::function<fs::path()> file;
    void (*plant)(const fs::path&, const std::string&);
    // Makes the store read its file.
    std::function<void(const fs::path&)> read;
    std::vector<std::string> companions; // planted beside the file, and set aside with it
};

TEST(SetAsideTest, EveryStoreKeepsItsNewestDamagedCopiesAndRemovesOlderOnes)
{
    const std::vector<Store> stores = {
        {"settings", [] { return sonvale::sonvaleConfigDir() / "settings.json"; }, plantFile,
         [](const fs::path& file) { TQKitSettingsStore(file).value(TQKitSettingsStore::Kind::Text, "S", "K"); }},
        {"parameters", [] { return sonvale::sonvaleDataDir() / "params.json"; }, plantFolder,
         [](const fs::path& file) { TQKitRemoteParams(file).load(); }},
        {"user defaults", [] { return sonvale::sonvaleDataDir() / "defaults.json"; }, plantFile,
         [](const fs::path& file) { sonvale::UserDefaults(file).objectForKey("key"); }},
        {"secrets", [] { return sonvale::sonvaleDataDir() / "secrets" / "secrets.json"; }, plantFile,
         [](const fs::path& file) {
             std::string value;
             sonvale::SecretStoreFile(file.parent_path()).copyMatching("service", "account", &value);
         }},
        {"log store", [] { return sonvale::sonvaleTelemetryDir() / "Logs.sqlite"; }, plantFolder,
         [](const fs::path&) { TQTMLogDBStorage storage; }, {"-journal"}},
        {"pending crash report", [] { return fs::path(reporter().crashReportPath()); }, plantFolder,
         [](const fs::path&) { reporter().loadPendingCrashReportData(); }},
    };
    const std::string marks[] = {"first damaged copy", "second damaged copy", "third damaged copy",
                                 "fourth damaged copy", "fifth damaged copy"};
    for (const Store& store : stores) {
        SCOPED_TRACE(store.name);
        sonvale::test::TempHome home;
        sonvale::test::LogCapture logs;
        const fs::path file = store.file();
        fs::create_directories(file.parent_path());
        for (const std::string& mark : marks) {
            fs::remove_all(file); // what the store made anew
            store.plant(file, mark);
            for (const std::string& companion : store.companions)
                plantFile(file.string() + companion, mark + companion);
            testing::internal::CaptureStderr();
            store.read(file);
            testing::internal::GetCapturedStderr();
        }
        for (size_t n = 1; n <= std::size(marks); ++n) {
            const fs::path copy = file.string() + ".damaged-" + std::to_string(n);
            // A folder that someone put in the file's place is not ours to delete.
            if (n + 3 <= std::size(marks) && store.plant == plantFile) {
                EXPECT_FALSE(fs::exists(copy)) << copy;
                for (const std::string& companion : store.companions)
                    EXPECT_FALSE(fs::exists(copy.string() + companion)) << copy << companion;
                continue;
            }
            EXPECT_TRUE(holds(copy, marks[n - 1])) << copy;
            for (const std::string& companion : store.companions)
                EXPECT_TRUE(holds(copy.string() + companion, marks[n - 1] + companion)) << copy << companion;
        }
        EXPECT_FALSE(fs::exists(file.string() + ".damaged-6"));
    }
}

} // namespace
