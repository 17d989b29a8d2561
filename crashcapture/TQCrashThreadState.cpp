// Crash path: no allocation, no lock, no stdio.

#include "crashcapture/TQCrashThreadState.h"

#include "crashcapture/darwin/ThreadControl.h"

namespace tqcrash::async {

namespace {

using sonvale::darwin::x86_thread_state64_t;

// This pairs the name a report carries with a member pointer into the x86 thread state, so one
// table serves get, set and name lookups.
struct RegisterSlot {
    const char* name;
    std::uint64_t x86_thread_state64_t::*field;
};

// The table is indexed by engine register number, so its order must follow the enum in
// TQCrashThreadState.h. Entries 0, 1 and 2 are rip, rbp and rsp, which matches the IP, FP and SP
// aliases.
constexpr RegisterSlot kRegisters64[TQCRASH_X86_64_REGISTER_COUNT] = {
    {"rip", &x86_thread_state64_t::rip}, {"rbp", &x86_thread_state64_t::rbp},
    {"rsp", &x86_thread_state64_t::rsp}, {"rax", &x86_thread_state64_t::rax},
    {"rbx", &x86_thread_state64_t::rbx}, {"rcx", &x86_thread_state64_t::rcx},
    {"rdx", &x86_thread_state64_t::rdx}, {"rdi", &x86_thread_state64_t::rdi},
    {"rsi", &x86_thread_state64_t::rsi}, {"r8", &x86_thread_state64_t::r8},
    {"r9", &x86_thread_state64_t::r9},   {"r10", &x86_thread_state64_t::r10},
    {"r11", &x86_thread_state64_t::r11}, {"r12", &x86_thread_state64_t::r12},
    {"r13", &x86_thread_state64_t::r13}, {"r14", &x86_thread_state64_t::r14},
    {"r15", &x86_thread_state64_t::r15}, {"rflags", &x86_thread_state64_t::rflags},
    {"cs", &x86_thread_state64_t::cs},   {"fs", &x86_thread_state64_t::fs},
    {"gs", &x86_thread_state64_t::gs},
};

// Every accessor that takes a register number passes through here. A number outside 0 to count-1
// traps instead of reading past the table.
const RegisterSlot& slot(int reg) {
    if (reg < 0 || reg >= TQCRASH_X86_64_REGISTER_COUNT) {
        __builtin_trap();
    }
    return kRegisters64[reg];
}

} // namespace

void thread_state_init_from_mcontext(tqcrash_async_thread_state* state, const mcontext_t* context) {
    state->stack_direction = TQCRASH_STACK_GROWS_DOWN;
    state->gpr_width = 8;
    sonvale::darwin::threadStateFromMcontext(*context, &state->thread, &state->exception);
    // With 21 registers this mask sets bits 0 to 20: (1 << 21) - 1 = 0x1FFFFF.
    state->valid_regs = (std::uint64_t{1} << TQCRASH_X86_64_REGISTER_COUNT) - 1;
    state->exact_ip = true;
    state->parked_in_syscall = false;
}

tqcrash_error_t thread_state_init_from_thread(tqcrash_async_thread_state* state, pid_t thread) {
    if (sonvale::darwin::thread_get_state(thread, &state->thread, &state->exception) != sonvale::darwin::KERN_SUCCESS) {
        return TQCRASH_EINTERNAL;
    }
    state->stack_direction = TQCRASH_STACK_GROWS_DOWN;
    state->gpr_width = 8;
    state->valid_regs = (std::uint64_t{1} << TQCRASH_X86_64_REGISTER_COUNT) - 1;
    state->exact_ip = true;
    state->parked_in_syscall = false;
    return TQCRASH_ESUCCESS;
}

tqcrash_error_t thread_state_init_from_syscall(tqcrash_async_thread_state* state, pid_t thread) {
    std::uint64_t sp = 0, pc = 0;
    if (sonvale::darwin::thread_get_syscall_registers(thread, &sp, &pc) != sonvale::darwin::KERN_SUCCESS) {
        return TQCRASH_EINTERNAL;
    }
    *state = tqcrash_async_thread_state{};
    state->stack_direction = TQCRASH_STACK_GROWS_DOWN;
    state->gpr_width = 8;
    // Where the call returns to: the thread's own next instruction, not a caller's return address.
    state->exact_ip = true;
    state->parked_in_syscall = true;
    thread_state_set_register(state, TQCRASH_REG_SP, sp);
    thread_state_set_register(state, TQCRASH_REG_IP, pc);
    return TQCRASH_ESUCCESS;
}

// The second half of thread_state_capture_current: the registers it stored, in the order of a
// machine context's general registers, become a state for the callback.
extern "C" tqcrash_error_t tqcrash_thread_state_capture_finish(const greg_t* registers, thread_state_callback callback,
                                                               void* context) {
    // The context is zero-initialised, so its fields beyond gregs hold no leftover stack bytes
    // before the copy.
    mcontext_t machine{};
    for (int i = 0; i < NGREG; ++i) {
        machine.gregs[i] = registers[i];
    }
    tqcrash_async_thread_state state;
    thread_state_init_from_mcontext(&state, &machine);
    // The instruction pointer is the return address of the capture call: its caller's code.
    state.exact_ip = false;
    return callback(&state, context);
}

bool thread_state_has_register(const tqcrash_async_thread_state* state, int reg) {
    // This call is made only for its range check, which traps on a bad number.
    slot(reg);
    return (state->valid_regs & (std::uint64_t{1} << reg)) != 0;
}

std::uint64_t thread_state_get_register(const tqcrash_async_thread_state* state, int reg) {
    // This reads the field without consulting valid_regs.
    return state->thread.*slot(reg).field;
}

void thread_state_set_register(tqcrash_async_thread_state* state, int reg, std::uint64_t value) {
    state->thread.*slot(reg).field = value;
    // Setting a register also marks it valid, so a state built from zero gains exactly the
    // registers that were set.
    state->valid_regs |= std::uint64_t{1} << reg;
}

void thread_state_clear_register(tqcrash_async_thread_state* state, int reg) {
    slot(reg);
    state->valid_regs &= ~(std::uint64_t{1} << reg);
}

void thread_state_clear_all_registers(tqcrash_async_thread_state* state) {
    state->valid_regs = 0;
}

void thread_state_clear_volatile(tqcrash_async_thread_state* state) {
    // Only the callee-saved bits survive. For example, a state with rip, rax and rbx valid keeps
    // only rbx.
    constexpr std::uint64_t kPreserved =
        (std::uint64_t{1} << TQCRASH_X86_64_RBX) | (std::uint64_t{1} << TQCRASH_X86_64_RSP) |
        (std::uint64_t{1} << TQCRASH_X86_64_RBP) | (std::uint64_t{1} << TQCRASH_X86_64_R12) |
        (std::uint64_t{1} << TQCRASH_X86_64_R13) | (std::uint64_t{1} << TQCRASH_X86_64_R14) |
        (std::uint64_t{1} << TQCRASH_X86_64_R15);
    state->valid_regs &= kPreserved;
}

bool thread_state_map_dwarf_register(const tqcrash_async_thread_state*, std::uint32_t dwarf, int* reg) {
    // The table is in x86-64 DWARF order 0 to 15: rax, rdx, rcx, rbx, rsi, rdi, rbp, rsp, then r8
    // to r15, which differs from the engine order.
    static constexpr int kGeneral[16] = {
        TQCRASH_X86_64_RAX, TQCRASH_X86_64_RDX, TQCRASH_X86_64_RCX, TQCRASH_X86_64_RBX,
        TQCRASH_X86_64_RSI, TQCRASH_X86_64_RDI, TQCRASH_X86_64_RBP, TQCRASH_X86_64_RSP,
        TQCRASH_X86_64_R8,  TQCRASH_X86_64_R9,  TQCRASH_X86_64_R10, TQCRASH_X86_64_R11,
        TQCRASH_X86_64_R12, TQCRASH_X86_64_R13, TQCRASH_X86_64_R14, TQCRASH_X86_64_R15,
    };
    if (dwarf < 16) {
        *reg = kGeneral[dwarf];
        return true;
    }
    // Past the general registers, only rflags (49), cs (51), fs (54) and gs (55) map. Any other
    // number, such as 16, returns false.
    switch (dwarf) {
    case 49: *reg = TQCRASH_X86_64_RFLAGS; return true;
    case 51: *reg = TQCRASH_X86_64_CS; return true;
    case 54: *reg = TQCRASH_X86_64_FS; return true;
    case 55: *reg = TQCRASH_X86_64_GS; return true;
    default: return false;
    }
}

int thread_state_stack_direction(const tqcrash_async_thread_state* state) {
    return state->stack_direction;
}

std::uint32_t thread_state_gpr_width(const tqcrash_async_thread_state* state) {
    return state->gpr_width;
}

// The count is constant because this state describes only the x86-64 layout.
std::size_t thread_state_register_count(const tqcrash_async_thread_state*) {
    return TQCRASH_X86_64_REGISTER_COUNT;
}

// This traps on an unknown number, like the other accessors.
const char* thread_state_register_name(const tqcrash_async_thread_state*, int reg) {
    return slot(reg).name;
}

} // namespace tqcrash::async
