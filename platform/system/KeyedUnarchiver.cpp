/*
 * Reads values back by key from a CBOR keyed archive, through typed decoders that treat a missing
 * or null key as absent and record an error only for a value of the wrong kind. The top-level
 * unarchiver owns the parsed root and its own error string. Each nested unarchiver made by
 * objectFrom views one sub-object and writes into that same string, so a failure at any depth is
 * visible to every level. Objects are created by class name through the registry and then fill
 * themselves through initWithCoder.
 */
#include "platform/system/KeyedUnarchiver.h"

#include "platform/system/BoundedJson.h"

namespace sonvale {

// A non-object root records an error, and every decoder afterwards returns nothing, because
// valueOfKind checks is_object first.
KeyedUnarchiver::KeyedUnarchiver(const std::vector<uint8_t>& data,
                                 const KeyedArchiveRegistry& registry)
    : root_(parseCborBounded(data)), values_(root_), registry_(registry), error_(ownError_)
{
    if (!root_.is_object())
        fail("The data is not a keyed archive.");
}

// Failures are written into the caller's error string, which is how objectFrom shares one error
// across levels.
KeyedUnarchiver::KeyedUnarchiver(const nlohmann::json& values, const KeyedArchiveRegistry& registry,
                                 std::string& error)
    : values_(values), registry_(registry), error_(error)
{}

// Only the first message is kept, so the error names the earliest problem even when later decode
// calls fail in consequence.
void KeyedUnarchiver::fail(std::string message)
{
    if (error_.empty())
        error_ = std::move(message);
}

// The kind test is passed as a pointer to one of the json is_* members. Example: if key "n" holds
// the string "5", decodeInt64 records "wrong type" and returns 0.
const nlohmann::json* KeyedUnarchiver::valueOfKind(const std::string& key,
                                                   bool (nlohmann::json::*isKind)() const noexcept)
{
    if (!values_.is_object())
        return nullptr;
    const auto it = values_.find(key);
    if (it == values_.end() || it->is_null())
        return nullptr;
    if (!((*it).*isKind)()) {
        fail("The value for key \"" + key + "\" has the wrong type.");
        return nullptr;
    }
    return &*it;
}

// Uses the same rule as valueOfKind: a null value counts as absent.
bool KeyedUnarchiver::containsValueForKey(const std::string& key) const
{
    return values_.is_object() && values_.contains(key) && !values_[key].is_null();
}

std::optional<std::string> KeyedUnarchiver::decodeString(const std::string& key)
{
    if (const nlohmann::json* value = valueOfKind(key, &nlohmann::json::is_string))
        return value->get<std::string>();
    return std::nullopt;
}

int64_t KeyedUnarchiver::decodeInt64(const std::string& key)
{
    if (const nlohmann::json* value = valueOfKind(key, &nlohmann::json::is_number_integer))
        return value->get<int64_t>();
    return 0;
}

// is_number also accepts integers, which get<double> converts.
double KeyedUnarchiver::decodeDouble(const std::string& key)
{
    if (const nlohmann::json* value = valueOfKind(key, &nlohmann::json::is_number))
        return value->get<double>();
    return 0;
}

bool KeyedUnarchiver::decodeBool(const std::string& key)
{
    if (const nlohmann::json* value = valueOfKind(key, &nlohmann::json::is_boolean))
        return value->get<bool>();
    return false;
}

// The value is integer nanoseconds, cast to TimePoint's own duration, which truncates toward zero.
// Example: 1500 ns becomes 1 µs if TimePoint counts microseconds.
std::optional<TimePoint> KeyedUnarchiver::decodeDate(const std::string& key)
{
    if (const nlohmann::json* value = valueOfKind(key, &nlohmann::json::is_number_integer))
        return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
            std::chrono::nanoseconds(value->get<int64_t>())));
    return std::nullopt;
}

