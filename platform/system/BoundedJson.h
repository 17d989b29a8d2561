#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace sonvale {

// Readers of JSON text and CBOR bytes from files and the network that refuse values nested deeper
// than any of ours ever is: copying, comparing and writing a value recurse once per level, so a
// value thousands of levels deep (a few bytes per level) would exhaust the stack long after it
// was read. The check runs over the input before a tree is built, in constant stack.
inline constexpr int kMaxJsonNesting = 64;

// Whether the text is JSON nested no deeper than `maxNesting`: the check for readers of their
// own JSON types.
bool jsonNestsWithin(std::string_view text, int maxNesting = kMaxJsonNesting);

// The value, or a discarded one (`is_discarded()`) when the text is not JSON or nests too deep.
nlohmann::json parseJsonBounded(std::string_view text, int maxNesting = kMaxJsonNesting);

// The same for CBOR (strict: trailing bytes are an error). Declared lengths that cannot be held
// count as damaged input too.
nlohmann::json parseCborBounded(const std::vector<uint8_t>& bytes,
                                int maxNesting = kMaxJsonNesting);

} // namespace sonvale
