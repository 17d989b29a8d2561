// Safe in a signal handler: atomics, futexes and system calls only.

#include "crashcapture/darwin/MachPort.h"

#include "crashcapture/darwin/MachPortTable.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace sonvale::darwin {

namespace {

using detail::PortEntry;

// Names of ports and sets: a tag no thread id reaches, the entry's generation and its index.
constexpr mach_port_name_t kNameTag = 0x40000000;
// The low 8 bits hold the index (up to 256 entries). The next 22 bits hold the generation, masked
// to 0x3FFFFF, so generations wrap.
constexpr natural_t kIndexBits = 8;
static_assert(kPortCapacity <= (1u << kIndexBits));
// The name of the task's own port: outside the table, and never a thread id either.
constexpr task_t kTaskSelf = kNameTag | 0x3FFFFF00;

constinit PortEntry gPorts[kPortCapacity];

mach_port_name_t nameOf(natural_t index, std::uint32_t generation) {
    // For example, index 5 with generation 1 gives 0x40000000 | 0x100 | 5 = 0x40000105.
    return kNameTag | ((generation & 0x3FFFFF) << kIndexBits) | index;
}

bool isOwnTask(task_t task) {
    return task == kTaskSelf;
}

// Kind is checked against the live entry, so a set's name is refused where a port is required, and
// the reverse.
PortEntry* findKind(mach_port_name_t name, std::uint32_t kind) {
    PortEntry* entry = detail::port_find(name);
    return entry != nullptr && entry->kind.load() == kind ? entry : nullptr;
}

void releaseEntry(PortEntry* entry) {
    entry->name.store(MACH_PORT_NULL);
    // Clearing the name first means a receiver woken here finds port_find failing, and gets
    // MACH_RCV_INVALID_NAME instead of waiting on a dead port.
    detail::port_signal_arrival(entry); // a receiver waiting on it finds the name gone
    // Free is stored last, so mach_port_allocate can reuse the entry only after its name is gone.
    entry->kind.store(detail::kPortFree);
}

kern_return_t destroyPort(PortEntry* entry) {
    const mach_port_name_t name = entry->name.load();
    // Claimed makes port_find fail, so new sends get MACH_SEND_INVALID_DEST before queued messages
    // are dropped. The set is then woken so its receivers rescan without this port.
    entry->kind.store(detail::kPortClaimed); // no longer found: nothing new is queued
    if (PortEntry* set = detail::port_find(entry->set.load())) {
        detail::port_signal_arrival(set);
    }
    detail::message_queue_drop(name);
    releaseEntry(entry);
    return KERN_SUCCESS;
}

kern_return_t destroySet(PortEntry* set) {
    const mach_port_name_t name = set->name.load();
    for (PortEntry& entry : gPorts) {
        mach_port_name_t member = name;
        // Each member of this set is detached with a compare-exchange, so a port meanwhile moved
        // to another set keeps that set. The members' queued messages stay on their ports.
        entry.set.compare_exchange_strong(member, MACH_PORT_NULL);
    }
    set->kind.store(detail::kPortClaimed);
    releaseEntry(set);
    return KERN_SUCCESS;
}

kern_return_t changeSendRefs(PortEntry* entry, mach_port_delta_t delta) {
    std::int32_t refs = entry->sendRefs.load();
    do {
        // References never go below 0 or above INT32_MAX / 2. For example, dropping 1 from 0 gives
        // KERN_INVALID_VALUE and nothing changes.
        if (refs + delta < 0) {
            return KERN_INVALID_VALUE;
        }
        if (refs + delta > INT32_MAX / 2) {
            return KERN_UREFS_OVERFLOW;
        }
    } while (!entry->sendRefs.compare_exchange_weak(refs, refs + delta));
    // Only the step from a positive count to 0 sends the notification. The exchange clears the
    // request, so it fires at most once per request.
    if (refs > 0 && refs + delta == 0) {
        const mach_port_name_t notify = entry->noSendersNotify.exchange(MACH_PORT_NULL);
        if (notify != MACH_PORT_NULL) {
            detail::message_send_no_senders(notify);
        }
    }
    return KERN_SUCCESS;
}

} // namespace

