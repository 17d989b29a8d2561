#include "platform/system/XdgPaths.h"
#include "platform/tqkit/TQKitSettings.h"
#include "platform/tqkit/TQKitSettingsStore.h"
#include "tests/support/StoredFileIntruders.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class TQKitSettingsTest : public ::testing::Test {
protected:
    sonvale::test::TempHome home_;
};

TEST_F(TQKitSettingsTest, RoundTripsTextsNumbersAndUnsetValues)
{
    struct Case {
        const char* written;
        const char* defaultText;
        const char* expectedText;
        int expectedNumber;
    };
    const Case cases[] = {
        {"Hello", "d", "Hello", 0},
        {"42", "d", "42", 42},
        {"-7", "d", "-7", -7},
        {"12abc", "d", "12abc", 12},
        {"", "fallback", "fallback", 99},       // empty means unset
        {"Café {{artist}}/x", "", "Café {{artist}}/x", 0},
    };
    for (const Case& c : cases) {
        TQKitSettingWriteText("TQCSetting", "Key", c.written);
        EXPECT_EQ(TQKitSettingReadText("TQCSetting", "Key", c.defaultText), c.expectedText);
        EXPECT_EQ(TQKitSettingReadInt("TQCSetting", "Key", 99), c.expectedNumber) << c.written;
    }
    TQKitSettingWriteInt64("TQCSettingConfirmation", "Stamp", 4'102'444'800LL); // beyond 2^31
    EXPECT_EQ(TQKitSettingReadInt64("TQCSettingConfirmation", "Stamp", 0), 4'102'444'800LL);
    EXPECT_EQ(TQKitSettingReadText("OtherSection", "Key", "none"), "none");
}

TEST_F(TQKitSettingsTest, LongValueReadsWholeOrIsCutSafely)
{
    std::string value;
    while (value.size() < 2000)
        value += "é/"; // two-byte sequences make a cut inside one likely
    TQKitSettingWriteText("TQControlPathPicker", "Folders", value.c_str());

    EXPECT_EQ(TQKitSettingReadText("TQControlPathPicker", "Folders"), value);

    char buffer[264 + 8];
    std::memset(buffer, 'Z', sizeof buffer);
    TQKitSettingReadText("TQControlPathPicker", "Folders", "", buffer, 264);
    const size_t length = std::strlen(buffer);
    EXPECT_LE(length, 263u);
    EXPECT_GE(length, 262u);
    EXPECT_EQ(value.compare(0, length, buffer), 0);
    EXPECT_EQ(buffer[264], 'Z'); // nothing written past the given size
}

TEST_F(TQKitSettingsTest, DataValuesAndRemoval)
{
    const char pattern[] = "{{artist}}\n{{album}}\n";
    TQKitSettingWriteData("TQCSetting", "DestDirFormatList", pattern, sizeof pattern);
    const std::vector<uint8_t> read = TQKitSettingReadData("TQCSetting", "DestDirFormatList");
    ASSERT_EQ(read.size(), sizeof pattern);
    EXPECT_EQ(std::memcmp(read.data(), pattern, sizeof pattern), 0);

    TQKitSettingRemove("TQCSetting", "DestDirFormatList");
    EXPECT_TRUE(TQKitSettingReadData("TQCSetting", "DestDirFormatList").empty());
}

TEST_F(TQKitSettingsTest, ValuesWrittenByAnotherProcessAreRead)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TQKitSettingWriteInt("TQCSetting", "FromChild", 430);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(TQKitSettingReadInt("TQCSetting", "FromChild", 0), 430);
}

TEST_F(TQKitSettingsTest, DamagedFileIsSetAsideAndDefaultsAreUsed)
{
    const auto file = sonvale::sonvaleConfigDir() / "settings.json";
    std::ofstream(file) << "{\"text\": {\"TQCSetting\": ";

    testing::internal::CaptureStderr();
    EXPECT_EQ(TQKitSettingReadText("TQCSetting", "Key", "default"), "default");
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("set aside"), std::string::npos) << message;

    TQKitSettingWriteText("TQCSetting", "Key", "fresh");
    EXPECT_EQ(TQKitSettingReadText("TQCSetting", "Key"), "fresh");
    int damagedCopies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        damagedCopies += entry.path().filename().string().starts_with("settings.json.damaged");
    EXPECT_EQ(damagedCopies, 1);

    // The window is told once where the file went.
    const auto aside = TQKitSettingsStore::shared()->takeSetAside();
    ASSERT_TRUE(aside && aside->copy);
    EXPECT_EQ(*aside->copy, file.parent_path() / "settings.json.damaged-1");
    EXPECT_TRUE(std::filesystem::exists(*aside->copy));
    EXPECT_EQ(aside->why, "it is not a settings file, or nests too deep");
    EXPECT_FALSE(TQKitSettingsStore::shared()->takeSetAside());
}

TEST_F(TQKitSettingsTest, AGoodOrMissingFileIsNothingToTell)
{
    EXPECT_FALSE(TQKitSettingsStore::shared()->takeSetAside()) << "no file yet";
    TQKitSettingWriteText("TQCSetting", "Key", "kept");
    EXPECT_FALSE(TQKitSettingsStore(sonvale::sonvaleConfigDir() / "settings.json").takeSetAside());
}

