/*
 * Tests TQAnalyticsRecorder through TQAnalyticsServices with a fake clock, reachability, network
 * and sleep, so the sender loop runs in simulated time under runSender and each request is
 * recorded as a Request. Tests post events, drive the sender to a given second, and check which
 * names were queued, when each request went out and how batch threshold and send interval change.
 * The event-time file lives in a temporary home and is checked across recorders built one after
 * another. Two tests swap the fakes for a real sender thread, the system clock and a loopback HTTP
 * server that can hold its answers, to check that stop() does not wait on a hanging request.
 */
#include "lifecycle/TQAnalyticsRecorder.h"

#include "platform/tqkit/TQKitRemoteParams.h"
#include "platform/tqkit/TQKitSettings.h"
#include "platform/tqkit/TQKitWebRequest.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <future>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

// One call of the fake webRequest: the simulated second it happened, the event names from its
// lines, and the timeout the recorder passed.
struct Request {
    int64_t at; // seconds after the start
    std::vector<std::string> events;
    int timeoutMs;
};

class TQAnalyticsRecorderTest : public ::testing::Test {
protected:
    void SetUp() override { configureWith(R"({"TQAppAn001": 1})"); }

    // Builds a new recorder on fresh params, so each call starts with an empty queue; params must
    // be loaded before configure reads them.
    void configureWith(const std::string& json)
    {
        // The temporary stream is flushed and closed at the end of this statement, before params_
        // loads the file.
        std::ofstream(home_.path() / "params.json") << json;
        params_ = std::make_unique<TQKitRemoteParams>(home_.path() / "params.json");
        ASSERT_TRUE(params_->load());
        recorder_ = makeRecorder();
        recorder_->configure(false);
    }

    std::unique_ptr<TQAnalyticsRecorder> makeRecorder()
    {
        // isReachable, the request outcome and the duringRequest_ hook read fixture fields, so a
        // test can change them between calls; sleep advances clock_ instead of waiting, which
        // fires callbacks set with callAfter; startsSenderThread is false so only runSender drives
        // the loop.
        return std::make_unique<TQAnalyticsRecorder>(TQAnalyticsServices{
            .clock = &clock_,
            .params = params_.get(),
            .isReachable = [this] { return reachable_; },
            .webRequest =
                [this](const std::vector<std::string>& lines, const TQAnalyticsServices::ShouldStop&, int timeoutMs) {
                    Request request{seconds(), {}, timeoutMs};
                    for (const std::string& line : lines)
                        if (line.starts_with("event:"))
                            request.events.push_back(line.substr(6));
                    requests_.push_back(request);
                    // Runs while the request is in flight, letting a test post during a send.
                    if (duringRequest_)
                        duringRequest_();
                    return requestsSucceed_;
                },
            .sleep = [this](std::chrono::milliseconds duration, const auto&) { clock_.advance(duration); },
            .eventTimeFile = [this] { return home_.path() / "DiscogsTempKey.bin"; },
            .startsSenderThread = false,
        });
    }

    // Whole simulated seconds since start_, truncated.
    int64_t seconds() const
    {
        return std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - start_).count();
    }
    void postAt(int64_t second, const char* name)
    {
        // callAfter takes a delay, so the absolute second becomes one relative to the current fake
        // time; the callback keeps the name pointer, which the string literals passed here
        // outlive.
        clock_.callAfter(start_ + std::chrono::seconds(second) - clock_.now(), [this, name] { recorder_->post(name); });
    }
    void runSenderUntil(int64_t second)
    {
        // runSender checks the predicate and ends its loop once the fake clock reaches the given
        // second.
        recorder_->runSender([this, second] { return seconds() >= second; });
    }

    sonvale::test::TempHome home_;
    sonvale::FakeClock clock_;
    // Declared after clock_, so it is initialised from an already constructed clock.
    const sonvale::TimePoint start_ = clock_.now();
    std::unique_ptr<TQKitRemoteParams> params_;
    std::unique_ptr<TQAnalyticsRecorder> recorder_;
    bool reachable_ = true;
    bool requestsSucceed_ = true;
    std::function<void()> duringRequest_;
    std::vector<Request> requests_;
};

