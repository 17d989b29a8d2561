/*
 * Gives the Mach integer types, return codes, port-right and message-header constants, receive and
 * send options, exception types, masks, behaviors and codes, and the x86-64 thread-state flavors
 * that the crash engine's darwin code uses, all as compile-time values. It holds no state and
 * takes no calls apart from three constexpr helpers that pack a message header's remote and local
 * type names into one bits word and take them back out.
 */
#pragma once

// The Mach names, numbers and return codes that the crash engine speaks, as the stand-in in this
// folder gives them. Values are those of the published Mach interfaces.

#include <cstdint>

namespace sonvale::darwin {

using kern_return_t = int;
using natural_t = std::uint32_t;
using integer_t = std::int32_t;
using mach_port_t = natural_t;
using mach_port_name_t = natural_t;
using mach_port_right_t = natural_t;
using mach_port_delta_t = integer_t;
using mach_port_mscount_t = natural_t;
using mach_msg_id_t = integer_t;
using mach_msg_bits_t = std::uint32_t;
using mach_msg_size_t = natural_t;
using mach_msg_option_t = integer_t;
using mach_msg_timeout_t = natural_t;
using mach_msg_return_t = kern_return_t;
using mach_msg_type_name_t = std::uint32_t;
using mach_msg_type_number_t = natural_t;
using task_t = mach_port_t;
using thread_t = mach_port_t; // a thread's port is its kernel thread id
using exception_type_t = int;
using exception_mask_t = std::uint32_t;
using exception_behavior_t = int;
using thread_state_flavor_t = int;
using exception_data_type_t = integer_t;          // classic 32-bit codes
using mach_exception_data_type_t = std::int64_t;  // 64-bit codes
using vm_address_t = std::uint64_t;
using vm_size_t = std::uint64_t;

// Kernel return codes: 0 is success and every failure is positive, so callers test against
// KERN_SUCCESS rather than for a sign.
inline constexpr kern_return_t KERN_SUCCESS = 0;
inline constexpr kern_return_t KERN_INVALID_ADDRESS = 1;
inline constexpr kern_return_t KERN_PROTECTION_FAILURE = 2;
inline constexpr kern_return_t KERN_NO_SPACE = 3;
inline constexpr kern_return_t KERN_INVALID_ARGUMENT = 4;
inline constexpr kern_return_t KERN_FAILURE = 5;
inline constexpr kern_return_t KERN_RESOURCE_SHORTAGE = 6;
inline constexpr kern_return_t KERN_MEMORY_ERROR = 10;
inline constexpr kern_return_t KERN_INVALID_NAME = 15;
inline constexpr kern_return_t KERN_INVALID_TASK = 16;
inline constexpr kern_return_t KERN_INVALID_RIGHT = 17;
inline constexpr kern_return_t KERN_INVALID_VALUE = 18;
inline constexpr kern_return_t KERN_UREFS_OVERFLOW = 19;
// ThreadControl's thread_get_state returns this for a listed thread whose register capture never
// finished.
inline constexpr kern_return_t KERN_OPERATION_TIMED_OUT = 49;

// The name meaning "no port"; every name field of a PortEntry starts out holding it.
inline constexpr mach_port_t MACH_PORT_NULL = 0;
// All 32 bits set, 0xFFFFFFFF, so it can never be a real port name.
inline constexpr mach_port_t MACH_PORT_DEAD = ~mach_port_t{0};

inline constexpr mach_port_right_t MACH_PORT_RIGHT_SEND = 0;
inline constexpr mach_port_right_t MACH_PORT_RIGHT_RECEIVE = 1;
inline constexpr mach_port_right_t MACH_PORT_RIGHT_PORT_SET = 3;

// Dispositions of a port right inside a message; the received forms PORT_SEND and PORT_SEND_ONCE
// share the numbers of the move forms, 17 and 18.
inline constexpr mach_msg_type_name_t MACH_MSG_TYPE_MOVE_SEND = 17;
inline constexpr mach_msg_type_name_t MACH_MSG_TYPE_MOVE_SEND_ONCE = 18;
inline constexpr mach_msg_type_name_t MACH_MSG_TYPE_COPY_SEND = 19;
inline constexpr mach_msg_type_name_t MACH_MSG_TYPE_MAKE_SEND = 20;
inline constexpr mach_msg_type_name_t MACH_MSG_TYPE_MAKE_SEND_ONCE = 21;
inline constexpr mach_msg_type_name_t MACH_MSG_TYPE_PORT_SEND = MACH_MSG_TYPE_MOVE_SEND;
inline constexpr mach_msg_type_name_t MACH_MSG_TYPE_PORT_SEND_ONCE = MACH_MSG_TYPE_MOVE_SEND_ONCE;

// The remote type name sits in the low five bits and the local one in bits 8 to 12; the complex
// flag is the top bit, outside both masks.
inline constexpr mach_msg_bits_t MACH_MSGH_BITS_REMOTE_MASK = 0x0000001f;
inline constexpr mach_msg_bits_t MACH_MSGH_BITS_LOCAL_MASK = 0x00001f00;
inline constexpr mach_msg_bits_t MACH_MSGH_BITS_COMPLEX = 0x80000000;
// For example MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND_ONCE) is 19 | (21 <<
// 8) = 0x1513; neither argument is masked, and type names below 32 stay inside their fields.
constexpr mach_msg_bits_t MACH_MSGH_BITS(mach_msg_type_name_t remote, mach_msg_type_name_t local) {
    return remote | (local << 8);
}
// 0x1513 & 0x1f gives back 0x13, which is 19.
constexpr mach_msg_type_name_t MACH_MSGH_BITS_REMOTE(mach_msg_bits_t bits) {
    return bits & MACH_MSGH_BITS_REMOTE_MASK;
}
// (0x1513 & 0x1f00) >> 8 gives back 0x15, which is 21; a set complex bit is dropped by both
// extractors.
constexpr mach_msg_type_name_t MACH_MSGH_BITS_LOCAL(mach_msg_bits_t bits) {
    return (bits & MACH_MSGH_BITS_LOCAL_MASK) >> 8;
}

// Options are bit flags that can be combined: MACH_SEND_MSG | MACH_RCV_MSG is 3, a send followed
// by a receive in one call.
inline constexpr mach_msg_option_t MACH_SEND_MSG = 0x00000001;
inline constexpr mach_msg_option_t MACH_RCV_MSG = 0x00000002;
inline constexpr mach_msg_option_t MACH_RCV_LARGE = 0x00000004;
inline constexpr mach_msg_option_t MACH_RCV_TIMEOUT = 0x00000100;
inline constexpr mach_msg_timeout_t MACH_MSG_TIMEOUT_NONE = 0;

// Message return codes sit above 0x10000000, apart from kernel codes; the send errors here use
// 0x1000000x and the receive errors 0x100040xx.
inline constexpr mach_msg_return_t MACH_MSG_SUCCESS = 0;
inline constexpr mach_msg_return_t MACH_SEND_INVALID_DEST = 0x10000003;
inline constexpr mach_msg_return_t MACH_SEND_MSG_TOO_SMALL = 0x10000008;
inline constexpr mach_msg_return_t MACH_SEND_TOO_LARGE = 0x1000000a;
inline constexpr mach_msg_return_t MACH_SEND_NO_BUFFER = 0x1000000d;
inline constexpr mach_msg_return_t MACH_RCV_INVALID_NAME = 0x10004002;
inline constexpr mach_msg_return_t MACH_RCV_TIMED_OUT = 0x10004003;
inline constexpr mach_msg_return_t MACH_RCV_TOO_LARGE = 0x10004004;

// Errors of the interface-generator runtime that the exception calls return.
inline constexpr kern_return_t MIG_TYPE_ERROR = -300;
// These codes are negative, so they cannot be mistaken for any kernel or message code above.
inline constexpr kern_return_t MIG_REPLY_MISMATCH = -301;
inline constexpr kern_return_t MIG_ARRAY_TOO_LARGE = -307;

// The message id of the notification that the message layer queues on a port's noSendersNotify
// name.
inline constexpr mach_msg_id_t MACH_NOTIFY_NO_SENDERS = 70;

// Exception types, their mask bits, and how a handler wants them delivered.
inline constexpr exception_type_t EXC_BAD_ACCESS = 1;
inline constexpr exception_type_t EXC_BAD_INSTRUCTION = 2;
inline constexpr exception_type_t EXC_ARITHMETIC = 3;
inline constexpr exception_type_t EXC_EMULATION = 4;
inline constexpr exception_type_t EXC_SOFTWARE = 5;
inline constexpr exception_type_t EXC_BREAKPOINT = 6;
inline constexpr exception_type_t EXC_GUARD = 12;
// Covers types 0 through 13, so an array indexed by exception type needs 14 entries.
inline constexpr int EXC_TYPES_COUNT = 14;

// Each mask is 1 shifted left by its type: EXC_MASK_BAD_ACCESS is 1 << 1 = 2 and EXC_MASK_GUARD is
// 1 << 12 = 0x1000.
inline constexpr exception_mask_t EXC_MASK_BAD_ACCESS = 1u << EXC_BAD_ACCESS;
inline constexpr exception_mask_t EXC_MASK_BAD_INSTRUCTION = 1u << EXC_BAD_INSTRUCTION;
inline constexpr exception_mask_t EXC_MASK_ARITHMETIC = 1u << EXC_ARITHMETIC;
inline constexpr exception_mask_t EXC_MASK_SOFTWARE = 1u << EXC_SOFTWARE;
inline constexpr exception_mask_t EXC_MASK_BREAKPOINT = 1u << EXC_BREAKPOINT;
inline constexpr exception_mask_t EXC_MASK_GUARD = 1u << EXC_GUARD;
// 0x3FFE sets bits 1 through 13, one bit for each type below EXC_TYPES_COUNT; bit 0 stays clear
// because there is no type 0.
inline constexpr exception_mask_t EXC_MASK_ALL = 0x3FFE;

inline constexpr exception_behavior_t EXCEPTION_DEFAULT = 1;
inline constexpr exception_behavior_t EXCEPTION_STATE = 2;
inline constexpr exception_behavior_t EXCEPTION_STATE_IDENTITY = 3;
// A flag that is ORed onto one of the three behaviors, for example EXCEPTION_STATE_IDENTITY |
// MACH_EXCEPTION_CODES = 0x80000003; with it, codes arrive as 64-bit mach_exception_data_type_t
// instead of 32-bit values.
inline constexpr exception_behavior_t MACH_EXCEPTION_CODES = static_cast<exception_behavior_t>(0x80000000u);

// Codes that go with the exception types.
inline constexpr mach_exception_data_type_t EXC_I386_INVOP = 1;
// A code is only read together with its exception type, so equal values such as these three never
// clash.
inline constexpr mach_exception_data_type_t EXC_I386_DIV = 1;
inline constexpr mach_exception_data_type_t EXC_I386_SGL = 1;
inline constexpr mach_exception_data_type_t EXC_I386_BPT = 2;
inline constexpr mach_exception_data_type_t EXC_UNIX_BAD_SYSCALL = 0x10000;
inline constexpr mach_exception_data_type_t EXC_UNIX_BAD_PIPE = 0x10001;
inline constexpr mach_exception_data_type_t EXC_UNIX_ABORT = 0x10002;
inline constexpr mach_exception_data_type_t EXC_SOFT_SIGNAL = 0x10003;

// Thread-state flavors of x86-64 and their sizes in 32-bit words.
inline constexpr thread_state_flavor_t x86_THREAD_STATE64 = 4;
inline constexpr thread_state_flavor_t x86_EXCEPTION_STATE64 = 6;
inline constexpr thread_state_flavor_t x86_THREAD_STATE = 7;
// 42 words are 168 bytes, the size of the 64-bit register state copied out.
inline constexpr mach_msg_type_number_t x86_THREAD_STATE64_COUNT = 42;
inline constexpr mach_msg_type_number_t x86_EXCEPTION_STATE64_COUNT = 4;
// 44 = 42 + 2: ThreadControl's thread_get_state writes x86_THREAD_STATE64 and its count as two
// header words, then the 42-word state.
inline constexpr mach_msg_type_number_t x86_THREAD_STATE_COUNT = 44; // a flavor/count header, then the 64-bit state
// The largest state an exception message carries.
inline constexpr mach_msg_type_number_t THREAD_STATE_MAX = 1296;

} // namespace sonvale::darwin
