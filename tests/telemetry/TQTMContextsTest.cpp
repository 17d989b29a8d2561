/*
 * Checks the session and userId contexts, which keep timestamped histories in the defaults file
 * and answer which value held at a given time. Each helper launch sets the fake clock to a minute
 * offset from nine on the test day. It then builds new context objects over the same defaults
 * file, so a later launch sees what earlier ones stored. The tests cover lookups at a crash time,
 * clearing, the bound on history size, the shared instances' clock, damaged archives, delegate
 * calls and the userId validation rules.
 */
#include "telemetry/TQTMSessionContext.h"
#include "telemetry/TQTMUserIdContext.h"
#include "telemetry/TQTMUserIdContextDelegate.h"

#include "platform/system/UserDefaults.h"
#include "telemetry/TQTMTelemetryUserDefaults.h"

#include "tests/support/FakeClock.h"
#include "tests/telemetry/TelemetryTestSupport.h"

using namespace sonvale;
using namespace std::chrono;

namespace {

class TQTMContextsTest : public test::TelemetryTest {
protected:
    // A new wrapper over the standard defaults path each time, so no in-memory cache links two
    // launches; only what reached the file carries over.
    static std::shared_ptr<TQTMTelemetryUserDefaults> freshDefaults()
    {
        return std::make_shared<TQTMTelemetryUserDefaults>(
            std::make_shared<UserDefaults>(UserDefaults::standardPath()));
    }

    // A launch at the given time of the test day: new objects over the same defaults file.
    std::unique_ptr<TQTMSessionContext> sessionLaunchAt(minutes sinceNine)
    {
        // The clock is set before construction because a context stamps its launch entry with the
        // time it is built: launch B's entry sits at 70 in the test below.
        clock.setNow(day + hours(9) + sinceNine);
        return std::make_unique<TQTMSessionContext>(freshDefaults(), clock);
    }
    std::unique_ptr<TQTMUserIdContext> userLaunchAt(minutes sinceNine)
    {
        clock.setNow(day + hours(9) + sinceNine);
        return std::make_unique<TQTMUserIdContext>(freshDefaults(), clock);
    }
    // The same offset arithmetic as the launch helpers, so expected times line up with launch
    // times: at(minutes(65)) is five past ten.
    TimePoint at(minutes sinceNine) const { return day + hours(9) + sinceNine; }

    // A fixed day keeps every timestamp the same from run to run.
    const sys_days day = sys_days(year(2021) / 6 / 1);
    FakeClock clock;
};

// Keeps every userId it is told, in order, nullopt included, so tests can compare the whole
// sequence.
class RecordingDelegate final : public TQTMUserIdContextDelegate {
public:
    void userIdContextDidUpdateUserId(TQTMUserIdContext&,
                                      const std::optional<std::string>& userId) override
    {
        seen.push_back(userId);
    }
    std::vector<std::optional<std::string>> seen;
};

} // namespace

// Launch A's entry starts at -5 and moves to 60 when S1 is set. Launch B's entry sits at 70. A
// lookup at 65 takes the latest entry strictly before it, A's at 60, so it gives S1. At 60 or 59
// nothing is earlier. At 71 it finds B's entry, which has no session. Setting S2 at 80 moves B's
// entry to 80, so 75 falls back to S1 and 90 finds S2.
TEST_F(TQTMContextsTest, ACrashTimeFindsTheSessionOfThePreviousLaunch)
{
    {
        // The inner scope destroys launch A before B is built, as a process ending would.
        auto launchA = sessionLaunchAt(minutes(-5));
        clock.setNow(at(minutes(60)));
        launchA->setSessionId("S1");
    }
    auto launchB = sessionLaunchAt(minutes(70));
    EXPECT_FALSE(launchB->sessionId()); // the new launch has none yet
    const std::pair<minutes, std::optional<std::string>> cases[] = {
        {minutes(65), "S1"},         // the crash time of launch A
        {minutes(60), std::nullopt}, // equal to the entry's time: not that entry
        {minutes(59), std::nullopt},
        {minutes(71), std::nullopt}, // launch B's own entry, no session yet
    };
    // The minute offset goes into the failure message to show which case failed.
    for (const auto& [time, expected] : cases)
        EXPECT_EQ(launchB->sessionIdAt(at(time)), expected) << time.count();

    clock.setNow(at(minutes(80)));
    launchB->setSessionId("S2");
    EXPECT_EQ(launchB->sessionIdAt(at(minutes(90))), "S2");
    EXPECT_EQ(launchB->sessionIdAt(at(minutes(75))),
              "S1"); // B's entry moved to the time it was set
}