std::optional<Uuid> KeyedUnarchiver::decodeUuid(const std::string& key)
{
    const nlohmann::json* value = valueOfKind(key, &nlohmann::json::is_binary);
    if (!value)
        return std::nullopt;
    const auto& bytes = value->get_binary();
    Uuid::Bytes raw{};
    // Only a binary value of exactly Uuid::Bytes' size is accepted; any other length records an
    // error.
    if (bytes.size() != raw.size()) {
        fail("The value for key \"" + key + "\" is not a UUID.");
        return std::nullopt;
    }
    std::copy(bytes.begin(), bytes.end(), raw.begin());
    return Uuid(raw);
}

std::optional<std::vector<uint8_t>> KeyedUnarchiver::decodeData(const std::string& key)
{
    if (const nlohmann::json* value = valueOfKind(key, &nlohmann::json::is_binary))
        return std::vector<uint8_t>(value->get_binary().begin(), value->get_binary().end());
    return std::nullopt;
}

// An empty array gives an empty vector, not nullopt. A single non-string element fails the whole
// array.
std::optional<std::vector<std::string>> KeyedUnarchiver::decodeStringArray(const std::string& key)
{
    const nlohmann::json* value = valueOfKind(key, &nlohmann::json::is_array);
    if (!value)
        return std::nullopt;
    std::vector<std::string> strings;
    for (const nlohmann::json& element : *value) {
        if (!element.is_string()) {
            fail("The array for key \"" + key + "\" holds a value that is not a string.");
            return std::nullopt;
        }
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

std::optional<std::map<std::string, std::string>>
KeyedUnarchiver::decodeStringMap(const std::string& key)
{
    const nlohmann::json* value = valueOfKind(key, &nlohmann::json::is_object);
    if (!value)
        return std::nullopt;
    std::map<std::string, std::string> strings;
    for (auto it = value->begin(); it != value->end(); ++it) {
        if (!it->is_string()) {
            fail("The dictionary for key \"" + key + "\" holds a value that is not a string.");
            return std::nullopt;
        }
        strings[it.key()] = it->get<std::string>();
    }
    return strings;
}

// Returns null both when the key is absent and when the object could not be made.
std::shared_ptr<KeyedArchivable> KeyedUnarchiver::decodeObject(const std::string& key)
{
    const nlohmann::json* value = valueOfKind(key, &nlohmann::json::is_object);
    return value ? objectFrom(*value, key) : nullptr;
}

std::optional<std::vector<std::shared_ptr<KeyedArchivable>>>
KeyedUnarchiver::decodeObjects(const std::string& key)
{
    const nlohmann::json* value = valueOfKind(key, &nlohmann::json::is_array);
    if (!value)
        return std::nullopt;
    std::vector<std::shared_ptr<KeyedArchivable>> objects;
    for (const nlohmann::json& element : *value) {
        if (!element.is_object()) {
            fail("The array for key \"" + key + "\" holds a value that is not an object.");
            return std::nullopt;
        }
        objects.push_back(objectFrom(element, key));
        // failed() reports any error recorded so far in the shared string, including one raised
        // inside the element's initWithCoder.
        if (failed())
            return std::nullopt;
    }
    return objects;
}

// The object must name its class under "$class", a key the nested unarchiver can also see. A null
// from the registry is treated as a class that is not allowed. If any error is recorded after
// initWithCoder, the object is discarded and null is returned.
std::shared_ptr<KeyedArchivable> KeyedUnarchiver::objectFrom(const nlohmann::json& value,
                                                             const std::string& key)
{
    const auto className = value.find("$class");
    if (className == value.end() || !className->is_string()) {
        fail("The object for key \"" + key + "\" names no class.");
        return nullptr;
    }
    std::shared_ptr<KeyedArchivable> object = registry_.create(className->get<std::string>());
    if (!object) {
        fail("The class \"" + className->get<std::string>() + "\" for key \"" + key +
             "\" is not allowed.");
        return nullptr;
    }
    KeyedUnarchiver nested(value, registry_, error_);
    object->initWithCoder(nested);
    return failed() ? nullptr : object;
}

} // namespace sonvale
