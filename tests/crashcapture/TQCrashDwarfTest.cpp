/*
 * Tests the DWARF expression evaluator, the per-register CFA rule state and the call-frame program
 * reader with FDE lookup, all fed from byte vectors in this process's own memory. Each vector is
 * wrapped in a Bytes object that maps its heap range into a memory object, and its address() is
 * handed to the code as the place to read from. A fixed register state from registers() stands in
 * for a thread, so results can be traced by hand. The last test chains the whole path: find the
 * FDE for a pc, run the CIE's initial instructions, run the FDE's program with the CIE rules kept
 * for restores, then apply the rules to a real two-word stack.
 */
#include "crashcapture/TQCrashByteOrder.h"
#include "crashcapture/TQCrashDwarfCfaState.h"
#include "crashcapture/TQCrashDwarfCfi.h"
#include "crashcapture/TQCrashDwarfExpression.h"
#include "crashcapture/TQCrashEhPointerReader.h"
#include "crashcapture/TQCrashMemoryObject.h"
#include "crashcapture/TQCrashThreadState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tqcrash::async {
namespace {

// Bytes in memory with a memory object over them.
struct Bytes {
    // The mapping covers the vector's storage as it stands at construction, so the vector must not
    // be resized afterwards or the mapped range stops matching data.
    explicit Bytes(std::vector<std::uint8_t> content) : data(std::move(content)) {
        EXPECT_EQ(mobject_map_task_range(&object, address(), data.size(), true), TQCRASH_ESUCCESS);
    }
    // Tests pass this as the start address, so an offset into the mapping equals a position in
    // data.
    std::uint64_t address() const { return reinterpret_cast<std::uintptr_t>(data.data()); }
    std::vector<std::uint8_t> data;
    tqcrash_async_mobject object;
};

// Only RSP (0x7000) and RBX (40) get values; every other register is left without one, which the
// "breg of a register without value" case relies on. Worked: "breg7 (rsp) + 8" gives 0x7000 + 8 =
// 0x7008, and "bregx rbx - 2" gives 40 - 2 = 38.
tqcrash_async_thread_state registers() {
    tqcrash_async_thread_state state{};
    state.stack_direction = TQCRASH_STACK_GROWS_DOWN;
    state.gpr_width = 8;
    thread_state_set_register(&state, TQCRASH_X86_64_RSP, 0x7000);
    thread_state_set_register(&state, TQCRASH_X86_64_RBX, 40);
    return state;
}

// value is checked only when status is TQCRASH_ESUCCESS.
struct ExpressionCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    tqcrash_error_t status;
    std::uint64_t value;
};

