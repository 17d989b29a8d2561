// The update feed fetched from a server on the loopback interface: its answer becomes the
// application parameters, and a feed that never answers does not hold the application's end.

#include "platform/tqkit-ui/TQKitRemoteConfig.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Serves the feed at /feed: at once, or only when released.
class FeedServer {
public:
    explicit FeedServer(bool answers) : answers_(answers)
    {
        server_.Get("/feed", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            ++requests_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return answers_; });
            response.set_content(R"({"TQTestFeedValue": 7})", "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        serving_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(5ms);
        setenv("SONVALE_UPDATE_URL", ("http://127.0.0.1:" + std::to_string(port_) + "/feed").c_str(), 1);
    }
    ~FeedServer()
    {
        unsetenv("SONVALE_UPDATE_URL");
        release();
        server_.stop();
        serving_.join();
    }

    bool waitForRequest()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [this] { return requests_ > 0; });
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        answers_ = true;
        changed_.notify_all();
    }

private:
    httplib::Server server_;
    std::thread serving_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool answers_;
    int requests_ = 0;
};

TEST(TQKitRemoteConfigTest, TheFeedsAnswerBecomesTheParametersOnTheMainThread)
{
    sonvale::test::TempHome home;
    FeedServer feed(true);
    TQKitRemoteConfigLoad();
    EXPECT_TRUE(QTest::qWaitFor([] { return TQKitRemoteParams::shared().readInt("TQTestFeedValue", 0) == 7; }, 60000));
}

TEST(TQKitRemoteConfigTest, AFeedThatNeverAnswersIsGivenUpWhenTheApplicationEnds)
{
    sonvale::test::TempHome home;
    FeedServer feed(false);
    TQKitRemoteConfigLoad();
    ASSERT_TRUE(feed.waitForRequest());
    TQKitRemoteConfigCancel();
    // The application object waits for this pool when it goes. The server still holds the request,
    // and the fetch's own time-out (15 s) is far off.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
}

} // namespace