namespace detail {

PortEntry* port_find(mach_port_name_t name) {
    // A name is refused without the tag, when it is MACH_PORT_DEAD, when its index is outside the
    // table, when its entry is free or mid-claim, or when the stored name differs. The last case
    // catches an older generation of the same index.
    if ((name & kNameTag) == 0 || name == MACH_PORT_DEAD) {
        return nullptr;
    }
    const natural_t index = name & ((1u << kIndexBits) - 1);
    if (index >= kPortCapacity) {
        return nullptr;
    }
    PortEntry& entry = gPorts[index];
    const std::uint32_t kind = entry.kind.load();
    if ((kind != kPortReceive && kind != kPortSet) || entry.name.load() != name) {
        return nullptr;
    }
    return &entry;
}

void port_signal_arrival(PortEntry* entry) {
    // The counter change is what makes a futex waiter on `arrivals` with an older value return.
    entry->arrivals.fetch_add(1);
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&entry->arrivals), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
            nullptr, 0);
}

} // namespace detail

task_t mach_task_self() {
    return kTaskSelf;
}

thread_t mach_thread_self() {
    // Thread ports are kernel thread ids, so a thread's port is the same value each call and needs
    // no table entry.
    return static_cast<thread_t>(gettid());
}

kern_return_t mach_port_allocate(task_t task, mach_port_right_t right, mach_port_name_t* name) {
    if (!isOwnTask(task)) {
        return KERN_INVALID_TASK;
    }
    if (right != MACH_PORT_RIGHT_RECEIVE && right != MACH_PORT_RIGHT_PORT_SET) {
        return KERN_INVALID_VALUE;
    }
    for (natural_t index = 0; index < kPortCapacity; ++index) {
        PortEntry& entry = gPorts[index];
        std::uint32_t free = detail::kPortFree;
        // Claimed hides the entry from other allocators and from port_find while its fields are
        // reset.
        if (!entry.kind.compare_exchange_strong(free, detail::kPortClaimed)) {
            continue;
        }
        // The name uses a generation one higher than the entry's previous one, so names handed out
        // for earlier uses of this entry stop matching.
        const mach_port_name_t fresh = nameOf(index, entry.generation.fetch_add(1) + 1);
        entry.sendRefs.store(0);
        entry.set.store(MACH_PORT_NULL);
        entry.noSendersNotify.store(MACH_PORT_NULL);
        entry.receiver.store(0);
        // Name and then kind are stored last, so port_find only ever sees a fully reset entry
        // under the new name.
        entry.name.store(fresh);
        entry.kind.store(right == MACH_PORT_RIGHT_RECEIVE ? detail::kPortReceive : detail::kPortSet);
        *name = fresh;
        return KERN_SUCCESS;
    }
    return KERN_NO_SPACE;
}

kern_return_t mach_port_insert_right(task_t task, mach_port_name_t name, mach_port_t port,
                                     mach_msg_type_name_t type) {
    if (!isOwnTask(task)) {
        return KERN_INVALID_TASK;
    }
    if (name != port) {
        return KERN_INVALID_VALUE;
    }
    if (type != MACH_MSG_TYPE_MAKE_SEND && type != MACH_MSG_TYPE_COPY_SEND) {
        return KERN_INVALID_VALUE;
    }
    PortEntry* entry = findKind(name, detail::kPortReceive);
    if (entry == nullptr) {
        return KERN_INVALID_NAME;
    }
    return changeSendRefs(entry, 1);
}