TEST(TQCrashDwarfExpressionTest, EvaluatesStackArithmeticRegistersAndBranches) {
    const std::uint64_t word = 0x1122334455667788;
    // The operand is the address of word on this test's stack, written low byte first, so the
    // deref reads live memory inside the test.
    std::vector<std::uint8_t> deref = {0x0e}; // const8u &word, deref
    for (int i = 0; i < 8; ++i) deref.push_back(static_cast<std::uint8_t>(reinterpret_cast<std::uintptr_t>(&word) >> (8 * i)));
    deref.push_back(0x06);
    // Same expression with the last opcode swapped for deref_size and an operand of 2, so only the
    // low two bytes of word are read, giving 0x7788 on this little-endian host.
    std::vector<std::uint8_t> derefSize2 = deref;
    derefSize2.back() = 0x94;
    derefSize2.push_back(2);
    // 101 pushes of one literal, one more than the "a 101st value" case expects the stack to hold;
    // the overflow must come back as TQCRASH_EINTERNAL.
    std::vector<std::uint8_t> tooMany;
    for (int i = 0; i < 101; ++i) tooMany.push_back(0x30);

    // The statuses split by cause: TQCRASH_ENOTFOUND for an unset register or unreadable memory,
    // TQCRASH_ENOTSUP for operations needing context the evaluator is not given, and
    // TQCRASH_EINVAL for malformed input, division by zero and branches that would loop forever,
    // which must end in an error instead of a hang.
    const ExpressionCase cases[] = {
        {"lit and plus", {0x33, 0x34, 0x22}, TQCRASH_ESUCCESS, 7},
        {"const1s and neg", {0x09, 0xFB, 0x1f}, TQCRASH_ESUCCESS, 5},
        {"breg7 (rsp) + 8", {0x77, 0x08}, TQCRASH_ESUCCESS, 0x7008},
        {"bregx rbx - 2", {0x92, 0x03, 0x7E}, TQCRASH_ESUCCESS, 38},
        {"breg of a register without value", {0x70, 0x00}, TQCRASH_ENOTFOUND, 0},
        {"breg of an unmappable register", {0x92, 0x20, 0x00}, TQCRASH_ENOTSUP, 0},
        {"rot then minus", {0x31, 0x32, 0x33, 0x17, 0x1c}, TQCRASH_ESUCCESS, static_cast<std::uint64_t>(-1)},
        {"dup, over and swap", {0x34, 0x12, 0x35, 0x14, 0x16, 0x1c, 0x22}, TQCRASH_ESUCCESS, 3},
        {"pick 2", {0x35, 0x36, 0x37, 0x15, 0x02}, TQCRASH_ESUCCESS, 5},
        {"div signed", {0x09, 0xF6, 0x32, 0x1b}, TQCRASH_ESUCCESS, static_cast<std::uint64_t>(-5)},
        {"div by zero", {0x31, 0x30, 0x1b}, TQCRASH_EINVAL, 0},
        {"mod by zero", {0x31, 0x30, 0x1d}, TQCRASH_EINVAL, 0},
        {"shra", {0x09, 0xF0, 0x32, 0x26}, TQCRASH_ESUCCESS, static_cast<std::uint64_t>(-4)},
        {"bra taken skips", {0x31, 0x28, 0x01, 0x00, 0x39, 0x3A}, TQCRASH_ESUCCESS, 10},
        {"skip out of the expression", {0x2f, 0x10, 0x00}, TQCRASH_EINVAL, 0},
        {"skip backwards out", {0x2f, 0xF0, 0xFF}, TQCRASH_EINVAL, 0},
        {"skip onto itself never ends", {0x2f, 0xFD, 0xFF}, TQCRASH_EINVAL, 0},
        {"bra loop that keeps its condition", {0x31, 0x12, 0x28, 0xFC, 0xFF}, TQCRASH_EINVAL, 0},
        {"lt compares signed", {0x09, 0xFF, 0x31, 0x2d}, TQCRASH_ESUCCESS, 1},
        {"deref reads memory", deref, TQCRASH_ESUCCESS, word},
        {"deref_size 2", derefSize2, TQCRASH_ESUCCESS, 0x7788},
        {"deref of address 0", {0x30, 0x06}, TQCRASH_ENOTFOUND, 0},
        {"deref_size 3 is refused", {0x30, 0x94, 0x03}, TQCRASH_EINVAL, 0},
        {"pop from an empty stack", {0x22}, TQCRASH_EINVAL, 0},
        {"a 101st value", tooMany, TQCRASH_EINTERNAL, 0},
        {"DW_OP_addr is not evaluated", {0x03, 0, 0, 0, 0, 0, 0, 0, 0}, TQCRASH_ENOTSUP, 0},
        {"reg0 is not evaluated", {0x50}, TQCRASH_ENOTSUP, 0},
        {"fbreg is not evaluated", {0x91, 0x00}, TQCRASH_ENOTSUP, 0},
        {"operand past the end", {0x0c, 0x01}, TQCRASH_EINVAL, 0},
    };
    // One register state is shared by every case; it is const, so no case can change what the next
    // one sees.
    const tqcrash_async_thread_state state = registers();
    for (const ExpressionCase& c : cases) {
        // Each case gets a fresh mapping at its own address and is evaluated from offset 0 over
        // all its bytes, with no initial values (nullptr, 0).
        Bytes expression(c.bytes);
        std::uint64_t value = 0;
        EXPECT_EQ(tqcrash_async_dwarf_expression_eval(&expression.object, tqcrash_async_byteorder_direct(), 8, &state,
                                                      expression.address(), 0, c.bytes.size(), nullptr, 0, &value),
                  c.status)
            << c.name;
        if (c.status == TQCRASH_ESUCCESS) {
            EXPECT_EQ(value, c.value) << c.name;
        }
    }
}

TEST(TQCrashDwarfExpressionTest, InitialValuesArePushedFirst) {
    // With 0x5000 pushed before the first opcode, plus_uconst 16 leaves 0x5010 on top.
    Bytes expression({0x23, 0x10}); // plus_uconst 16
    const std::uint64_t initial[] = {0x5000};
    const tqcrash_async_thread_state state = registers();
    std::uint64_t value = 0;
    ASSERT_EQ(tqcrash_async_dwarf_expression_eval(&expression.object, tqcrash_async_byteorder_direct(), 8, &state,
                                                  expression.address(), 0, 2, initial, 1, &value),
              TQCRASH_ESUCCESS);
    EXPECT_EQ(value, 0x5010u);
}

