/*
 * Checks the remote parameters read from params.json in the data folder of a temporary home:
 * loading, typed reads with caller defaults, and observers that run once on the first successful
 * load. The fixture gives each test its own home, so the file written by writeParams is the one
 * load finds. A missing, damaged or foreign file leaves the defaults in place; the damaged and
 * foreign cases report this on stderr. The last test covers the free functions that load and read
 * parameters from the same folder.
 */
#include "platform/system/XdgPaths.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "tests/support/StoredFileIntruders.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

class TQKitRemoteParamsTest : public ::testing::Test {
protected:
    // Replaces params.json in the data folder under the temporary home held by home_, so each test
    // starts from the text it writes.
    void writeParams(const std::string& json)
    {
        std::ofstream(sonvale::sonvaleDataDir() / "params.json") << json;
    }

    sonvale::test::TempHome home_;
};

// Observer callback: context points at an int counter that each run increments, so a test can
// count how often observers fire.
void countCall(void* context) { ++*static_cast<int*>(context); }

TEST_F(TQKitRemoteParamsTest, DefaultsWhileNothingIsKnown)
{
    TQKitRemoteParams params;
    int calls = 0;
    params.addObserver(countCall, &calls);

    EXPECT_FALSE(params.load()); // no file
    EXPECT_FALSE(params.isLoaded());
    EXPECT_EQ(params.readInt("TQCAppVersion", 0), 0);
    EXPECT_EQ(params.readText("TQAppAppiraterQuestion", "Rate it?"), "Rate it?");
    EXPECT_EQ(calls, 0);
}

TEST_F(TQKitRemoteParamsTest, ValuesFromTheFileAndObserversRunOnce)
{
    writeParams(R"({"TQCAppVersion": 430, "TQAppAppiraterTitleFormat": "Rate %@",
                    "TQAppApiraterDaysToPromptAgain": "12", "Broken": "12x", "Flag": true,
                    "Huge": 1e12, "List": [1, 2]})");
    TQKitRemoteParams params;
    int early = 0;
    params.addObserver(countCall, &early);

    ASSERT_TRUE(params.load());
    ASSERT_TRUE(params.load()); // a second load runs no observer again
    EXPECT_EQ(early, 1);
    int late = 0;
    params.addObserver(countCall, &late); // already loaded: runs at once
    EXPECT_EQ(late, 1);

    struct Case {
        const char* name;
        int expected;
    };
    // The cases show that a numeric string such as "12" reads as a number, while "12x" is refused;
    // true reads as 1; 1e12, being out of int range, falls back to the default, as do a list and a
    // missing name.
    for (const Case& c : {Case{"TQCAppVersion", 430}, Case{"TQAppApiraterDaysToPromptAgain", 12},
                          Case{"Broken", -1}, Case{"Flag", 1}, Case{"Huge", -1}, Case{"List", -1},
                          Case{"Missing", -1}})
        EXPECT_EQ(params.readInt(c.name, -1), c.expected) << c.name;
    EXPECT_EQ(params.readText("TQAppAppiraterTitleFormat", ""), "Rate %@");
    EXPECT_EQ(params.readText("TQCAppVersion", ""), "430");
    EXPECT_EQ(params.readText("List", "none"), "none");
}

// An observer that never ran releases what it holds with the parameters (none leaks at exit).
TEST_F(TQKitRemoteParamsTest, AnObserverLeftWaitingIsReleasedWithTheParameters)
{
    // The lambda holds a copy of held, so a use_count of 2 means the observer is stored; 1 after
    // the block means destroying the parameters released it, and *held staying 0 means it never
    // ran, because load was never called.
    const auto held = std::make_shared<int>(0);
    {
        TQKitRemoteParams params;
        params.addObserver([held] { ++*held; });
        EXPECT_EQ(held.use_count(), 2);
    }
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(*held, 0);
}

TEST_F(TQKitRemoteParamsTest, DamagedFileKeepsDefaultsWithAMessage)
{
    writeParams("{\"TQCAppVersion\": 43");
    TQKitRemoteParams params;
    // Capture starts before load so the message naming params.json is caught.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(params.load());
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("params.json"), std::string::npos) << message;
    EXPECT_EQ(params.readInt("TQCAppVersion", 7), 7);
}

// What is never written as parameters is not read: it is set aside in one line that says why, and
// the update feed still counts.
TEST_F(TQKitRemoteParamsTest, WhatIsNeverWrittenThereIsSetAsideInOneLine)
{
    namespace fs = std::filesystem;
    // Each planted case is something the parameters never write, with a name, the reason expected
    // in the message and a plant function; kMaxFileBytes is passed in as the size bound the cases
    // work against.
    for (const auto& c : sonvale::test::storedFileIntruders(TQKitRemoteParams::kMaxFileBytes)) {
        SCOPED_TRACE(c.name);
        sonvale::test::TempHome home;
        const fs::path file = sonvale::sonvaleDataDir() / "params.json";
        c.plant(file);
        TQKitRemoteParams params;

        testing::internal::CaptureStderr();
        // load is given feed text directly, so the values come from it even though the file on
        // disk is refused; exactly one stderr line is expected for that refusal.
        ASSERT_TRUE(params.load(std::string(R"({"TQCAppVersion": 431})")));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        EXPECT_NE(said.find("set aside as"), std::string::npos) << said;
        EXPECT_EQ(params.readInt("TQCAppVersion", 0), 431);
        // symlink_status checks the directory entry itself, so a planted symlink still counts as
        // present unless it was moved away.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        size_t aside = 0;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            aside += entry.path().filename().string().starts_with("params.json.damaged-");
        EXPECT_EQ(aside, 1u);
    }
}

TEST_F(TQKitRemoteParamsTest, ProcessFunctionsUseTheDataFolder)
{
    writeParams(R"({"TQCAppVersion": 430, "TQAppAppiraterURL": "https://example.org/rate/this/app"})");
    // Before any load, the free functions report that nothing is loaded and that no new version is
    // available.
    EXPECT_FALSE(TQKitRemoteParamsLoaded());
    EXPECT_FALSE(TQKitNewVersionAvailable());
    ASSERT_TRUE(TQKitRemoteParamsLoad());
    EXPECT_TRUE(TQKitRemoteParamsLoaded());
    EXPECT_EQ(TQKitRemoteParamReadInt("TQCAppVersion", 0), 430);

    // Sixteen bytes are offered and four guard bytes follow: the text is cut to 15 characters plus
    // a terminator, buffer[16] must still hold 'Z', and the call returns the buffer itself.
    char buffer[16 + 4];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(TQKitRemoteParamReadText("TQAppAppiraterURL", buffer, 16, ""), buffer);
    EXPECT_STREQ(buffer, "https://example");
    EXPECT_EQ(buffer[16], 'Z');
    EXPECT_EQ(TQKitRemoteParamReadText("Missing", "fallback"), "fallback");
}

} // namespace
