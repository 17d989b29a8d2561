/*
 * Holds a set of exception ports in two parallel forms: a vector of shared port objects, and a
 * record of fixed arrays holding their masks, server ports, behaviors and flavors. Each
 * constructor builds one form from the other. Both throw TQCrashAssertionFailure when given more
 * than kExceptionTypesCount entries, so every array index they write stays below that count.
 * Building from a record also drops one send-right reference for each real port name the record
 * holds.
 */
#include "crashcapture/TQCrashMachExceptionPortSet.h"

#include "crashcapture/TQCrashAssertion.h"
#include "crashcapture/TQCrashLog.h"
#include "crashcapture/TQCrashMachExceptionPort.h"
#include "crashcapture/darwin/MachPort.h"

#include <string>

namespace tqcrash {

namespace {

namespace darwin = sonvale::darwin;

std::string exceedsText(const char* what, std::size_t count) {
    return std::string(what) + " of " + std::to_string(count) + " exceeds EXC_TYPES_COUNT (" +
           std::to_string(async::kExceptionTypesCount) + ")";
}

} // namespace

TQCrashMachExceptionPortSet::TQCrashMachExceptionPortSet(Ports set) : set_(std::move(set)) {
    if (set_.size() > async::kExceptionTypesCount) {
        throw TQCrashAssertionFailure(exceedsText("Set size", set_.size()));
    }
    for (const auto& port : set_) {
        // record_.count serves as the write index and ends up equal to the number of ports copied.
        const std::uint32_t i = record_.count++;
        record_.masks[i] = port->mask();
        record_.ports[i] = port->server_port();
        record_.behaviors[i] = port->behavior();
        record_.flavors[i] = port->flavor();
    }
}

TQCrashMachExceptionPortSet::TQCrashMachExceptionPortSet(const async::tqcrash_mach_exception_port_set& record)
    : record_(record) {
    if (record.count > async::kExceptionTypesCount) {
        throw TQCrashAssertionFailure(exceedsText("Count", record.count));
    }
    for (std::uint32_t i = 0; i < record.count; ++i) {
        set_.push_back(std::make_shared<const TQCrashMachExceptionPort>(record.ports[i], record.masks[i],
                                                                        record.behaviors[i], record.flavors[i]));
        // Null and dead names are not rights, so a reference is dropped only for real names, and
        // only after the port object for that name has been built.
        const darwin::mach_port_t port = record.ports[i];
        if (port == darwin::MACH_PORT_NULL || port == darwin::MACH_PORT_DEAD) {
            continue;
        }
        if (const auto result = darwin::mach_port_mod_refs(darwin::mach_task_self(), port, darwin::MACH_PORT_RIGHT_SEND, -1);
            result != darwin::KERN_SUCCESS) {
            TQCrashLog("[TQCrashReporter] Unexpected error decrementing mach port reference: %d", result);
        }
    }
}

} // namespace tqcrash