TEST(TQCrashDwarfCfaStateTest, RulesAreKeptPerRegisterAndRememberedStatesNestFiveDeep) {
    dwarf_cfa_state state;
    ASSERT_EQ(state.set_register(16, TQCRASH_DWARF_CFA_REG_RULE_OFFSET, static_cast<std::uint64_t>(-8)), TQCRASH_ESUCCESS);
    ASSERT_EQ(state.set_register(30, TQCRASH_DWARF_CFA_REG_RULE_REGISTER, 3), TQCRASH_ESUCCESS); // same bucket as 16
    ASSERT_EQ(state.set_register(16, TQCRASH_DWARF_CFA_REG_RULE_VAL_OFFSET, 8), TQCRASH_ESUCCESS);
    // Two entries, not three: the second rule for register 16 replaced the first even though
    // register 30 shares its bucket.
    EXPECT_EQ(state.register_count(), 2u);
    tqcrash_dwarf_cfa_reg_rule_t rule;
    std::uint64_t value = 0;
    ASSERT_TRUE(state.get_register_rule(16, &rule, &value));
    EXPECT_EQ(rule, TQCRASH_DWARF_CFA_REG_RULE_VAL_OFFSET);
    EXPECT_EQ(value, 8u);

    // Five nested remember-states fit; the sixth is refused with TQCRASH_ENOMEM.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(state.push_state(), TQCRASH_ESUCCESS) << i;
    }
    EXPECT_EQ(state.push_state(), TQCRASH_ENOMEM) << "a sixth remember-state";
    // The rule is removed only after the pushes, so getting it back after the pops shows that a
    // push keeps a snapshot of the rules.
    state.remove_register(16);
    EXPECT_FALSE(state.get_register_rule(16, &rule, &value));
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(state.pop_state(), TQCRASH_ESUCCESS) << i;
    }
    // Popping with nothing saved is refused rather than emptying the rules.
    EXPECT_EQ(state.pop_state(), TQCRASH_EINVAL) << "nothing saved";
    EXPECT_TRUE(state.get_register_rule(16, &rule, &value)) << "restored";
}

TEST(TQCrashDwarfCfaStateTest, AFullPoolRefusesTheNextRule) {
    dwarf_cfa_state state;
    // Fills every entry of the pool with a distinct register.
    for (std::uint32_t reg = 0; reg < dwarf_cfa_state::kEntryCount; ++reg) {
        ASSERT_EQ(state.set_register(reg, TQCRASH_DWARF_CFA_REG_RULE_SAME_VALUE, 0), TQCRASH_ESUCCESS);
    }
    EXPECT_EQ(state.set_register(500, TQCRASH_DWARF_CFA_REG_RULE_SAME_VALUE, 0), TQCRASH_ENOMEM);
    // Once the pool is full, push_state fails as well.
    EXPECT_EQ(state.push_state(), TQCRASH_ENOMEM);
}

struct ProgramCase {
    const char* name;
    std::vector<std::uint8_t> program;
    tqcrash_error_t status;
    std::int64_t cfaOffset; // of rsp
    // Zero stands for no rule, so a case cannot expect an offset rule whose value is 0.
    std::uint64_t rbxRule;  // 0: none; else the offset rule's value
};

constexpr std::uint32_t kDwarfRsp = 7;

