// Crash path: the server thread receives the exception of a crashing process and runs the crash
// callback. No allocation, no lock, no stdio.

#include "crashcapture/TQCrashMachExceptionServer.h"

#include "crashcapture/darwin/MachMessage.h"
#include "crashcapture/darwin/MachPort.h"
#include "crashcapture/darwin/VmAllocate.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstddef>

namespace tqcrash::async {

namespace {

namespace darwin = sonvale::darwin;

// The mach_exc raise request with 64-bit codes, as the server reads it.
constexpr std::size_t kThreadPortAt = 28;   // name of the thread port descriptor
constexpr std::size_t kTaskPortAt = 40;     // name of the task port descriptor
constexpr std::size_t kExceptionAt = 60;
constexpr std::size_t kCodeCountAt = 64;
constexpr std::size_t kCodesAt = 68;
// Smallest request the callback path reads: the 68 bytes before the codes plus kCodesMax 64-bit
// codes, 68 + 2 × 8 = 84.
constexpr darwin::mach_msg_size_t kRequestMin = 84;
constexpr darwin::mach_msg_type_number_t kCodesMax = 2;
constexpr darwin::mach_msg_id_t kStopId = static_cast<darwin::mach_msg_id_t>(0xdeadbeef);

// Reply made of a header, an NDR record and the callback's return code. The static_assert pins it
// to the 36 bytes passed as the send size.
struct Reply {
    darwin::mach_msg_header_t header;
    darwin::NDR_record_t ndr;
    kern_return_t code;
};
static_assert(sizeof(Reply) == 36);

template <typename T>
T readAt(const unsigned char* bytes, std::size_t at) {
    T value;
    __builtin_memcpy(&value, bytes + at, sizeof value);
    return value;
}

// "<text><hex digits>\n" on standard error, formatted without the C library.
void reportAllocationFailure(const char* text, kern_return_t code) {
    // Sized for the texts passed in this file, plus up to 8 hex digits and a newline.
    char line[64];
    std::size_t at = 0;
    for (; text[at] != '\0'; ++at) {
        line[at] = text[at];
    }
    char digits[8];
    std::size_t count = 0;
    // Emits nibbles least significant first, then copies them out in reverse. The count == 0 test
    // forces one pass, so a zero code prints as 0. For 0x1a, digits gets a then 1, and the line
    // ends in 1a. Eight digits cover a 32-bit unsigned.
    for (auto value = static_cast<unsigned>(code); count == 0 || value != 0; value >>= 4) {
        digits[count++] = "0123456789abcdef"[value & 0xF];
    }
    while (count > 0) {
        line[at++] = digits[--count];
    }
    line[at++] = '\n';
    (void)!write(STDERR_FILENO, line, at);
}

// Message buffer taken from vm_allocate rather than the heap, in keeping with the no-allocation
// rule of the crash path.
struct Buffer {
    darwin::vm_address_t address = 0;
    darwin::vm_size_t size = 0;

