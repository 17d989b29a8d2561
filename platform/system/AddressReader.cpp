/*
 * Reads one service address from the environment, with the reader's rule for an empty variable.
 */
#include "platform/system/AddressReader.h"

#include <cstdlib>

namespace sonvale {

// An unset variable always gives builtIn; a set but empty one gives builtIn only under IsUnset,
// and otherwise yields the empty address.
std::string AddressReader::read(const char* variable, const char* builtIn) const
{
    const char* value = std::getenv(variable);
    if (!value || (*value == '\0' && empty_ == EmptyVariable::IsUnset))
        return builtIn;
    return value;
}

} // namespace sonvale
