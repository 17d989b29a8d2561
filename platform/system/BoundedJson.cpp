/*
 * Bounds the nesting of JSON and CBOR input with a SAX pass that keeps no values, and builds a
 * tree with nlohmann::json only when that pass succeeds. Invalid input in either format and input
 * that nests too deep both give a discarded value, which callers test with is_discarded().
 */
#include "platform/system/BoundedJson.h"

#include <new>
#include <stdexcept>

namespace sonvale {
namespace {

// Follows the nesting of the input without keeping anything; stops the reader at the first level
// too deep.
class NestingCheck final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit NestingCheck(int maxNesting) : maxNesting_(maxNesting) {}

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool key(string_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        // A syntax error stops the pass too, so malformed text fails the check.
        return false;
    }

private:
    // Each object or array opening counts one level; with a limit of 64, the 65th nested opening
    // returns false and makes sax_parse stop and return false.
    bool enter() { return ++depth_ <= maxNesting_; }
    bool leave()
    {
        --depth_;
        return true;
    }

    const int maxNesting_;
    int depth_ = 0;
};

// One shared discarded value, returned as a copy.
const nlohmann::json kDiscarded(nlohmann::json::value_t::discarded);

} // namespace

bool jsonNestsWithin(std::string_view text, int maxNesting)
{
    NestingCheck check(maxNesting);
    // The strict flag makes content after the value an error.
    return nlohmann::json::sax_parse(text, &check, nlohmann::json::input_format_t::json, true);
}

nlohmann::json parseJsonBounded(std::string_view text, int maxNesting)
{
    // The text is read twice: once for the check, then to build the tree, with exceptions off so
    // that a syntax error gives a discarded value.
    return jsonNestsWithin(text, maxNesting) ? nlohmann::json::parse(text, nullptr, false)
                                             : kDiscarded;
}

nlohmann::json parseCborBounded(const std::vector<uint8_t>& bytes, int maxNesting)
{
    // CBOR can declare lengths larger than memory can hold; the exceptions caught below all end in
    // a discarded value.
    try {
        NestingCheck check(maxNesting);
        if (!nlohmann::json::sax_parse(bytes, &check, nlohmann::json::input_format_t::cbor, true))
            return kDiscarded;
        // Strict, with exceptions off, as in the check above.
        return nlohmann::json::from_cbor(bytes, true, false);
    } catch (const nlohmann::json::exception&) {
    } catch (const std::length_error&) {
    } catch (const std::bad_alloc&) {
    }
    return kDiscarded;
}

} // namespace sonvale