TEST_F(TQTMContextsTest, ClearingTheSessionHistoryWithoutTheCurrentOneStoresNothing)
{
    auto context = sessionLaunchAt(minutes(0));
    context->setSessionId("S1");
    // With false, the current session is not written back to the history, yet it stays in memory,
    // as the next check shows.
    context->clearSessionHistoryAndKeepCurrentSession(false);
    EXPECT_EQ(context->sessionId(), "S1");
    EXPECT_EQ(logs.messages().back(), "Cleared old sessions.");

    logs.clear();
    // The returned context is dropped at once; only the log line from its construction matters.
    sessionLaunchAt(minutes(10));
    EXPECT_EQ(logs.messages().front(), "0 session(s) in the history.");
}

// Each of the 60 launches stores one session and one userId, yet the next launch reports 50 of
// each, so the history holds no more than 50 entries.
TEST_F(TQTMContextsTest, HistoriesStayBoundedOverManyLaunches)
{
    for (int i = 0; i < 60; ++i) {
        // A session entry is written only when setSessionId runs; the userId context writes its
        // entry when it is built.
        sessionLaunchAt(minutes(i))->setSessionId("S" + std::to_string(i)); // stored when set
        userLaunchAt(minutes(i));                                           // stored at once
    }
    logs.clear();
    sessionLaunchAt(minutes(100));
    userLaunchAt(minutes(100));
    // The message order follows the construction order of the two contexts just above.
    EXPECT_EQ(logs.messages(), (std::vector<std::string>{"50 session(s) in the history.",
                                                         "50 userId(s) in the history."}));
}

// The clocks are set before the shared instances are first taken, and values set at 30 are found
// at 31 but not at 29. So the shared instances stamp with the given fake clock, not the system
// time.
TEST_F(TQTMContextsTest, SharedContextsTellTimeByTheClockTheClientGave)
{
    clock.setNow(at(minutes(0)));
    TQTMSessionContext::setSharedClock(clock);
    TQTMUserIdContext::setSharedClock(clock);
    auto session = TQTMSessionContext::sharedInstance();
    auto user = TQTMUserIdContext::sharedInstance();
    clock.setNow(at(minutes(30)));
    session->setSessionId("S1");
    user->setUserId("U1");
    EXPECT_EQ(session->sessionIdAt(at(minutes(31))), "S1");
    EXPECT_FALSE(session->sessionIdAt(at(minutes(29))));
    EXPECT_EQ(user->userIdAt(at(minutes(31))), "U1");
    EXPECT_FALSE(user->userIdAt(at(minutes(29))));
}

TEST_F(TQTMContextsTest, ADamagedHistoryArchiveCountsAsAnEmptyHistory)
{
    // Nine bytes that declare a map of 2^63 entries, as the defaults file may hold them.
    const std::vector<uint8_t> damaged{0x02, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb};
    UserDefaults file(UserDefaults::standardPath());
    // The keys are the ones the contexts read. ASSERT stops the test if the damaged value could
    // not be written, which would make the later checks meaningless.
    ASSERT_TRUE(file.setObjectForKey(nlohmann::json::binary(damaged), "TMTelemetrySessionIdHistory"));
    ASSERT_TRUE(file.setObjectForKey(nlohmann::json::binary(damaged), "TMTelemetryUserIdHistory"));
    logs.clear();
    sessionLaunchAt(minutes(0));
    userLaunchAt(minutes(0));
    // Exactly one line each: the damaged archive is read as empty, with no failure and no huge
    // allocation.
    EXPECT_EQ(logs.count("0 session(s) in the history."), 1u);
    EXPECT_EQ(logs.count("0 userId(s) in the history."), 1u);
}

// Launch A starts at 0, stores alice at 1, ignores the repeat at 2 and stores bob at 3. Its single
// entry ends up stamped 3 and holding bob. A lookup at 2 therefore finds nothing, and one at 5
// finds bob. Launch B starts with no current userId; none carries over.
TEST_F(TQTMContextsTest, UserIdChangesAreStoredOncePerLaunchAndTold)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    {
        auto launchA = userLaunchAt(minutes(0));
        launchA->addDelegate(delegate);
        clock.setNow(at(minutes(1)));
        launchA->setUserId("alice");
        clock.setNow(at(minutes(2)));
        launchA->setUserId("alice"); // the same again: nothing stored, nobody told
        clock.setNow(at(minutes(3)));
        launchA->setUserId("bob");
        EXPECT_EQ(launchA->userId(), "bob");
    }
    // The delegate outlives launch A because this test holds it; it saw two values, since the
    // repeated alice was skipped.
    EXPECT_EQ(delegate->seen, (std::vector<std::optional<std::string>>{"alice", "bob"}));

    auto launchB = userLaunchAt(minutes(10));
    // One entry for launch A, holding its last user, stamped when it was set.
    EXPECT_EQ(launchB->userIdAt(at(minutes(2))), std::nullopt);
    EXPECT_EQ(launchB->userIdAt(at(minutes(5))), "bob");
    EXPECT_FALSE(launchB->userId());

    // Clearing removes launch A's entry, so the lookup that found bob now finds nothing.
    launchB->clearUserIdHistory();
    EXPECT_EQ(launchB->userIdAt(at(minutes(5))), std::nullopt);
}

