#pragma once

#include <string>

namespace sonvale {

// Reads the addresses of one list of web services: each is the environment variable of its name
// when that is set, else the value the project was built with. A list says once, in its reader,
// what a variable that is set but empty means. The environment is read on every call, so tests may
// point a service elsewhere at any time. Any thread.
class AddressReader final {
public:
    enum class EmptyVariable {
        SetsEmpty, // the address is empty, whatever the build says
        IsUnset,   // the built-in value stands
    };

    explicit constexpr AddressReader(EmptyVariable empty) : empty_(empty) {}

    std::string read(const char* variable, const char* builtIn) const;

private:
    EmptyVariable empty_;
};

} // namespace sonvale
