#include "platform/system/AddressReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace sonvale;

namespace {

constexpr const char* kVariable = "SONVALE_ADDRESS_READER_TEST_URL";

// Whether an empty variable is an empty address or stands aside for the built-in one, and that a
// set variable wins over a built-in value and an unset one never does.
TEST(AddressReaderTest, TheEnvironmentOverridesTheBuildAsTheListChose)
{
    using Empty = AddressReader::EmptyVariable;
    struct Case {
        Empty empty;
        std::optional<std::string> variable;
        const char* builtIn;
        std::string expected;
    };
    const Case cases[] = {
        {Empty::SetsEmpty, std::nullopt, "https://built.example", "https://built.example"},
        {Empty::SetsEmpty, "http://127.0.0.1:9", "https://built.example", "http://127.0.0.1:9"},
        {Empty::SetsEmpty, "", "https://built.example", ""},
        {Empty::SetsEmpty, std::nullopt, "", ""},
        {Empty::IsUnset, std::nullopt, "https://built.example", "https://built.example"},
        {Empty::IsUnset, "http://127.0.0.1:9", "https://built.example", "http://127.0.0.1:9"},
        {Empty::IsUnset, "", "https://built.example", "https://built.example"},
        {Empty::IsUnset, "", "", ""},
    };
    for (const Case& c : cases) {
        if (c.variable)
            setenv(kVariable, c.variable->c_str(), 1);
        else
            unsetenv(kVariable);
        EXPECT_EQ(AddressReader(c.empty).read(kVariable, c.builtIn), c.expected)
            << "empty " << (c.empty == Empty::SetsEmpty ? "sets empty" : "is unset") << ", variable "
            << c.variable.value_or("(unset)") << ", built in \"" << c.builtIn << '"';
    }
    unsetenv(kVariable);
}

} // namespace
