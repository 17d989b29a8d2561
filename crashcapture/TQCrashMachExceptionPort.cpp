/*
 * Wraps one Mach exception server port together with the mask, behavior and flavor it should be
 * registered with, and holds an extra send right on that port for the object's lifetime.
 * Registration swaps the port in for a task or a thread and can hand back the registrations it
 * displaced. The static lookups read the current registrations for a given mask without changing
 * them. Both paths fill a fixed-size record through the darwin layer, wrap it in a
 * TQCrashMachExceptionPortSet, and report kernel failures through TQCrashReporterError.
 */
#include "crashcapture/TQCrashMachExceptionPort.h"

#include "crashcapture/TQCrashLog.h"
#include "crashcapture/TQCrashMachExceptionPortSet.h"
#include "crashcapture/darwin/MachExceptionPorts.h"
#include "crashcapture/darwin/MachPort.h"

namespace tqcrash {

namespace {

namespace darwin = sonvale::darwin;

bool validPort(darwin::mach_port_t port) {
    return port != darwin::MACH_PORT_NULL && port != darwin::MACH_PORT_DEAD;
}

// A get or swap call of the darwin layer: it fills the record's arrays and count.
template <typename Call>
std::unique_ptr<TQCrashMachExceptionPortSet> portSetFrom(const Call& call, const char* failure,
                                                         TQCrashReporterError* error) {
    async::tqcrash_mach_exception_port_set record{};
    // count goes in as the arrays' capacity and comes back as the number of registrations filled,
    // which becomes the record's count; a failed call sets error and yields null.
    darwin::mach_msg_type_number_t count = async::kExceptionTypesCount;
    const darwin::kern_return_t result = call(record.masks, &count, record.ports, record.behaviors, record.flavors);
    if (result != darwin::KERN_SUCCESS) {
        crash_error_populate_mach(error, result, failure);
        return nullptr;
    }
    record.count = count;
    return std::make_unique<TQCrashMachExceptionPortSet>(record);
}

// A swap call: the replaced registrations come back with a reference each, which their set takes
// over and releases when nobody asked for it.
template <typename Call>
bool swapIn(const Call& call, std::unique_ptr<TQCrashMachExceptionPortSet>* previous, TQCrashReporterError* error) {
    auto replaced = portSetFrom(call, "Failed to swap mach exception ports", error);
    if (replaced == nullptr) {
        return false;
    }
    // With no out-parameter, replaced goes out of scope at return and its set is destroyed.
    if (previous != nullptr) {
        *previous = std::move(replaced);
    }
    return true;
}

} // namespace

TQCrashMachExceptionPort::TQCrashMachExceptionPort(async::mach_port_t serverPort, async::exception_mask_t mask,
                                                   async::exception_behavior_t behavior,
                                                   async::thread_state_flavor_t flavor)
    : mask_(mask), port_(serverPort), behavior_(behavior), flavor_(flavor) {
    // Null and dead ports get no reference change, matching the destructor, so the add and the
    // release stay balanced.
    if (!validPort(port_)) {
        return;
    }
    if (const auto result = darwin::mach_port_mod_refs(darwin::mach_task_self(), port_, darwin::MACH_PORT_RIGHT_SEND, 1);
        result != darwin::KERN_SUCCESS) {
        // A failed increment is only logged; the object is still built, and its destructor will
        // still drop a reference.
        TQCrashLog("[TQCrashReporter] Unexpected error incrementing mach port reference: %d", result);
    }
}

TQCrashMachExceptionPort::~TQCrashMachExceptionPort() {
    if (!validPort(port_)) {
        return;
    }
    if (const auto result = darwin::mach_port_mod_refs(darwin::mach_task_self(), port_, darwin::MACH_PORT_RIGHT_SEND, -1);
        result != darwin::KERN_SUCCESS) {
        TQCrashLog("[TQCrashReporter] Unexpected error decrementing mach port reference: %d", result);
    }
}

bool TQCrashMachExceptionPort::registerForTaskPreviousPortSetError(
    async::task_t task, std::unique_ptr<TQCrashMachExceptionPortSet>* previous, TQCrashReporterError* error) const {
    return swapIn(
        [&](auto masks, auto count, auto ports, auto behaviors, auto flavors) {
            // Registers mask_ with this object's port, behavior and flavor; the arrays receive
            // whatever was registered before for those types.
            return darwin::task_swap_exception_ports(task, mask_, port_, behavior_, flavor_, masks, count, ports,
                                                     behaviors, flavors);
        },
        previous, error);
}

bool TQCrashMachExceptionPort::registerForThreadPreviousPortSetError(
    async::thread_t thread, std::unique_ptr<TQCrashMachExceptionPortSet>* previous, TQCrashReporterError* error) const {
    return swapIn(
        [&](auto masks, auto count, auto ports, auto behaviors, auto flavors) {
            return darwin::thread_swap_exception_ports(thread, mask_, port_, behavior_, flavor_, masks, count, ports,
                                                       behaviors, flavors);
        },
        previous, error);
}

std::unique_ptr<TQCrashMachExceptionPortSet>
TQCrashMachExceptionPort::exceptionPortsForTaskMaskError(async::task_t task, async::exception_mask_t mask,
                                                         TQCrashReporterError* error) {
    return portSetFrom(
        [&](auto masks, auto count, auto ports, auto behaviors, auto flavors) {
            // Uses the mask passed in, not an object's mask_, and changes no registration.
            return darwin::task_get_exception_ports(task, mask, masks, count, ports, behaviors, flavors);
        },
        "Failed to fetch mach exception ports", error);
}

std::unique_ptr<TQCrashMachExceptionPortSet>
TQCrashMachExceptionPort::exceptionPortsForThreadMaskError(async::thread_t thread, async::exception_mask_t mask,
                                                           TQCrashReporterError* error) {
    return portSetFrom(
        [&](auto masks, auto count, auto ports, auto behaviors, auto flavors) {
            return darwin::thread_get_exception_ports(thread, mask, masks, count, ports, behaviors, flavors);
        },
        "Failed to fetch mach exception ports", error);
}

} // namespace tqcrash