TEST(TQAnalyticsSanitizeTest, NamesAreNormalisedAsRecorded)
{
    // Letters are lower-cased, every run of other characters, including tabs, newlines and '_'
    // itself, becomes one '_', leading and trailing separators go, and the trailing non-ASCII
    // bytes leave no trace; a name of separators alone becomes empty.
    const std::pair<const char*, const char*> cases[] = {
        {"AE Cnv.Main--Wnd!!", "ae_cnv_main_wnd"},
        {"ae_cnv_conv_srctype_.flac", "ae_cnv_conv_srctype_flac"},
        {"__ae\t\ncnv__", "ae_cnv"},
        {"ae_caf\xc3\xa9", "ae_caf"},
        {"&*$#@-+=.,?!", ""},
        {"____", ""},
        {"   ", ""},
        {"a________________________________________________________b", "a_b"},
    };
    for (const auto& [raw, recorded] : cases)
        EXPECT_EQ(TQAnalyticsSanitizeEventName(raw), recorded) << raw;
    // 400 characters are cut to 259.
    EXPECT_EQ(TQAnalyticsSanitizeEventName(std::string(400, 'x').c_str()).size(), 259u);
}

TEST_F(TQAnalyticsRecorderTest, AllowAndDenyListsFilterBySubstring)
{
    // TQAppAn108 holds " CNV ,, ": items are trimmed, empty ones skipped and matched regardless of
    // case, so only names containing cnv pass; TQAppAn109 then drops names containing appirater.
    configureWith(R"({"TQAppAn001": 1, "TQAppAn108": " CNV ,, ", "TQAppAn109": "appirater"})");
    recorder_->post("ae_cnv_conv_start");
    recorder_->post("ae_appirater_rate");
    recorder_->post("ae_page_app");
    EXPECT_EQ(recorder_->pending(), std::vector<std::string>{"ae_cnv_conv_start"});

    // Without TQAppAn108 every name passes except those containing appirater, which drops
    // ae_cnv_appirater_x although it also contains cnv.
    configureWith(R"({"TQAppAn001": 1, "TQAppAn109": "appirater"})");
    recorder_->post("ae_page_app");
    recorder_->post("ae_cnv_appirater_x");
    EXPECT_EQ(recorder_->pending(), std::vector<std::string>{"ae_page_app"});
}

TEST_F(TQAnalyticsRecorderTest, EventsAreDroppedUntilRecordingIsSwitchedOn)
{
    configureWith(R"({"TQAppAn001": 0})");
    recorder_->post("ae_cnv_conv_start");
    EXPECT_TRUE(recorder_->pending().empty());
    EXPECT_FALSE(recorder_->isEnabled());
}

TEST_F(TQAnalyticsRecorderTest, EachNameIsQueuedOncePerInterval)
{
    recorder_->post("ae_cnv_conv_start");
    // After 10799 s, AE_CNV_CONV_START sanitizes to the same name and is still inside its
    // interval, so it is dropped; one second more reaches 10800 s and the name is queued again.
    clock_.advance(10799s);
    recorder_->post("AE_CNV_CONV_START");
    EXPECT_EQ(recorder_->pending().size(), 1u);
    clock_.advance(1s);
    recorder_->post("ae_cnv_conv_start");
    EXPECT_EQ(recorder_->pending().size(), 2u);
}

