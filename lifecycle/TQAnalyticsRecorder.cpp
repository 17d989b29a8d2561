/*
 * Collects named analytics events, filters and rate-limits them, and sends them in batches from a
 * background sender thread. post sanitizes a name and queue applies the allow and deny lists and a
 * per-name minimum interval before the name waits in pending_. runSender polls every half second
 * and decides from the quiet time, the batch threshold and the send interval whether sendPending
 * should take the whole queue. After each send, the interval or the threshold that triggered it
 * doubles, up to the limits configure reads from the remote parameters. storeMutex_ guards the
 * queue, the parameters and the per-name times, which outlive the process in an encoded file that
 * stop writes after a possible last short send.
 */
#include "lifecycle/TQAnalyticsRecorder.h"

#include "lifecycle/TQNetworkWait.h"
#include "platform/system/AppInfo.h"
#include "platform/system/AsciiText.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/Base64.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "platform/tqkit/TQKitSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// The time of the last request, kept in the TQKit settings as decimal seconds under this section
// and key; lastRequestTime reads it and sendPending writes it.
constexpr const char* kLastRequestSection = "TQSetting";
constexpr const char* kLastRequestKey = "LastIntroToolTipTimeStamp2";
constexpr auto kPollInterval = std::chrono::milliseconds(500);
// Ordinary sends give the request this long; only the final send in stop uses the shorter limit
// below.
constexpr int kRequestTimeoutMs = 10000;
// The last send at shutdown: the application must end within 2 s of its last window closing, and
// the rest of its end takes well under a second. A batch that misses it is lost, as after a
// failed request.
constexpr int kFinalRequestTimeoutMs = 1000;
// Longer names are cut to this many bytes before sanitizing.
constexpr size_t kMaxNameBytes = 259;
// Bounds the outer folding loop; a single pass already folds every run, since each replacement is
// searched again at the same place.
constexpr int kMaxCollapsePasses = 16;

// Strips every byte at or below 32 (space and the control characters) from both ends; an all-blank
// text gives an empty string.
std::string trimControls(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(begin, end - begin);
}

// Always gives at least one part: an empty text gives one empty part and a trailing separator an
// empty last part, so "a," gives "a" and "".
std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Reads a comma-separated remote list, so " Foo, ,bar" gives "foo" and "bar".
std::vector<std::string> parseList(const std::string& text)
{
    std::vector<std::string> list;
    for (const std::string& part : splitAt(text, ',')) {
        std::string item = trimControls(part);
        item = sonvale::ascii::toLower(item);
        if (!item.empty())
            list.push_back(std::move(item));
    }
    return list;
}

// Substring match, not equality: an entry "file" matches both "open_file" and "file_saved".
bool containsAny(const std::string& name, const std::vector<std::string>& entries)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&name](const std::string& entry) { return name.find(entry) != std::string::npos; });
}

// The request of one batch: who sends it, then one line per event in queue order.
std::vector<std::string> requestLines(const std::vector<std::string>& batch)
{
    // Three header lines, each with an empty value where the app info lacks that key, then the
    // events.
    const sonvale::AppInfo& app = sonvale::AppInfo::main();
    std::vector<std::string> lines{
        "product:sonva1",
        "version:" + app.stringForInfoDictionaryKey(sonvale::AppInfo::kShortVersionKey).value_or(""),
        "build:" + app.stringForInfoDictionaryKey(sonvale::AppInfo::kVersionKey).value_or(""),
    };
    for (const std::string& name : batch)
        lines.push_back("event:" + name);
    return lines;
}

} // namespace

// Cuts the name at kMaxNameBytes or its first zero byte, lower-cases it, and turns spaces, control
// bytes, bytes above 127 (negative as signed char) and the listed punctuation into underscores. It
// then strips underscores and blanks at both ends and folds runs of underscores. Example: "Open
// File--Now!" becomes "open_file__now_", then "open_file__now", then "open_file_now". A null or
// all-punctuation name gives an empty string, which post drops.
std::string TQAnalyticsSanitizeEventName(const char* name)
{
    if (!name)
        return {};
    std::string text(name, strnlen(name, kMaxNameBytes));
    for (char& c : text) {
        c = sonvale::ascii::toLower(c);
        if (static_cast<signed char>(c) <= 32 || std::strchr("&*$#@-+=.,?!", c))
            c = '_';
    }
    while (!text.empty() && (text.back() == '_' || static_cast<unsigned char>(text.back()) < 33))
        text.pop_back();
    size_t begin = 0;
    while (begin < text.size() && (text[begin] == '_' || static_cast<unsigned char>(text[begin]) <= 32))
        ++begin;
    text.erase(0, begin);
    for (int pass = 0; pass < kMaxCollapsePasses && text.find("__") != std::string::npos; ++pass) {
        size_t at = 0;
        while ((at = text.find("__", at)) != std::string::npos)
            text.replace(at, 2, "_");
    }
    return text;
}