// Call-frame programs run to pc_start + 8 under a CIE with code factor 1 and data factor -8.
TEST(TQCrashDwarfCfiTest, ProgramsAreReadInstructionByInstruction) {
    // Every program runs to pcStart + 8 from CFA = rsp + 8. In "advance past the pc stops the
    // program" the instruction after the advance is never applied, so the CFA offset stays 16 and
    // does not become the later value. Cases with no CFA change, such as "offset_extended_sf",
    // keep the starting offset 8.
    const ProgramCase cases[] = {
        {"args size between pushes", {0x0e, 0x10, 0x2e, 0x10, 0x0e, 0x18, 0x2e, 0x00}, TQCRASH_ESUCCESS, 24, 0},
        {"args size with a two-byte operand", {0x2e, 0x90, 0x01, 0x0e, 0x20}, TQCRASH_ESUCCESS, 32, 0},
        {"args size cut short", {0x0e, 0x10, 0x2e, 0x80}, TQCRASH_EINVAL, 0, 0},
        {"advance past the pc stops the program", {0x0e, 0x10, 0x49, 0x0e, 0x40}, TQCRASH_ESUCCESS, 16, 0},
        {"advance_loc1, 2 and 4 add up", {0x02, 0x02, 0x03, 0x02, 0x00, 0x04, 0x02, 0, 0, 0, 0x0e, 0x10, 0x02, 0x03,
                                           0x0e, 0x40}, TQCRASH_ESUCCESS, 16, 0},
        {"offset_extended", {0x05, 0x03, 0x02, 0x0e, 0x10}, TQCRASH_ESUCCESS, 16,
         static_cast<std::uint64_t>(-16)},
        {"offset_extended_sf", {0x11, 0x03, 0x7d}, TQCRASH_ESUCCESS, 8, 24},
        {"def_cfa_sf scales its offset", {0x12, 0x07, 0x7e}, TQCRASH_ESUCCESS, 16, 0},
        {"def_cfa_offset_sf", {0x13, 0x7c}, TQCRASH_ESUCCESS, 32, 0},
        {"restore goes back to no rule", {0x83, 0x02, 0xc3}, TQCRASH_ESUCCESS, 8, 0},
        {"an expression block is skipped whole", {0x10, 0x05, 0x02, 0x77, 0x08, 0x0e, 0x30}, TQCRASH_ESUCCESS, 48, 0},
        {"an expression block longer than the program", {0x10, 0x03, 0x09, 0x77}, TQCRASH_EINVAL, 0, 0},
        {"an unknown instruction", {0x2d}, TQCRASH_ENOTSUP, 0, 0},
    };
    // Gives pcStart a real address; the programs are evaluated up to pcStart + 8.
    static const std::uint8_t code[16] = {};
    const std::uint64_t pcStart = reinterpret_cast<std::uintptr_t>(code);
    gnu_ehptr_reader pointers;
    gnu_ehptr_reader_init(&pointers, tqcrash_async_byteorder_direct(), 8);
    // The CIE is filled by hand with the factors the programs are written for: code factor 1 and
    // data factor -8.
    dwarf_cie_info cie{};
    cie.code_alignment_factor = 1;
    cie.data_alignment_factor = -8;
    cie.return_address_register = 16;
    cie.address_size = 8;
    for (const ProgramCase& c : cases) {
        Bytes program(c.program);
        const dwarf_section section{&program.object, nullptr, false, tqcrash_async_byteorder_direct(), &pointers};
        dwarf_cfa_state rules;
        // Each case starts from CFA = rsp + 8 in a fresh rules object, so no case inherits
        // another's rules.
        rules.set_cfa_register(kDwarfRsp, dwarf_cfa_rule_kind::register_unsigned, 8);
        EXPECT_EQ(dwarf_cfa_eval_program(&section, &cie, nullptr, pcStart, pcStart + 8, program.address(),
                                         c.program.size(), &rules),
                  c.status)
            << c.name;
        if (c.status != TQCRASH_ESUCCESS) {
            continue;
        }
        EXPECT_EQ(rules.cfa_rule().reg, kDwarfRsp) << c.name;
        EXPECT_EQ(rules.cfa_rule().offset, c.cfaOffset) << c.name;
        tqcrash_dwarf_cfa_reg_rule_t rule;
        std::uint64_t value = 0;
        // Register 3 is the rbx column the cases describe; the case table gives no other register
        // to check.
        const bool hasRule = rules.get_register_rule(3, &rule, &value);
        EXPECT_EQ(hasRule, c.rbxRule != 0) << c.name;
        if (hasRule) {
            EXPECT_EQ(rule, TQCRASH_DWARF_CFA_REG_RULE_OFFSET) << c.name;
            EXPECT_EQ(value, c.rbxRule) << c.name;
        }
    }
}