    bool allocate(darwin::vm_size_t wanted, const char* failureText) {
        const darwin::vm_size_t page = darwin::vm_page_size();
        // Rounds up to whole pages: with 4096-byte pages, 84 becomes 4096 and 4097 becomes 8192.
        size = (wanted + page - 1) / page * page;
        const kern_return_t result = darwin::vm_allocate(darwin::mach_task_self(), &address, size, darwin::VM_FLAGS_ANYWHERE);
        if (result != darwin::KERN_SUCCESS) {
            reportAllocationFailure(failureText, result);
            return false;
        }
        return true;
    }
    // Leaves address and size unchanged. allocate overwrites both before the buffer is used again.
    void release() { darwin::vm_deallocate(darwin::mach_task_self(), address, size); }
    darwin::mach_msg_header_t* header() const { return reinterpret_cast<darwin::mach_msg_header_t*>(address); }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(address); }
};

kern_return_t runCallback(const tqcrash_exception_server_context* server, const Buffer& buffer) {
    const unsigned char* bytes = buffer.bytes();
    // Never more codes than the message holds, nor than the interface allows.
    darwin::mach_msg_type_number_t count = readAt<darwin::mach_msg_type_number_t>(bytes, kCodeCountAt);
    // Counts the codes that fit between kCodesAt and msgh_size: an 84-byte request gives (84 - 68)
    // / 8 = 2. The caller checks msgh_size >= kRequestMin first, so this subtraction cannot
    // underflow.
    const darwin::mach_msg_size_t room = (buffer.header()->msgh_size - kCodesAt) / sizeof(mach_exception_data_type_t);
    count = count < room ? count : room;
    count = count < kCodesMax ? count : kCodesMax;
    // Zeroed, so slots past count read as 0 when fewer than two codes arrive.
    mach_exception_data_type_t codes[kCodesMax] = {};
    __builtin_memcpy(codes, bytes + kCodesAt, count * sizeof(mach_exception_data_type_t));
    return server->callback(readAt<task_t>(bytes, kTaskPortAt), readAt<thread_t>(bytes, kThreadPortAt),
                            readAt<exception_type_t>(bytes, kExceptionAt), codes, count, server->context);
}

void sendReply(const darwin::mach_msg_header_t& request, kern_return_t code) {
    Reply reply{};
    // The remote bits of a received header describe its reply port, so the reply goes out with the
    // disposition that port arrived with. The reply id is the request id plus 100, the MIG reply
    // convention.
    reply.header.msgh_bits = darwin::MACH_MSGH_BITS_REMOTE(request.msgh_bits);
    reply.header.msgh_size = sizeof reply;
    reply.header.msgh_remote_port = request.msgh_remote_port;
    reply.header.msgh_local_port = darwin::MACH_PORT_NULL;
    reply.header.msgh_id = request.msgh_id + 100;
    reply.ndr = darwin::NDR_record;
    reply.code = code;
    // The send result is not checked; the loop moves on to its next receive either way.
    darwin::mach_msg(&reply.header, darwin::MACH_SEND_MSG, sizeof reply, 0, darwin::MACH_PORT_NULL,
                     darwin::MACH_MSG_TIMEOUT_NONE, darwin::MACH_PORT_NULL);
}

} // namespace

void* mach_exception_server_loop(void* serverContext) {
    auto* server = static_cast<tqcrash_exception_server_context*>(serverContext);
    // Published before the buffer is allocated, so the wait in initWithCallBackContextError ends
    // even if allocation fails and this thread returns at once. INT_MAX wakes every waiter.
    server->server_thread.store(darwin::mach_thread_self());
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&server->server_thread), FUTEX_WAKE_PRIVATE, INT_MAX,
            nullptr, nullptr, 0);

    Buffer buffer;
    if (!buffer.allocate(kRequestMin, "Unexpected error in vm_allocate(): ")) {
        return nullptr;
    }
    for (;;) {
        // With MACH_RCV_LARGE, an oversized message stays queued and its size is reported in the
        // buffer's header instead of the message being dropped.
        const darwin::mach_msg_return_t received =
            darwin::mach_msg(buffer.header(), darwin::MACH_RCV_MSG | darwin::MACH_RCV_LARGE, 0,
                             static_cast<darwin::mach_msg_size_t>(buffer.size), server->port_set,
                             darwin::MACH_MSG_TIMEOUT_NONE, darwin::MACH_PORT_NULL);
        // Grows the buffer to the reported size and receives again; the message is still waiting
        // in the queue.
        if (received == darwin::MACH_RCV_TOO_LARGE) {
            const darwin::mach_msg_size_t needed = buffer.header()->msgh_size;
            buffer.release();
            if (!buffer.allocate(needed, "Unexpected error in vm_allocate(): 0x")) {
                return nullptr;
            }
            continue;
        }
        // Any other receive error is skipped and the receive is retried.
        if (received != darwin::MACH_MSG_SUCCESS) {
            continue;
        }
        const darwin::mach_msg_header_t request = *buffer.header();
        // Handles control traffic on notify_port. No-senders notices are dropped, and the stop
        // message ends the loop only while stop_requested is set. Any other message on that port
        // falls through to the request path below.
        if (request.msgh_local_port == server->notify_port) {
            if (request.msgh_id == darwin::MACH_NOTIFY_NO_SENDERS) {
                continue;
            }
            if (request.msgh_id == kStopId && server->stop_requested.load()) {
                buffer.release();
                // The buffer is released first. The acknowledgment then lets the destructor go on
                // and free the context.
                server->stop_acknowledged.store(1);
                syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&server->stop_acknowledged), FUTEX_WAKE_PRIVATE,
                        INT_MAX, nullptr, nullptr, 0);
                return nullptr;
            }
        }
        // Requests shorter than kRequestMin get KERN_FAILURE without any field past the header
        // being read.
        const kern_return_t result =
            request.msgh_size >= kRequestMin ? runCallback(server, buffer) : darwin::KERN_FAILURE;
        sendReply(request, result);
    }
}

} // namespace tqcrash::async