// With the defaults and one event at a time: the first waits for the 30-s quiet time and is sent
// at once (threshold 1, which then doubles); later single events wait for the send interval since
// the last request, which doubles 300, 600, 1200 and stays at 1800.
TEST_F(TQAnalyticsRecorderTest, TheSenderFollowsQuietTimeThresholdAndIntervalOnItsTimeline)
{
    // Trace: ae_one at 0 is sent at 30 after the quiet time; then an interval of 300 gives 330 for
    // ae_two, 600 gives 930 for ae_three, 1200 gives 2130 for ae_four, and 1800 gives 3930 and
    // 5730 for ae_five and ae_six, each posted before its slot and alone in its request.
    recorder_->post("ae_one");
    postAt(100, "ae_two");
    postAt(400, "ae_three");
    postAt(1000, "ae_four");
    postAt(2200, "ae_five");
    postAt(3950, "ae_six");
    runSenderUntil(6000);

    ASSERT_EQ(requests_.size(), 6u);
    const int64_t expected[] = {30, 330, 930, 2130, 3930, 5730};
    const char* names[] = {"ae_one", "ae_two", "ae_three", "ae_four", "ae_five", "ae_six"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(requests_[i].at, expected[i]) << i;
        EXPECT_EQ(requests_[i].events, std::vector<std::string>{names[i]}) << i;
    }
    // The threshold doubled once, from 1 to 2, and the interval ended at 1800.
    EXPECT_EQ(recorder_->currentBatchThreshold(), 2u);
    EXPECT_EQ(recorder_->currentSendInterval(), 1800u);
}

TEST_F(TQAnalyticsRecorderTest, AFlushSendsAtOnceAndAFlushOfNothingIsForgotten)
{
    // A flush asked for before anything is queued is not remembered: ae_one, posted at 10, still
    // waits for the quiet time, so nothing is sent by second 11.
    recorder_->requestFlush();
    postAt(10, "ae_one");
    runSenderUntil(11);
    EXPECT_TRUE(requests_.empty()); // the early flush found an empty queue

    // With ae_one queued, a flush sends at the current second, 11, instead of at 40.
    recorder_->requestFlush();
    runSenderUntil(12);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].at, 11);
    EXPECT_EQ(recorder_->currentBatchThreshold(), 1u); // a flush doubles nothing
}

TEST_F(TQAnalyticsRecorderTest, WithoutNetworkTheSenderWaitsAndSendsSoonAfterItReturns)
{
    reachable_ = false;
    // Unreachable for the first 100 s; the window from 103 to 106 allows for the step at which the
    // sender checks reachability again, the quiet time having long passed.
    recorder_->post("ae_one");
    clock_.callAfter(100s, [this] { reachable_ = true; });
    runSenderUntil(200);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_GE(requests_[0].at, 103);
    EXPECT_LE(requests_[0].at, 106);
}

TEST_F(TQAnalyticsRecorderTest, AFailedBatchReturnsUnlessNewEventsCameMeanwhile)
{
    requestsSucceed_ = false;
    recorder_->post("ae_one");
    recorder_->post("ae_two");
    // The failed request makes sendPending return false and puts both names back in their order,
    // and a TQSetting text value has been written all the same.
    EXPECT_FALSE(recorder_->sendPending({}, 10000));
    EXPECT_EQ(recorder_->pending(), (std::vector<std::string>{"ae_one", "ae_two"}));
    EXPECT_FALSE(TQKitSettingReadText("TQSetting", "LastIntroToolTipTimeStamp2").empty());

    // ae_three arrives during the failing send, and the failed batch is then dropped instead of
    // merged, leaving only ae_three.
    duringRequest_ = [this] { recorder_->post("ae_three"); };
    EXPECT_FALSE(recorder_->sendPending({}, 10000));
    EXPECT_EQ(recorder_->pending(), std::vector<std::string>{"ae_three"});
}

TEST_F(TQAnalyticsRecorderTest, TheEventTimeFileKeepsRecentTimesAndDropsOldAndFutureOnes)
{
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
    // Loading keeps ae_recent and ae_spaced, trimmed of spaces, and drops ae_old at exactly 10800
    // s, ae_future 5 s ahead, the malformed "broken" and a time of 0.
    std::ofstream(home_.path() / "DiscogsTempKey.bin")
        << TQAnalyticsRecorder::encodeEventTimes({"ae_recent:" + std::to_string(now - 100),
                                                  "ae_old:" + std::to_string(now - 10800),
                                                  "ae_future:" + std::to_string(now + 5), "broken", "ae_zero:0",
                                                  " ae_spaced : " + std::to_string(now - 5) + " "});
    recorder_ = makeRecorder();
    recorder_->configure(false);
    EXPECT_EQ(recorder_->eventTimes(),
              (std::map<std::string, int64_t>{{"ae_recent", now - 100}, {"ae_spaced", now - 5}}));

    // A name loaded from the file keeps its interval across the restart.
    recorder_->post("ae_recent");
    // ae_recent was seen 100 s ago, so only ae_new is queued.
    recorder_->post("ae_new");
    EXPECT_EQ(recorder_->pending(), std::vector<std::string>{"ae_new"});

    clock_.advance(10797s); // ae_recent and ae_spaced are now too old, ae_new is not
    // After 10797 s ae_recent is 10897 s old and ae_spaced 10802 s, both past 10800, while ae_new
    // is 10797 s old, so the reloaded map holds only ae_new at its posting time.
    recorder_->saveEventTimes();
    recorder_ = makeRecorder();
    recorder_->configure(false);
    EXPECT_EQ(recorder_->eventTimes(), (std::map<std::string, int64_t>{{"ae_new", now}}));
}

