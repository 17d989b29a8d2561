/*
 * Reads application parameters from a JSON file, optionally overlays the members of an update
 * feed, and serves typed lookups of the result. load() builds the whole object before taking the
 * mutex, then swaps it into values_ in one step and takes the queue of waiting observers in the
 * same locked section. Readers copy one member out under the same mutex and convert it afterwards.
 * Observers queue in waiting_ until a load succeeds and run immediately once one has. The free
 * functions at the end route every call to the process-wide instance from shared().
 */
#include "platform/tqkit/TQKitRemoteParams.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/BoundedJson.h"
#include "platform/system/StoredFile.h"
#include "platform/system/XdgPaths.h"
#include "platform/tqkit/TQKitTextBuffer.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <limits>

namespace {

// Booleans become 1 or 0. Numbers within int range are truncated toward zero, so 3.7 gives 3 and
// 3e10 gives nullopt. Text must be a whole decimal integer with nothing around it, so "42" gives
// 42, while "42x", " 42", "+42" and "" give nullopt. Text that overflows int is rejected because
// from_chars reports an error.
std::optional<int> intFromJson(const nlohmann::json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number()) {
        const double number = value.get<double>();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(number);
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        int number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size() && !text.empty())
            return number;
    }
    return std::nullopt;
}

} // namespace

TQKitRemoteParams::TQKitRemoteParams(std::optional<std::filesystem::path> file)
    : file_(std::move(file))
{
}

TQKitRemoteParams::~TQKitRemoteParams() = default;

TQKitRemoteParams& TQKitRemoteParams::shared()
{
    static TQKitRemoteParams params;
    return params;
}

bool TQKitRemoteParams::load() { return load(std::nullopt); }

bool TQKitRemoteParams::load(const std::optional<std::string>& feed)
{
    // The default path is resolved on every load, so it follows the data folder as it is at that
    // moment.
    const std::filesystem::path file = file_.value_or(sonvale::sonvaleDataDir() / "params.json");
    const sonvale::StoredFileReading reading = sonvale::readStoredFile(file, kMaxFileBytes);
    const std::optional<std::string>& content = reading.content;
    if (reading.foreign) {
        const std::string line = sonvale::setFileAside(file, "The application parameters", reading.why).line;
        std::fprintf(stderr, "Sonvale: %s They keep their defaults.\n", line.c_str());
    } else if (!content && !reading.why.empty()) {
        std::fprintf(stderr, "Sonvale: %s; application parameters keep their defaults.\n", reading.why.c_str());
    }
    nlohmann::json parsed = content ? sonvale::parseJsonBounded(*content) : nlohmann::json();
    if (content && (parsed.is_discarded() || !parsed.is_object()))
        std::fprintf(stderr,
                     "Sonvale: \"%s\" is not a JSON object; application parameters keep their "
                     "defaults.\n",
                     file.c_str());
    // An array, scalar or discarded parse result is reset to null, so a valid feed can still
    // supply every parameter on its own.
    if (!parsed.is_object())
        parsed = nlohmann::json();
    if (feed) {
        const nlohmann::json update = sonvale::parseJsonBounded(*feed);
        if (update.is_object()) {
            // With no usable file, the feed alone becomes the object. update() then replaces
            // top-level members: file {"a":1,"b":2} with feed {"b":3} gives {"a":1,"b":3}.
            if (parsed.is_null())
                parsed = nlohmann::json::object();
            parsed.update(update);
        } else {
            std::fprintf(stderr, "Sonvale: the update feed is not a JSON object; it is ignored.\n");
        }
    }
    // A false return leaves any earlier values_ and the queued observers as they were.
    if (!parsed.is_object())
        return false;

    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(mutex_);
        // A successful load replaces all earlier values; nothing from a previous load is merged
        // in.
        values_ = std::make_unique<nlohmann::json>(std::move(parsed));
        // Swapping empties waiting_, so each queued observer runs once even if load() is called
        // again.
        ready.swap(waiting_);
    }
    // Outside the lock: observers read the parameters.
    for (const auto& observer : ready)
        observer();
    return true;
}

bool TQKitRemoteParams::isLoaded() const
{
    std::lock_guard lock(mutex_);
    return values_ != nullptr;
}

// The member is copied under the lock, so callers can convert it after the lock is released and a
// concurrent load cannot change it under them.
std::optional<nlohmann::json> TQKitRemoteParams::value(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    if (!values_)
        return std::nullopt;
    const auto found = values_->find(name);
    if (found == values_->end())
        return std::nullopt;
    return *found;
}

int TQKitRemoteParams::readInt(const std::string& name, int defaultValue) const
{
    const std::optional<nlohmann::json> stored = value(name);
    return stored ? intFromJson(*stored).value_or(defaultValue) : defaultValue;
}

std::string TQKitRemoteParams::readText(const std::string& name,
                                        const std::string& defaultText) const
{
    const std::optional<nlohmann::json> stored = value(name);
    if (!stored)
        return defaultText;
    if (stored->is_string())
        return stored->get<std::string>();
    // A number is returned in its JSON form, so 430 gives "430" and 1.5 gives "1.5"; booleans,
    // arrays and objects give the default.
    if (stored->is_number())
        return stored->dump();
    return defaultText;
}

void TQKitRemoteParams::addObserver(Observer observer, void* context)
{
    if (observer)
        addObserver([observer, context] { observer(context); });
}

void TQKitRemoteParams::addObserver(std::function<void()> observer)
{
    if (!observer)
        return;
    {
        std::lock_guard lock(mutex_);
        // The loaded state is checked and the observer queued under one lock, so a concurrent load
        // either sees the queued observer or has already stored values_.
        if (!values_) {
            waiting_.push_back(std::move(observer));
            return;
        }
    }
    // Runs outside the lock because the observer may read parameters, which take the same
    // non-recursive mutex.
    observer();
}

bool TQKitRemoteParamsLoad() { return TQKitRemoteParams::shared().load(); }

bool TQKitRemoteParamsLoaded() { return TQKitRemoteParams::shared().isLoaded(); }

int TQKitRemoteParamReadInt(const char* name, int defaultValue)
{
    // A null name yields the default without a lookup.
    return name ? TQKitRemoteParams::shared().readInt(name, defaultValue) : defaultValue;
}

char* TQKitRemoteParamReadText(const char* name, char* out, size_t outSize, const char* defaultText)
{
    // Converts first with the string overload, so null name and null default behave as they do
    // there.
    TQKitCopyTextToBuffer(TQKitRemoteParamReadText(name, defaultText), out, outSize);
    return out;
}

std::string TQKitRemoteParamReadText(const char* name, const char* defaultText)
{
    const std::string fallback = defaultText ? defaultText : "";
    return name ? TQKitRemoteParams::shared().readText(name, fallback) : fallback;
}

void TQKitRemoteParamsAddObserver(TQKitRemoteParams::Observer observer, void* context)
{
    TQKitRemoteParams::shared().addObserver(observer, context);
}

void TQKitRemoteParamsAddObserver(std::function<void()> observer)
{
    TQKitRemoteParams::shared().addObserver(std::move(observer));
}

// Any value that converts to a non-zero int counts, for example true, 2 or "1".
bool TQKitNewVersionAvailable() { return TQKitRemoteParamReadInt("TQKitUpdateAvailable", 0) != 0; }
