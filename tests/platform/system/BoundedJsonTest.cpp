#include "platform/system/BoundedJson.h"

#include "platform/system/AtomicFile.h"
#include "platform/system/KeyedArchiveRegistry.h"
#include "platform/system/KeyedUnarchiver.h"
#include "platform/system/UserDefaults.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using namespace sonvale;

namespace {

constexpr size_t kHostileDepth = 5'000'000;

std::string nestedText(size_t depth)
{
    return "{\"key\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// Arrays of one element, `depth` deep, around a null.
std::vector<uint8_t> nestedCbor(size_t depth)
{
    std::vector<uint8_t> bytes(depth, 0x81);
    bytes.push_back(0xf6);
    return bytes;
}

} // namespace

// Every reader of JSON text and CBOR refuses a value nested millions deep, which would otherwise
// end the process in the first recursive walk over it, and takes one just inside the bound.
TEST(BoundedJsonTest, DeepValuesAreRefusedByEveryReader)
{
    const std::string deepText = nestedText(kHostileDepth);
    const std::vector<uint8_t> deepCbor = nestedCbor(kHostileDepth);

    EXPECT_TRUE(jsonNestsWithin(nestedText(kMaxJsonNesting - 1)));
    EXPECT_FALSE(jsonNestsWithin(nestedText(kMaxJsonNesting)));
    EXPECT_FALSE(jsonNestsWithin("{\"key\": [1, 2}"));
    EXPECT_EQ(parseJsonBounded(nestedText(3)), nlohmann::json::parse(nestedText(3)));
    EXPECT_TRUE(parseJsonBounded(deepText).is_discarded());
    EXPECT_EQ(parseCborBounded(nestedCbor(3)), nlohmann::json::parse("[[[null]]]"));
    EXPECT_TRUE(parseCborBounded(deepCbor).is_discarded());

    KeyedArchiveRegistry registry;
    EXPECT_TRUE(KeyedUnarchiver(deepCbor, registry).failed());

    test::TempDir dir;
    const std::filesystem::path defaults = dir.path() / "defaults.json";
    ASSERT_TRUE(writeFileAtomically(defaults, deepText));
    UserDefaults store(defaults);
    EXPECT_EQ(store.dictionaryRepresentation(), nlohmann::json::object());
    EXPECT_TRUE(std::filesystem::exists(defaults.string() + ".damaged-1"));
    EXPECT_TRUE(store.setObjectForKey("fresh", "key"));
}