// The application must end within 2 s of its last window closing, and the rest of its end takes
// well under one: the last send gets one second at most.
TEST_F(TQAnalyticsRecorderTest, StoppingSendsTheQueueOnceWithinTheQuitsBudgetUnlessTheLastRequestFailed)
{
    // stop() sends the pending queue itself, once, with a timeout of at most 1000 ms, though no
    // sender loop ever ran.
    recorder_->post("ae_one");
    recorder_->stop();
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].events, std::vector<std::string>{"ae_one"});
    EXPECT_LE(requests_[0].timeoutMs, 1000);

    configureWith(R"({"TQAppAn001": 1})");
    requestsSucceed_ = false;
    recorder_->post("ae_two");
    // This failure is what stop() then checks: ae_two is back in the queue, yet stop() makes no
    // further request.
    EXPECT_FALSE(recorder_->sendPending({}, 10000));
    recorder_->stop();
    EXPECT_EQ(requests_.size(), 2u); // the failed one only
}

TEST_F(TQAnalyticsRecorderTest, ARunThatNeverRecordsKeepsTheEventTimeFile)
{
    // ae_one's time reaches the file before the recorder is replaced.
    recorder_->post("ae_one");
    recorder_->saveEventTimes();

    configureWith("{}"); // offline: recording stays off, the file is never loaded
    // Stopping a recorder that never recorded leaves the file as it was, so the next enabled
    // recorder still loads ae_one.
    recorder_->stop();
    configureWith(R"({"TQAppAn001": 1})");
    EXPECT_EQ(recorder_->eventTimes().count("ae_one"), 1u);
}

// A statistics service on the loopback interface that records each body and, while told to hang,
// holds its answers.
class StatsServer {
public:
    StatsServer()
    {
        // Each body is stored and announced before the handler waits, so waitForBodies also sees
        // requests that are being held; the handler blocks its server thread until hang(false).
        server_.Post("/stats", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            bodies_.push_back(request.body);
            changed_.notify_all();
            changed_.wait(lock, [this] { return !hang_; });
            response.set_content("ok:1\n", "text/plain");
        });
        // Binding to a free port first makes the URL known before listening starts; the loop waits
        // until the listening thread runs, so no request comes too early.
        const int port = server_.bind_to_any_port("127.0.0.1");
        serving_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(5ms);
        url_ = "http://127.0.0.1:" + std::to_string(port) + "/stats";
    }
    ~StatsServer()
    {
        // Held handlers are released first, otherwise stop() and join() could wait on them
        // forever.
        hang(false);
        server_.stop();
        serving_.join();
    }

    void hang(bool hang)
    {
        std::lock_guard lock(mutex_);
        hang_ = hang;
        changed_.notify_all();
    }
    // The bodies once there are `count` of them; empty when they do not come.
    std::vector<std::string> waitForBodies(size_t count)
    {
        std::unique_lock lock(mutex_);
        // Bounded at 60 s, so a missing request fails the test instead of hanging it; the copy is
        // taken under the lock.
        if (!changed_.wait_for(lock, 60s, [&] { return bodies_.size() >= count; }))
            return {};
        return bodies_;
    }

    // A recorder with its real sender thread that sends here.
    std::unique_ptr<TQAnalyticsRecorder> makeRecorder(const TQKitRemoteParams& params, const sonvale::test::TempHome& home)
    {
        // System clock, constant reachability, a real HTTP request to url_ and the recorder's own
        // sender thread; ShouldStop reaches TQKitWebRequestTo through a captureless lambda that
        // calls it via the context pointer, or as null when empty, and eventTimeFile captures home
        // by reference, so home must outlive the recorder.
        auto recorder = std::make_unique<TQAnalyticsRecorder>(TQAnalyticsServices{
            .clock = &sonvale::systemClock(),
            .params = &params,
            .isReachable = [] { return true; },
            .webRequest =
                [this](const std::vector<std::string>& lines, const TQAnalyticsServices::ShouldStop& shouldStop, int timeout) {
                    TQKitWebResponseRecord response;
                    return TQKitWebRequestTo(
                        url_, lines,
                        shouldStop ? +[](void* context) { return (*static_cast<const TQAnalyticsServices::ShouldStop*>(context))(); }
                                   : nullptr,
                        const_cast<TQAnalyticsServices::ShouldStop*>(&shouldStop), timeout, &response);
                },
            .sleep = {},
            .eventTimeFile = [&home] { return home.path() / "DiscogsTempKey.bin"; },
            .startsSenderThread = true,
        });
        recorder->configure(false);
        return recorder;
    }

