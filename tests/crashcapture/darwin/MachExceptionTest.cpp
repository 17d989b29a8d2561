/*
 * Tests the Mach exception layer against live threads and ports. A Handler owns a receive port
 * with a send right and a thread that takes one request into its buffer and answers with the code
 * its callback picks. The first test raises a real fault on a registered thread. The second calls
 * exception_deliver for each behavior and checks the layout of each message. The third checks what
 * task_swap_exception_ports gives back and the send references it keeps. Requests are checked by
 * byte offset with readAt.
 */
#include "crashcapture/darwin/MachExceptionDelivery.h"
#include "crashcapture/darwin/MachExceptionPorts.h"
#include "crashcapture/darwin/MachExceptionRaise.h"
#include "crashcapture/darwin/MachMessage.h"
#include "crashcapture/darwin/MachPort.h"
#include "crashcapture/darwin/ThreadControl.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>

namespace sonvale::darwin {
namespace {

// Copies the bytes out instead of casting, so a value at any offset, such as a 64-bit code at 68,
// is read without an alignment or aliasing fault.
template <typename T>
T readAt(const unsigned char* bytes, std::size_t at) {
    T value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

// A port with a send right, and a thread that answers one request on it.
class Handler final {
public:
    // `answer` sees the request and gives the return code.
    explicit Handler(std::function<kern_return_t(const unsigned char* request)> answer) {
        // Allocates a receive right and makes a send right under the same name, so port() can be
        // given to a registration or to exception_deliver.
        EXPECT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &port_), KERN_SUCCESS);
        EXPECT_EQ(mach_port_insert_right(mach_task_self(), port_, port_, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
        // The thread starts here, so it is already waiting in mach_msg before the test raises or
        // delivers anything.
        thread_ = std::thread([this, answer] { serve(answer); });
    }
    // Joins first: serve ends after one request or after its 10-second timeout. Only then is the
    // receive right dropped.
    ~Handler() {
        thread_.join();
        mach_port_mod_refs(mach_task_self(), port_, MACH_PORT_RIGHT_RECEIVE, -1);
    }
    mach_port_t port() const { return port_; }
    const unsigned char* request() const { return request_; }

private:
    // Takes exactly one message. On timeout or error it returns without replying, and request_
    // stays zeroed.
    void serve(const std::function<kern_return_t(const unsigned char*)>& answer) {
        auto* header = reinterpret_cast<mach_msg_header_t*>(request_);
        if (mach_msg(header, MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof request_, port_, 10000, MACH_PORT_NULL) !=
            MACH_MSG_SUCCESS) {
            return;
        }
        // Reply body: NDR record and return code, then a flavor and a state count that only state
        // behaviors send.
        struct {
            mach_msg_header_t header;
            NDR_record_t ndr;
            kern_return_t code;
            thread_state_flavor_t flavor;
            mach_msg_type_number_t count;
        } reply{};
        // Replies to the request's reply port with the disposition the sender gave it. The reply
        // id is the request id plus 100, as MIG replies number theirs.
        reply.header.msgh_bits = MACH_MSGH_BITS_REMOTE(header->msgh_bits);
        reply.header.msgh_remote_port = header->msgh_remote_port;
        reply.header.msgh_id = header->msgh_id + 100;
        reply.ndr = NDR_record;
        reply.code = answer(request_);
        // Default behaviors use ids 2401 and 2405, which both leave 1 modulo 4, so their replies
        // carry no state. A failing code also sends none.
        const bool withState = reply.code == KERN_SUCCESS && header->msgh_id % 4 != 1; // 2402, 2403, 2406, 2407
        reply.flavor = x86_THREAD_STATE64;
        // 36 bytes is the 24-byte header, the 8-byte NDR record and the 4-byte code.
        const mach_msg_size_t size = withState ? sizeof reply : 36;
        mach_msg(&reply.header, MACH_SEND_MSG, size, 0, MACH_PORT_NULL, MACH_MSG_TIMEOUT_NONE, MACH_PORT_NULL);
    }

    mach_port_t port_ = MACH_PORT_NULL;
    // Aligned to 8 so the header cast in serve is aligned. kMessageMax bounds the size of the
    // request that can be received.
    alignas(8) unsigned char request_[kMessageMax]{};
    std::thread thread_;
};

// A read of an inaccessible page raises EXC_BAD_ACCESS to the thread's registration; the handler
// makes the page readable, answers KERN_SUCCESS, and the read goes on.
TEST(MachExceptionDeliveryTest, AFaultReachesTheThreadsHandlerAndTheThreadGoesOnAfterSuccess) {
    // A PROT_NONE page, so the first read of it faults.
    auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(page, MAP_FAILED);
    // Making the page readable before answering KERN_SUCCESS lets the faulting read run again and
    // succeed. If mprotect fails, the answer is KERN_FAILURE.
    Handler handler([&](const unsigned char*) {
        return mprotect(const_cast<char*>(page), 4096, PROT_READ) == 0 ? KERN_SUCCESS : KERN_FAILURE;
    });
    pid_t faulting = 0;
    char read = 1;
    // A thread of its own, so that only this thread's registration is changed and then restored.
    std::thread([&] {
        faulting = gettid();
        exception_mask_t masks[EXC_TYPES_COUNT];
        mach_port_t ports[EXC_TYPES_COUNT];
        exception_behavior_t behaviors[EXC_TYPES_COUNT];
        thread_state_flavor_t flavors[EXC_TYPES_COUNT];
        mach_msg_type_number_t count = EXC_TYPES_COUNT;
        // Routes bad-access faults on this thread to the handler with 64-bit codes. The previous
        // registrations land in the arrays.
        ASSERT_EQ(thread_swap_exception_ports(mach_thread_self(), EXC_MASK_BAD_ACCESS, handler.port(),
                                              EXCEPTION_DEFAULT | MACH_EXCEPTION_CODES, x86_THREAD_STATE64, masks,
                                              &count, ports, behaviors, flavors),
                  KERN_SUCCESS);
        // Faults, waits for the handler's answer, then reads 0 from the fresh anonymous page.
        read = page[0];
        // The previous swap overwrote count, so it is reset before the registration is cleared
        // again.
        count = EXC_TYPES_COUNT;
        thread_swap_exception_ports(mach_thread_self(), EXC_MASK_BAD_ACCESS, MACH_PORT_NULL, EXCEPTION_DEFAULT,
                                    x86_THREAD_STATE64, masks, &count, ports, behaviors, flavors);
    }).join();
    EXPECT_EQ(read, 0);

    const unsigned char* request = handler.request();
    // Default behavior with 64-bit codes is id 2405. Layout: header 0 to 24, body count at 24,
    // thread descriptor name at 28, task descriptor name at 40, NDR at 52, exception at 60, code
    // count at 64, then the codes at 68 and 76.
    EXPECT_EQ(readAt<mach_msg_id_t>(request, 20), 2405);
    // This implementation names a thread's port by its kernel thread id.
    EXPECT_EQ(readAt<mach_port_t>(request, 28), static_cast<mach_port_t>(faulting)) << "the thread port";
    EXPECT_EQ(readAt<mach_port_t>(request, 40), mach_task_self());
    EXPECT_EQ(readAt<exception_type_t>(request, 60), EXC_BAD_ACCESS);
    EXPECT_EQ(readAt<mach_msg_type_number_t>(request, 64), 2u);
    // The first code is the kind of fault, and the second is the address read, here the page start
    // because page[0] was read.
    EXPECT_EQ(readAt<std::int64_t>(request, 68), KERN_INVALID_ADDRESS);
    EXPECT_EQ(readAt<std::uint64_t>(request, 76), reinterpret_cast<std::uintptr_t>(page));
    munmap(const_cast<char*>(page), 4096);
}

// Each behavior has its own message: classic 32-bit codes or 64-bit ones, with or without the
// thread and task, with or without the thread's state.
TEST(MachExceptionDeliveryTest, EachBehaviorSendsItsOwnMessage) {
    const struct {
        exception_behavior_t behavior;
        mach_msg_id_t id;
    } cases[] = {
        {EXCEPTION_DEFAULT, 2401},
        {EXCEPTION_STATE, 2402},
        {EXCEPTION_STATE_IDENTITY, 2403},
        {EXCEPTION_DEFAULT | MACH_EXCEPTION_CODES, 2405},
        {EXCEPTION_STATE | MACH_EXCEPTION_CODES, 2406},
        {EXCEPTION_STATE_IDENTITY | MACH_EXCEPTION_CODES, 2407},
    };
    // getcontext supplies a register set. thread_exception_enter records it, and the state in each
    // message must repeat it, as the rip check shows.
    ucontext_t context{};
    ASSERT_EQ(getcontext(&context), 0);
    thread_exception_enter(context.uc_mcontext);
    const mach_exception_data_type_t codes[2] = {KERN_PROTECTION_FAILURE, 0x1234};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const bool wide = (c.behavior & MACH_EXCEPTION_CODES) != 0;
        const exception_behavior_t base = c.behavior & ~MACH_EXCEPTION_CODES;
        // State alone has no thread or task descriptors, so the exception follows the 24-byte
        // header and 8-byte NDR at 32. The identity forms add a body count and two 12-byte
        // descriptors: 24 + 4 + 24 + 8 = 60.
        const std::size_t exceptionAt = base == EXCEPTION_STATE ? 32 : 60; // no descriptors with the state alone
        const std::size_t codeSize = wide ? 8 : 4;
        Handler handler([](const unsigned char*) { return KERN_SUCCESS; });
        EXPECT_EQ(exception_deliver(handler.port(), c.behavior, x86_THREAD_STATE64, mach_thread_self(), mach_task_self(),
                                    EXC_BAD_ACCESS, codes, 2),
                  KERN_SUCCESS);
        const unsigned char* request = handler.request();
        EXPECT_EQ(readAt<mach_msg_id_t>(request, 20), c.id);
        EXPECT_EQ(readAt<exception_type_t>(request, exceptionAt), EXC_BAD_ACCESS);
        // Codes follow the 4-byte exception and the 4-byte code count.
        const std::size_t codesAt = exceptionAt + 8;
        EXPECT_EQ(readAt<std::int32_t>(request, codesAt), KERN_PROTECTION_FAILURE);
        // For wide codes only the low 32 bits of each 8-byte code are read (little-endian). For
        // 2406: codes at 40 and 48, flavor at 56, count at 60, state from 64.
        EXPECT_EQ(readAt<std::int32_t>(request, codesAt + codeSize), 0x1234);
        if (base != EXCEPTION_DEFAULT) {
            const std::size_t flavorAt = codesAt + 2 * codeSize;
            EXPECT_EQ(readAt<thread_state_flavor_t>(request, flavorAt), x86_THREAD_STATE64);
            EXPECT_EQ(readAt<mach_msg_type_number_t>(request, flavorAt + 4), x86_THREAD_STATE64_COUNT);
            const auto state = readAt<x86_thread_state64_t>(request, flavorAt + 8);
            EXPECT_EQ(state.rip, static_cast<std::uint64_t>(context.uc_mcontext.gregs[REG_RIP]));
            // The message size must end exactly at the end of the state.
            EXPECT_EQ(readAt<mach_msg_size_t>(request, 4), flavorAt + 8 + sizeof state);
        }
    }
    // Pairs with thread_exception_enter above.
    thread_exception_leave();
}

// A swap gives back what was registered before, merged where types share a registration, and
// the registration holds a send reference on its port until it is replaced.
TEST(MachExceptionPortsTest, ASwapGivesBackThePreviousRegistrationsMerged) {
    mach_port_t port = MACH_PORT_NULL;
    ASSERT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &port), KERN_SUCCESS);
    ASSERT_EQ(mach_port_insert_right(mach_task_self(), port, port, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
    exception_mask_t masks[EXC_TYPES_COUNT];
    mach_port_t ports[EXC_TYPES_COUNT];
    exception_behavior_t behaviors[EXC_TYPES_COUNT];
    thread_state_flavor_t flavors[EXC_TYPES_COUNT];
    mach_msg_type_number_t count = EXC_TYPES_COUNT;
    const exception_mask_t mask = EXC_MASK_BAD_ACCESS | EXC_MASK_BREAKPOINT;
    // With nothing registered before, the swap gives back one entry whose mask merges both
    // requested types and whose port is null.
    ASSERT_EQ(task_swap_exception_ports(mach_task_self(), mask, port, EXCEPTION_STATE, x86_THREAD_STATE, masks, &count,
                                        ports, behaviors, flavors),
              KERN_SUCCESS);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(masks[0], mask);
    EXPECT_EQ(ports[0], MACH_PORT_NULL);
    // Breakpoint now finds the new port, while arithmetic, outside the mask, still finds none.
    EXPECT_EQ(exception_registration_find(MACH_PORT_NULL, EXC_BREAKPOINT).port, port);
    EXPECT_EQ(exception_registration_find(MACH_PORT_NULL, EXC_ARITHMETIC).port, MACH_PORT_NULL);

    count = EXC_TYPES_COUNT;
    // Bad access had the port and arithmetic had nothing, so the two come back as separate entries
    // with their own behavior and flavor.
    ASSERT_EQ(task_swap_exception_ports(mach_task_self(), EXC_MASK_BAD_ACCESS | EXC_MASK_ARITHMETIC, MACH_PORT_NULL,
                                        EXCEPTION_DEFAULT, x86_THREAD_STATE64, masks, &count, ports, behaviors, flavors),
              KERN_SUCCESS);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(masks[0], EXC_MASK_BAD_ACCESS);
    EXPECT_EQ(ports[0], port);
    EXPECT_EQ(behaviors[0], EXCEPTION_STATE);
    EXPECT_EQ(flavors[0], x86_THREAD_STATE);
    EXPECT_EQ(masks[1], EXC_MASK_ARITHMETIC);
    EXPECT_EQ(ports[1], MACH_PORT_NULL);
    mach_port_urefs_t refs = 0;
    ASSERT_EQ(mach_port_get_refs(mach_task_self(), port, MACH_PORT_RIGHT_SEND, &refs), KERN_SUCCESS);
    // Replacing bad access dropped that registration's reference, but the given-back port carries
    // one of its own.
    EXPECT_EQ(refs, 3u) << "ours, the breakpoint registration's, and the one given back";

    count = EXC_TYPES_COUNT;
    // A mask bit outside the exception masks, then a behavior value of 7, are each refused before
    // anything changes.
    EXPECT_EQ(task_swap_exception_ports(mach_task_self(), 1u << 20, port, EXCEPTION_DEFAULT, x86_THREAD_STATE64, masks,
                                        &count, ports, behaviors, flavors),
              KERN_INVALID_ARGUMENT);
    EXPECT_EQ(task_swap_exception_ports(mach_task_self(), EXC_MASK_BAD_ACCESS, port, 7, x86_THREAD_STATE64, masks,
                                        &count, ports, behaviors, flavors),
              KERN_INVALID_ARGUMENT);
    mach_port_mod_refs(mach_task_self(), port, MACH_PORT_RIGHT_RECEIVE, -1);
}

} // namespace
} // namespace sonvale::darwin