kern_return_t mach_port_mod_refs(task_t task, mach_port_name_t name, mach_port_right_t right,
                                 mach_port_delta_t delta) {
    if (!isOwnTask(task)) {
        return KERN_INVALID_TASK;
    }
    switch (right) {
    case MACH_PORT_RIGHT_SEND: {
        PortEntry* entry = findKind(name, detail::kPortReceive);
        return entry == nullptr ? KERN_INVALID_NAME : changeSendRefs(entry, delta);
    }
    case MACH_PORT_RIGHT_RECEIVE: {
        PortEntry* entry = findKind(name, detail::kPortReceive);
        if (entry == nullptr) {
            return KERN_INVALID_NAME;
        }
        // Only -1 destroys; 0 is a no-op and any other delta is refused, since a receive right is
        // single.
        return delta == 0 ? KERN_SUCCESS : delta == -1 ? destroyPort(entry) : KERN_INVALID_VALUE;
    }
    case MACH_PORT_RIGHT_PORT_SET: {
        PortEntry* set = findKind(name, detail::kPortSet);
        if (set == nullptr) {
            return KERN_INVALID_NAME;
        }
        return delta == 0 ? KERN_SUCCESS : delta == -1 ? destroySet(set) : KERN_INVALID_VALUE;
    }
    default:
        return KERN_INVALID_RIGHT;
    }
}

kern_return_t mach_port_deallocate(task_t task, mach_port_name_t name) {
    if (!isOwnTask(task)) {
        return KERN_INVALID_TASK;
    }
    PortEntry* entry = findKind(name, detail::kPortReceive);
    if (entry == nullptr) {
        return KERN_INVALID_NAME;
    }
    // Any refusal, such as a count already at 0, is reported as KERN_INVALID_RIGHT.
    return changeSendRefs(entry, -1) == KERN_SUCCESS ? KERN_SUCCESS : KERN_INVALID_RIGHT;
}

kern_return_t mach_port_get_refs(task_t task, mach_port_name_t name, mach_port_right_t right,
                                 mach_port_urefs_t* refs) {
    if (!isOwnTask(task)) {
        return KERN_INVALID_TASK;
    }
    PortEntry* entry = detail::port_find(name);
    if (entry == nullptr) {
        return KERN_INVALID_NAME;
    }
    const bool isSet = entry->kind.load() == detail::kPortSet;
    switch (right) {
    case MACH_PORT_RIGHT_SEND:
        *refs = isSet ? 0 : static_cast<mach_port_urefs_t>(entry->sendRefs.load());
        return KERN_SUCCESS;
    case MACH_PORT_RIGHT_RECEIVE:
        *refs = isSet ? 0 : 1;
        return KERN_SUCCESS;
    case MACH_PORT_RIGHT_PORT_SET:
        *refs = isSet ? 1 : 0;
        return KERN_SUCCESS;
    default:
        return KERN_INVALID_RIGHT;
    }
}

kern_return_t mach_port_move_member(task_t task, mach_port_name_t member, mach_port_name_t set) {
    if (!isOwnTask(task)) {
        return KERN_INVALID_TASK;
    }
    PortEntry* port = findKind(member, detail::kPortReceive);
    if (port == nullptr) {
        return KERN_INVALID_NAME;
    }
    PortEntry* target = set == MACH_PORT_NULL ? nullptr : findKind(set, detail::kPortSet);
    if (set != MACH_PORT_NULL && target == nullptr) {
        return KERN_INVALID_NAME;
    }
    // Storing the set replaces any earlier membership. The port stays receivable by its own name
    // as well as through the set.
    port->set.store(set);
    if (target != nullptr) {
        detail::port_signal_arrival(target); // messages already queued are now the set's
    }
    return KERN_SUCCESS;
}

kern_return_t mach_port_request_notification(task_t task, mach_port_name_t name, mach_msg_id_t variant,
                                             mach_port_mscount_t, mach_port_t notify,
                                             mach_msg_type_name_t notifyType, mach_port_t* previous) {
    if (!isOwnTask(task)) {
        return KERN_INVALID_TASK;
    }
    if (variant != MACH_NOTIFY_NO_SENDERS || notifyType != MACH_MSG_TYPE_MAKE_SEND_ONCE) {
        return KERN_INVALID_VALUE;
    }
    PortEntry* entry = findKind(name, detail::kPortReceive);
    // A null `notify` is accepted; it clears the request.
    if (entry == nullptr || (notify != MACH_PORT_NULL && findKind(notify, detail::kPortReceive) == nullptr)) {
        return KERN_INVALID_NAME;
    }
    // A later request overwrites this one without any message for the old one.
    entry->noSendersNotify.store(notify);
    *previous = MACH_PORT_NULL;
    return KERN_SUCCESS;
}

} // namespace sonvale::darwin
