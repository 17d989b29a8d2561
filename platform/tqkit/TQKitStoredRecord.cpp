/*
 * Stores a named record of typed fields as one compact JSON object text, kept under the settings
 * section "TQKitSettingsRecords" through the TQKitSetting* functions. load() parses that text into
 * Fields, getters check type and range and fall back to the caller's value, set() overwrites a
 * field, and save() writes the whole object back under the name. A record is only read from or
 * written to settings when load, save or remove is called; the setters change nothing stored until
 * save().
 */
#include "platform/tqkit/TQKitStoredRecord.h"

#include "platform/system/BoundedJson.h"
#include "platform/tqkit/TQKitSettings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kSection = "TQKitSettingsRecords";

} // namespace

struct TQKitStoredRecord::Fields {
    // Starts as an empty object, so a new record saves as "{}" and every lookup works before
    // anything is set.
    nlohmann::json object = nlohmann::json::object();

    const nlohmann::json* find(const char* field) const
    {
        const auto found = object.find(field);
        return found == object.end() ? nullptr : &*found;
    }
    // Integers stored as integers only: a text or a fraction is not a valid integer field.
    bool integer(const char* field, int64_t& out) const
    {
        const nlohmann::json* value = find(field);
        if (!value || !value->is_number_integer())
            return false;
        out = value->get<int64_t>();
        return true;
    }
};

TQKitStoredRecord::TQKitStoredRecord() : fields_(std::make_unique<Fields>()) {}
TQKitStoredRecord::~TQKitStoredRecord() = default;
TQKitStoredRecord::TQKitStoredRecord(TQKitStoredRecord&&) noexcept = default;

TQKitStoredRecord TQKitStoredRecord::load(const char* name)
{
    TQKitStoredRecord record;
    const std::string stored = TQKitSettingReadText(kSection, name);
    nlohmann::json parsed = sonvale::parseJsonBounded(stored);
    // Missing, unparsable or non-object text leaves the empty object, so every getter returns its
    // fallback.
    if (!parsed.is_discarded() && parsed.is_object())
        record.fields_->object = std::move(parsed);
    return record;
}

void TQKitStoredRecord::remove(const char* name) { TQKitSettingRemove(kSection, name); }

void TQKitStoredRecord::save(const char* name) const
{
    // Compact, with no indentation. Invalid UTF-8 is replaced rather than making dump throw.
    const std::string text =
        fields_->object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    TQKitSettingWriteText(kSection, name, text.c_str());
}

bool TQKitStoredRecord::flag(const char* field, bool fallback) const
{
    const nlohmann::json* value = fields_->find(field);
    if (value && value->is_boolean())
        return value->get<bool>();
    int64_t number = 0;
    // Integers are accepted only as 0 or 1; 2 gives the fallback.
    if (fields_->integer(field, number) && (number == 0 || number == 1))
        return number == 1;
    return fallback;
}

int32_t TQKitStoredRecord::integerOf(const char* field, int32_t fallback,
                                     std::initializer_list<int32_t> allowed) const
{
    int64_t number = 0;
    // The comparison is done in 64 bits before narrowing, so a stored 4294967386 does not match an
    // allowed 90. With allowed {0, 90, 180}, a stored 45 gives the fallback.
    if (fields_->integer(field, number) &&
        std::find(allowed.begin(), allowed.end(), number) != allowed.end())
        return static_cast<int32_t>(number);
    return fallback;
}

int32_t TQKitStoredRecord::integerIn(const char* field, int32_t fallback, int32_t min,
                                     int32_t max) const
{
    int64_t number = 0;
    // Range checked in 64 bits before the cast, so 5000000000 with max 100 falls back instead of
    // wrapping. Both bounds are inclusive.
    if (fields_->integer(field, number) && number >= min && number <= max)
        return static_cast<int32_t>(number);
    return fallback;
}

double TQKitStoredRecord::realIn(const char* field, double fallback, double min, double max) const
{
    const nlohmann::json* value = fields_->find(field);
    // Integers count as numbers here too, so a stored 2 reads as 2.0.
    if (!value || !value->is_number())
        return fallback;
    const double number = value->get<double>();
    // Non-finite values and values outside the inclusive bounds give the fallback.
    return std::isfinite(number) && number >= min && number <= max ? number : fallback;
}

std::string TQKitStoredRecord::text(const char* field) const
{
    const nlohmann::json* value = fields_->find(field);
    // A non-string value reads as empty text, with no fallback.
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Each setter replaces any earlier value of the field, whatever its type.
void TQKitStoredRecord::set(const char* field, bool value) { fields_->object[field] = value; }
void TQKitStoredRecord::set(const char* field, int32_t value) { fields_->object[field] = value; }
void TQKitStoredRecord::set(const char* field, double value) { fields_->object[field] = value; }
void TQKitStoredRecord::set(const char* field, const std::string& value)
{
    fields_->object[field] = value;
}