// One delegate is removed, one is destroyed while still added, and one is added twice; setUserId
// still runs, tells the kept one exactly once and never tells the removed one.
TEST_F(TQTMContextsTest, AGoneDelegateIsNotTold)
{
    auto context = userLaunchAt(minutes(0));
    auto kept = std::make_shared<RecordingDelegate>();
    auto removed = std::make_shared<RecordingDelegate>();
    context->addDelegate(kept);
    context->addDelegate(removed);
    context->removeDelegate(removed);
    {
        auto dropped = std::make_shared<RecordingDelegate>();
        context->addDelegate(dropped);
    }
    context->addDelegate(kept); // already there: still told once
    context->setUserId("alice");
    EXPECT_EQ(kept->seen.size(), 1u);
    EXPECT_TRUE(removed->seen.empty());
}

TEST_F(TQTMContextsTest, UserIdRulesOfBothIngestionPaths)
{
    // Four bytes each, so 128 copies are 512 bytes but 256 UTF-16 units. 256 passes and 257 fails,
    // so the limit counts UTF-16 units, not bytes. The 'a' strings show the same bound at 256 and
    // 257. The two refusals give the two log lines counted below.
    const std::string smile = "\xf0\x9f\x98\x80"; // two UTF-16 units
    std::string longest;
    for (int i = 0; i < 128; ++i)
        longest += smile;
    EXPECT_TRUE(TQTMUserIdContext::isUserIdValidForTelemetry(longest));
    EXPECT_FALSE(TQTMUserIdContext::isUserIdValidForTelemetry(longest + "x"));
    EXPECT_TRUE(TQTMUserIdContext::isUserIdValidForTelemetry(std::string(256, 'a')));
    EXPECT_FALSE(TQTMUserIdContext::isUserIdValidForTelemetry(std::string(257, 'a')));
    EXPECT_TRUE(TQTMUserIdContext::isUserIdValidForTelemetry(std::nullopt));
    EXPECT_TRUE(TQTMUserIdContext::isUserIdValidForTelemetry(""));
    EXPECT_EQ(logs.count("userId is limited to 256 characters."), 2u);

    logs.clear();
    // Each case holds a userId, whether it is valid, and the last message logged (nullopt when
    // nothing is logged). A "c:" prefix is taken off before the empty check, an unprefixed id
    // passes, and any other prefix, even an empty one, is refused.
    const std::tuple<std::optional<std::string>, bool, std::optional<std::string>> cases[] = {
        {std::nullopt, true, std::nullopt},
        {"c:alice", true, std::nullopt},
        {"alice", true, std::nullopt},
        {"", false, "userId must not be empty."},
        {"c:", false, "userId must not be empty."},
        {"x:alice", false, "userId prefix must be 'c', 'x' is not supported."},
        {":alice", false, "userId prefix must be 'c', '' is not supported."},
    };
    for (const auto& [userId, valid, message] : cases) {
        logs.clear();
        EXPECT_EQ(TQTMUserIdContext::isUserIdValidForOneCollector(userId), valid)
            << userId.value_or("nil");
        const auto messages = logs.messages();
        // Only the last message is compared, so earlier lines logged by the same call do not
        // matter.
        EXPECT_EQ(messages.empty() ? std::nullopt : std::optional(messages.back()), message);
    }

    // "c:" is added only when no prefix is present; "x:alice" passes unchanged even though the
    // collector check above refuses it.
    EXPECT_EQ(TQTMUserIdContext::prefixedUserIdFromUserId("alice"), "c:alice");
    EXPECT_EQ(TQTMUserIdContext::prefixedUserIdFromUserId("x:alice"), "x:alice");
    EXPECT_EQ(TQTMUserIdContext::prefixedUserIdFromUserId(std::nullopt), std::nullopt);
}