// Runs the recorder's sender loop, stopping when the thread is asked to stop; the destructor
// requests the stop and joins, so destroying it waits for the loop to end.
class TQAnalyticsRecorder::SenderThread final : public TQKitThread {
public:
    explicit SenderThread(TQAnalyticsRecorder& recorder) : recorder_(recorder) {}
    ~SenderThread() override
    {
        RequestStop();
        Join();
    }

protected:
    void Run() override
    {
        recorder_.runSender([this] { return StopRequested(); });
    }

private:
    TQAnalyticsRecorder& recorder_;
};

// The sender thread is created here but only started by post; both current values begin at the
// start values of params_ and configure sets them again.
TQAnalyticsRecorder::TQAnalyticsRecorder(TQAnalyticsServices services)
    : services_(std::move(services)), sender_(std::make_unique<SenderThread>(*this))
{
    sendInterval_ = static_cast<uint64_t>(params_.sendIntervalStart);
    batchThreshold_ = static_cast<uint64_t>(params_.batchThresholdStart);
}

TQAnalyticsRecorder::~TQAnalyticsRecorder()
{
    {
        // stopping_ is set under wakeMutex_ before notifying, so a sender waiting in sleep cannot
        // miss the wake-up; resetting sender_ then joins the thread.
        std::lock_guard lock(wakeMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    sender_.reset();
}

int64_t TQAnalyticsRecorder::now() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(services_.clock->now().time_since_epoch()).count();
}

void TQAnalyticsRecorder::configure(bool enabledDefault)
{
    const TQKitRemoteParams& remote = *services_.params;
    const bool loaded = remote.isLoaded();
    // Each remote number falls back to its built-in default when the parameters are not loaded or
    // the value is below 1.
    auto read = [&](const char* name, int defaultValue) {
        if (!loaded)
            return defaultValue;
        const int value = remote.readInt(name, defaultValue);
        return value < 1 ? defaultValue : value;
    };
    const TQAnalyticsParams defaults;
    TQAnalyticsParams params;
    params.eventInterval = read("TQAppAn002", defaults.eventInterval);
    params.sendIntervalStart = read("TQAppAn003", defaults.sendIntervalStart);
    params.sendIntervalMax = read("TQAppAn004", defaults.sendIntervalMax);
    params.batchThresholdStart = read("TQAppAn005", defaults.batchThresholdStart);
    params.batchThresholdMax = read("TQAppAn006", defaults.batchThresholdMax);
    params.quietTime = read("TQAppAn007", defaults.quietTime);

    std::lock_guard lock(storeMutex_);
    params_ = params;
    // Every call restarts both current values from the start values, undoing any earlier doubling.
    sendInterval_ = static_cast<uint64_t>(params.sendIntervalStart);
    batchThreshold_ = static_cast<uint64_t>(params.batchThresholdStart);
    // When nothing is loaded the allow and deny lists keep their earlier contents.
    if (loaded) {
        allowList_ = parseList(remote.readText("TQAppAn108", ""));
        denyList_ = parseList(remote.readText("TQAppAn109", ""));
    }
    // The remote flag can only switch recording on: above 0 it gives true, otherwise
    // enabledDefault decides.
    enabled_ = loaded && remote.readInt("TQAppAn001", 0) > 0 ? true : enabledDefault;
    // Per-name times are read once, on the first call that leaves recording on.
    if (enabled_ && !eventTimesLoaded_)
        loadEventTimesLocked();
}

void TQAnalyticsRecorder::post(const char* name)
{
    if (!name || !*name || !enabled_)
        return;
    const std::string sanitized = TQAnalyticsSanitizeEventName(name);
    if (sanitized.empty())
        return;
    // Advanced for every sanitized name, even one queue then rejects, so a rejected event still
    // delays a quiet-time send.
    lastEventTime_.exchange(now());
    if (!queue(sanitized))
        return;
    if (!services_.startsSenderThread)
        return;
    // senderStartMutex_ keeps this start from racing stop, which joins under the same lock; once
    // stopping_ is set the thread is not started again.
    std::lock_guard lock(senderStartMutex_);
    if (!sender_->IsRunning() && !stopping_) {
        sender_->Join(); // a sender that ended on its own is joined before it starts again
        sender_->Start();
    }
}

bool TQAnalyticsRecorder::queue(const std::string& name)
{
    std::lock_guard lock(storeMutex_);
    if (name.empty())
        return false;
    if (!allowList_.empty() && !containsAny(name, allowList_))
        return false;
    if (containsAny(name, denyList_))
        return false;
    // A name not seen yet is inserted with time 0 and so passes; a seen name is accepted again
    // only eventInterval seconds after its last acceptance: with 60, a name accepted at 100 is
    // refused until 160.
    int64_t& lastAccepted = eventTimes_[name];
    if (now() - lastAccepted < params_.eventInterval)
        return false;
    lastAccepted = now();
    pending_.push_back(name);
    return true;
}

void TQAnalyticsRecorder::requestFlush()
{
    // Only marks the request: the sender sends on its next poll if anything is pending, and clears
    // the mark unused otherwise.
    if (enabled_)
        flushRequested_.exchange(true);
}

void TQAnalyticsRecorder::sleep(std::chrono::milliseconds duration, const TQAnalyticsServices::ShouldStop& shouldStop)
{
    // A sleep supplied by the services replaces the condition wait; otherwise the wait ends early
    // once stopping_ is set or shouldStop answers true.
    if (services_.sleep) {
        services_.sleep(duration, shouldStop);
        return;
    }
    std::unique_lock lock(wakeMutex_);
    wake_.wait_for(lock, duration, [&] { return stopping_.load() || shouldStop(); });
}

bool TQAnalyticsRecorder::waitForNetwork(const TQAnalyticsServices::ShouldStop& shouldStop)
{
    // The network wait sleeps through this recorder's sleep, so a stop also cuts it short; a false
    // answer ends runSender.
    return TQWaitForNetwork(
        services_.isReachable, [&](std::chrono::milliseconds duration) { sleep(duration, shouldStop); }, shouldStop);
}

void TQAnalyticsRecorder::runSender(const TQAnalyticsServices::ShouldStop& shouldStop)
{
    // Each poll takes a snapshot under storeMutex_, then picks one case: nothing pending or no
    // event yet clears any flush request; a flush request sends at once; otherwise, once quietTime
    // seconds have passed since the last event, a queue below the threshold is sent only when
    // sendInterval seconds have passed since the last request, and a fuller queue is sent at once.
    while (!shouldStop()) {
        if (!waitForNetwork(shouldStop))
            return;
        size_t count = 0;
        TQAnalyticsParams params;
        uint64_t threshold = 0;
        uint64_t interval = 0;
        {
            std::lock_guard lock(storeMutex_);
            count = pending_.size();
            params = params_;
            threshold = batchThreshold_;
            interval = sendInterval_;
        }
        const int64_t lastEvent = lastEventTime_.load();
        if (count == 0 || lastEvent == 0) {
            flushRequested_.exchange(false);
        } else if (flushRequested_.exchange(false)) {
            sendPending(shouldStop, kRequestTimeoutMs);
        } else if (now() - lastEvent >= params.quietTime) {
            if (count < threshold) {
                if (now() - lastRequestTime() >= static_cast<int64_t>(interval)) {
                    sendPending(shouldStop, kRequestTimeoutMs);
                    std::lock_guard lock(storeMutex_);
                    // Doubles after each interval-driven send, whatever its outcome, up to the
                    // maximum: from 60 it goes to 120, then to 200 when the maximum is 200.
                    sendInterval_ = std::min<uint64_t>(interval * 2, static_cast<uint64_t>(params.sendIntervalMax));
                }
            } else {
                sendPending(shouldStop, kRequestTimeoutMs);
                std::lock_guard lock(storeMutex_);
                // Doubles after each threshold-driven send: with a start of 10 and a maximum of 40
                // it goes 10, 20, 40, 40.
                batchThreshold_ = std::min<uint64_t>(threshold * 2, static_cast<uint64_t>(params.batchThresholdMax));
            }
        }
        sleep(kPollInterval, shouldStop);
    }
}

int64_t TQAnalyticsRecorder::lastRequestTime() const
{
    std::lock_guard lock(storeMutex_);
    // A missing stored value reads as 0, so the first interval check passes at once.
    return std::atoll(TQKitSettingReadText(kLastRequestSection, kLastRequestKey).c_str());
}

bool TQAnalyticsRecorder::sendPending(const TQAnalyticsServices::ShouldStop& shouldStop, int timeoutMs)
{
    if (!services_.isReachable())
        return false;
    std::vector<std::string> batch;
    {
        std::lock_guard lock(storeMutex_);
        // Swapping takes the whole queue and leaves pending_ empty, so events queued during the
        // request collect apart from this batch.
        batch.swap(pending_);
    }
    if (batch.empty())
        return false;

    const bool ok = services_.webRequest(requestLines(batch), shouldStop, timeoutMs);
    lastRequestOk_ = ok;

    std::lock_guard lock(storeMutex_);
    // Written whether or not the request succeeded, so a failure also waits out the send interval.
    TQKitSettingWriteText(kLastRequestSection, kLastRequestKey, std::to_string(now()).c_str());
    // A failed batch returns to the queue only when nothing new arrived meanwhile; otherwise it is
    // dropped.
    if (!ok && pending_.empty())
        pending_ = std::move(batch);
    return ok;
}

void TQAnalyticsRecorder::stop()
{
    {
        // The sender is stopped and joined first, under senderStartMutex_ so post cannot restart
        // it; only then does the final send run on this thread with the short timeout, skipped
        // when the last request failed, and the event times are saved last.
        std::lock_guard lock(wakeMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    {
        std::lock_guard lock(senderStartMutex_);
        sender_->RequestStop();
        sender_->Join();
    }
    if (services_.isReachable() && lastRequestOk_)
        sendPending({}, kFinalRequestTimeoutMs);
    saveEventTimes();
}

std::vector<std::string> TQAnalyticsRecorder::pending() const
{
    std::lock_guard lock(storeMutex_);
    return pending_;
}

uint64_t TQAnalyticsRecorder::currentSendInterval() const
{
    std::lock_guard lock(storeMutex_);
    return sendInterval_;
}

uint64_t TQAnalyticsRecorder::currentBatchThreshold() const
{
    std::lock_guard lock(storeMutex_);
    return batchThreshold_;
}

std::map<std::string, int64_t> TQAnalyticsRecorder::eventTimes() const
{
    std::lock_guard lock(storeMutex_);
    return eventTimes_;
}

// --- Event-time file ------------------------------------------------------------------------------

std::string TQAnalyticsRecorder::encodeEventTimes(const std::vector<std::string>& items)
{
    // Items are lower-cased, deduplicated and sorted by the set, joined with newlines and
    // base64-encoded; an empty list encodes an empty text.
    std::set<std::string> unique;
    for (std::string item : items) {
        item = sonvale::ascii::toLower(item);
        unique.insert(std::move(item));
    }
    std::string joined;
    for (const std::string& item : unique) {
        if (!joined.empty())
            joined += '\n';
        joined += item;
    }
    return sonvale::base64Encode(joined);
}

std::vector<std::string> TQAnalyticsRecorder::decodeEventTimes(const std::string& packed)
{
    // Blanks around the stored text are ignored; text that does not decode, or decodes to nothing,
    // gives an empty list.
    const std::optional<std::vector<uint8_t>> bytes = sonvale::base64Decode(trimControls(packed));
    if (!bytes || bytes->empty())
        return {};
    return splitAt(std::string(bytes->begin(), bytes->end()), '\n');
}

void TQAnalyticsRecorder::saveEventTimes()
{
    std::lock_guard lock(storeMutex_);
    // A run that never switched recording on (offline, say) has not read the file: read it first
    // so that saving keeps what earlier runs recorded.
    if (!eventTimesLoaded_)
        loadEventTimesLocked();
    const int64_t current = now();
    std::vector<std::string> items;
    for (const auto& [name, time] : eventTimes_) {
        // Only times still inside eventInterval are kept, as "name:seconds"; older ones and times
        // ahead of now are dropped.
        const auto age = static_cast<int32_t>(current - time);
        if (age >= 0 && age < params_.eventInterval)
            items.push_back(name + ":" + std::to_string(time));
    }
    const std::filesystem::path file = services_.eventTimeFile();
    if (file.empty())
        return;
    std::error_code error;
    // A directory that cannot be created is not reported, and the write's result is ignored as
    // well.
    std::filesystem::create_directories(file.parent_path(), error);
    (void)sonvale::writeFileAtomically(file, encodeEventTimes(items));
}

void TQAnalyticsRecorder::loadEventTimes()
{
    std::lock_guard lock(storeMutex_);
    loadEventTimesLocked();
}

void TQAnalyticsRecorder::loadEventTimesLocked()
{
    // Marked loaded before reading, so a missing file is not read again by configure or
    // saveEventTimes.
    eventTimesLoaded_ = true;
    const std::filesystem::path file = services_.eventTimeFile();
    const std::optional<std::string> content = file.empty() ? std::nullopt : sonvale::readWholeFile(file);
    if (!content)
        return;
    const int64_t current = now();
    for (const std::string& item : decodeEventTimes(*content)) {
        std::vector<std::string> fields;
        // Blank fields are dropped before counting, so "name::5" still yields a name and a time.
        for (const std::string& field : splitAt(item, ':')) {
            std::string trimmed = trimControls(field);
            if (!trimmed.empty())
                fields.push_back(std::move(trimmed));
        }
        if (fields.size() < 2)
            continue;
        const int64_t time = std::atoi(fields[1].c_str());
        // Keeps times from 1 up to, but not including, eventInterval seconds ago: with now 1000
        // and an interval of 60, 950 is kept while 940 and 1010 are dropped.
        if (time < 1 || current - time >= params_.eventInterval || static_cast<int32_t>(current - time) < 0)
            continue;
        eventTimes_[fields[0]] = time;
    }
}