private:
    httplib::Server server_;
    std::thread serving_;
    std::string url_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> bodies_;
    bool hang_ = false;
};

// The real sender thread: a batch reaches a server on the loopback interface, and stopping does
// not wait for a request that hangs.
TEST(TQAnalyticsSenderThreadTest, BatchesArriveAtTheServiceAndStoppingNeverWaitsForAHangingRequest)
{
    sonvale::test::TempHome home;
    std::ofstream(home.path() / "params.json") << R"({"TQAppAn001": 1, "TQAppAn007": 1})";
    TQKitRemoteParams params(home.path() / "params.json");
    ASSERT_TRUE(params.load());
    StatsServer server;
    const std::unique_ptr<TQAnalyticsRecorder> recorder = server.makeRecorder(params, home);

    recorder->post("ae_cnv_conv_start");
    const std::vector<std::string> first = server.waitForBodies(1);
    ASSERT_EQ(first.size(), 1u);
    // The body is lines of key:value text; both the event line and the product line must be in it.
    EXPECT_NE(first[0].find("event:ae_cnv_conv_start\n"), std::string::npos);
    EXPECT_NE(first[0].find("product:sonva1\n"), std::string::npos);

    // With the server holding answers, a flush sends the second event at once, and stop() must
    // return while that request is still unanswered.
    server.hang(true);
    recorder->post("ae_cnv_preferences");
    recorder->requestFlush();
    ASSERT_EQ(server.waitForBodies(2).size(), 2u);
    recorder->stop(); // returns while the server still holds the second request
}

// The last send at stop meets a service that never answers: it is cut at its bound, while the
// server still holds it, instead of keeping the application from ending.
TEST(TQAnalyticsSenderThreadTest, TheLastSendDoesNotWaitForAServiceThatHangsBeyondItsBound)
{
    sonvale::test::TempHome home;
    std::ofstream(home.path() / "params.json") << R"({"TQAppAn001": 1})";
    TQKitRemoteParams params(home.path() / "params.json");
    ASSERT_TRUE(params.load());
    StatsServer server;
    // Held from the start, so every request stays unanswered until the destructor releases it.
    server.hang(true);
    const std::unique_ptr<TQAnalyticsRecorder> recorder = server.makeRecorder(params, home);

    recorder->post("ae_cnv_conv_start"); // waits for the 30-s quiet time: only stop() sends it
    // stop() runs on another thread, so the test can wait for the body at the server and then
    // bound how long stop() takes.
    auto stopping = std::async(std::launch::async, [&recorder] { recorder->stop(); });
    const std::vector<std::string> last = server.waitForBodies(1);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_NE(last[0].find("event:ae_cnv_conv_start\n"), std::string::npos);
    // Far beyond the bound, far below the transport's own time-out of 30 s.
    EXPECT_EQ(stopping.wait_for(10s), std::future_status::ready);
}

} // namespace