// A hand-made .eh_frame: one CIE ("zR", pc-relative sdata4 pointers) and one FDE whose program
// exercises remember/restore-state and offsets.
TEST(TQCrashDwarfCfiTest, AHandMadeFdeIsFoundParsedAndApplied) {
    std::vector<std::uint8_t> frame = {
        // CIE: length 20, id 0, version 1, "zR", code 1, data -8, ra 16, aug length 1, 0x1b
        20, 0, 0, 0, 0, 0, 0, 0, 1, 'z', 'R', 0, 1, 0x78, 16, 1, 0x1b,
        0x0c, 0x07, 0x08, // def_cfa rsp+8
        0x90, 0x01,       // offset r16 (rip) at cfa-8
        0, 0,             // padding to 24 bytes
        // FDE: length 28, CIE pointer 28 back, pc start (pc-relative), range 0x40, aug length 0
        28, 0, 0, 0, 28, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0,
        0x0e, 0x10,       // def_cfa_offset 16
        0x83, 0x02,       // offset rbx at cfa-16
        0x0a,             // remember_state
        0x0e, 0x30,       // def_cfa_offset 48
        0x44,             // advance 4
        0x0b,             // restore_state
        0, 0, 0, 0, 0, 0, // nops to the end of the entry
        0, 0, 0, 0,       // terminator
    };
    // The FDE's pc start lies a little past the field that holds it, relative to the field. (Code
    // of the program would not do: the heap may be more than a 32-bit offset away from it.)
    Bytes section(frame);
    // The FDE's pc-start field sits at byte 32: 24 bytes of CIE, then the FDE's length and CIE
    // pointer of 4 bytes each. Writing 0x1000 there puts codeStart at address + 32 + 0x1000.
    const std::int32_t delta = 0x1000;
    std::memcpy(section.data.data() + 32, &delta, 4);
    const std::uint64_t codeStart = section.address() + 32 + delta;

    gnu_ehptr_reader pointers;
    gnu_ehptr_reader_init(&pointers, tqcrash_async_byteorder_direct(), 8);
    const dwarf_section sectionInfo{&section.object, nullptr, false, tqcrash_async_byteorder_direct(), &pointers};
    // At 8 bytes into the range, the restore_state after "advance 4" is applied because 4 < 8, so
    // the CFA offset returns to 16.
    const std::uint64_t pc = codeStart + 8;
    dwarf_fde_info fde;
    dwarf_cie_info cie;
    ASSERT_EQ(dwarf_find_fde(&sectionInfo, pc, &fde, &cie), TQCRASH_ESUCCESS);
    EXPECT_EQ(fde.pc_start, codeStart);
    EXPECT_EQ(fde.pc_end, fde.pc_start + 0x40);
    EXPECT_EQ(cie.data_alignment_factor, -8);
    EXPECT_EQ(cie.return_address_register, 16u);
    // pc_end is exclusive: the first address past the 0x40 range finds no FDE.
    EXPECT_EQ(dwarf_find_fde(&sectionInfo, fde.pc_end, &fde, &cie), TQCRASH_ENOTFOUND);
    // Looked up again so fde and cie are filled by a successful call before the evaluations below.
    ASSERT_EQ(dwarf_find_fde(&sectionInfo, pc, &fde, &cie), TQCRASH_ESUCCESS);

    dwarf_cfa_state rules;
    // The CIE's initial instructions give CFA = rsp + 8 with rip at cfa - 8. The copy cieRules is
    // passed to the FDE's run as the base that restore instructions return to.
    ASSERT_EQ(dwarf_cfa_eval_program(&sectionInfo, &cie, nullptr, fde.pc_start, pc, cie.initial_instructions,
                                     cie.initial_instructions_length, &rules),
              TQCRASH_ESUCCESS);
    const dwarf_cfa_state cieRules = rules;
    ASSERT_EQ(dwarf_cfa_eval_program(&sectionInfo, &cie, &cieRules, fde.pc_start, pc, fde.instructions,
                                     fde.instructions_length, &rules),
              TQCRASH_ESUCCESS);
    EXPECT_EQ(rules.cfa_rule().offset, 16) << "the state remembered before offset 48";

    // A stack: [rsp] = saved rbx, [rsp + 8] = return address.
    alignas(16) std::uint64_t stack[2] = {0xBB, 0x401234};
    tqcrash_async_thread_state current = registers();
    thread_state_set_register(&current, TQCRASH_X86_64_RSP, reinterpret_cast<std::uintptr_t>(stack));
    // RAX gets a value only so that its absence from next shows that registers without a rule are
    // not carried to the caller's frame.
    thread_state_set_register(&current, TQCRASH_X86_64_RAX, 1);
    tqcrash_async_thread_state next;
    ASSERT_EQ(dwarf_cfa_state_apply(&sectionInfo, &cie, &rules, &current, &next), TQCRASH_ESUCCESS);
    EXPECT_EQ(thread_state_get_register(&next, TQCRASH_REG_IP), 0x401234u);
    EXPECT_EQ(thread_state_get_register(&next, TQCRASH_REG_SP), reinterpret_cast<std::uintptr_t>(stack) + 16);
    EXPECT_EQ(thread_state_get_register(&next, TQCRASH_X86_64_RBX), 0xBBu);
    EXPECT_FALSE(thread_state_has_register(&next, TQCRASH_X86_64_RAX)) << "volatile registers are cleared";
}

} // namespace
} // namespace tqcrash::async