// A settings file that cannot be used as it is loses nothing: one that cannot be read at all
// (nested millions deep, which would end the process in the first walk over it) is moved aside
// and the settings start from their defaults; one holding values of the wrong type keeps a copy
// of the file as found before the first change rewrites it without them.
TEST_F(TQKitSettingsTest, AnUnusableSettingsFileIsKeptAsFound)
{
    constexpr size_t kDepth = 5'000'000;
    struct Case {
        const char* name;
        std::string content;
        const char* keptAs;      // the prefix of the copy of the file as found
        const char* otherValue;  // what the well-typed "Other" reads as
    };
    const Case cases[] = {
        {"5,000,000 deep",
         "{\"text\": {\"TQCSetting\": {\"Other\": \"kept\", \"Key\": " + std::string(kDepth, '[') +
             std::string(kDepth, ']') + "}}}",
         "settings.json.damaged-", "default"},
        {"number for a text", "{\"text\": {\"TQCSetting\": {\"Other\": \"kept\", \"Key\": 5}}}",
         "settings.json.damaged-", "kept"},
        {"list for a section", "{\"text\": {\"TQCSetting\": {\"Other\": \"kept\"}, \"TQSetting\": [1]}}",
         "settings.json.damaged-", "kept"},
        {"text for the data", "{\"text\": {\"TQCSetting\": {\"Other\": \"kept\"}}, \"data\": \"x\"}",
         "settings.json.damaged-", "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sonvale::test::TempHome home;
        const auto file = sonvale::sonvaleConfigDir() / "settings.json";
        std::ofstream(file) << c.content;

        testing::internal::CaptureStderr();
        EXPECT_EQ(TQKitSettingReadText("TQCSetting", "Key", "default"), "default");
        EXPECT_EQ(TQKitSettingReadText("TQCSetting", "Other", "default"), c.otherValue);
        TQKitSettingWriteText("TQCSetting", "Key", "fresh");
        TQKitSettingWriteText("TQCSetting", "Key", "fresher"); // one copy, not one per change
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.keptAs), std::string::npos) << said;

        std::vector<std::filesystem::path> copies;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().starts_with(c.keptAs))
                copies.push_back(entry.path());
        ASSERT_EQ(copies.size(), 1u);
        std::ifstream copy(copies[0]);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(copy), {}) == c.content);
        EXPECT_EQ(TQKitSettingsStore(file).value(TQKitSettingsStore::Kind::Text, "TQCSetting", "Key"),
                  "fresher");
    }
}

// What the store never writes in its place (another kind of file, or more than it ever writes)
// costs neither a blocked read nor a read of its bytes: it is set aside, in one line that says
// why, and the settings start from their defaults and are kept again.
TEST_F(TQKitSettingsTest, WhatTheStoreNeverWritesIsSetAsideInOneLine)
{
    namespace fs = std::filesystem;
    for (const auto& c : sonvale::test::storedFileIntruders(TQKitSettingsStore::kMaxFileBytes)) {
        SCOPED_TRACE(c.name);
        sonvale::test::TempHome home;
        const fs::path file = sonvale::sonvaleConfigDir() / "settings.json";
        c.plant(file);

        testing::internal::CaptureStderr();
        EXPECT_EQ(TQKitSettingReadText("TQCSetting", "Key", "default"), "default");
        TQKitSettingWriteText("TQCSetting", "Key", "fresh");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        EXPECT_NE(said.find("set aside as"), std::string::npos) << said;

        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().starts_with("settings.json.damaged-"))
                aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(TQKitSettingsStore(file).value(TQKitSettingsStore::Kind::Text, "TQCSetting", "Key"), "fresh");
    }
}

// The store never writes what it would not read back: a change that would make the file larger
// than its bound is not kept, and what was there stays.
TEST_F(TQKitSettingsTest, AChangeBeyondTheBoundIsNotKept)
{
    TQKitSettingWriteText("TQCSetting", "Key", "small");
    const std::string huge(TQKitSettingsStore::kMaxFileBytes, 'x');

    testing::internal::CaptureStderr();
    TQKitSettingWriteText("TQCSetting", "Key", huge.c_str());
    TQKitSettingWriteData("TQCSetting", "Other", huge.data(), huge.size());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("TQCSetting Key was not kept"), std::string::npos) << said;

    EXPECT_EQ(TQKitSettingReadText("TQCSetting", "Key"), "small");
    EXPECT_TRUE(TQKitSettingReadData("TQCSetting", "Other").empty());
    const auto file = sonvale::sonvaleConfigDir() / "settings.json";
    EXPECT_LE(std::filesystem::file_size(file), TQKitSettingsStore::kMaxFileBytes);
    EXPECT_EQ(TQKitSettingsStore(file).value(TQKitSettingsStore::Kind::Text, "TQCSetting", "Key"), "small");
}

TEST_F(TQKitSettingsTest, ConcurrentWritersLoseNothing)
{
    constexpr int kThreads = 8;
    constexpr int kKeysPerThread = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int k = 0; k < kKeysPerThread; ++k) {
                const std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
                TQKitSettingWriteInt("Threads", key.c_str(), t * 1000 + k);
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();

    // Read back through a new store over the same file, as the next launch would.
    TQKitSettingsStore fromDisk(sonvale::sonvaleConfigDir() / "settings.json");
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeysPerThread; ++k) {
            const std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
            EXPECT_EQ(fromDisk.value(TQKitSettingsStore::Kind::Text, "Threads", key),
                      std::to_string(t * 1000 + k));
        }
    }
}

} // namespace
