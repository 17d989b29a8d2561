// Crash path: no allocation, no lock, no stdio.

#include "crashcapture/TQCrashDwarfCfi.h"

#include "crashcapture/TQCrashByteOrder.h"
#include "crashcapture/TQCrashDwarfExpression.h"
#include "crashcapture/TQCrashEhPointerReader.h"
#include "crashcapture/TQCrashMemoryObject.h"
#include "crashcapture/TQCrashTaskMemory.h"
#include "crashcapture/TQCrashThreadState.h"

namespace tqcrash::async {

namespace {

// The three primary opcodes (advance_loc, offset, restore) use only the high two bits of the byte,
// and their low six bits carry an operand. readInstruction therefore masks with 0xC0 before
// comparing against them, while every other opcode is compared as the whole byte.
enum : std::uint8_t {
    DW_CFA_nop = 0x00, DW_CFA_set_loc = 0x01, DW_CFA_advance_loc1 = 0x02, DW_CFA_advance_loc2 = 0x03,
    DW_CFA_advance_loc4 = 0x04, DW_CFA_offset_extended = 0x05, DW_CFA_restore_extended = 0x06,
    DW_CFA_undefined = 0x07, DW_CFA_same_value = 0x08, DW_CFA_register = 0x09, DW_CFA_remember_state = 0x0a,
    DW_CFA_restore_state = 0x0b, DW_CFA_def_cfa = 0x0c, DW_CFA_def_cfa_register = 0x0d,
    DW_CFA_def_cfa_offset = 0x0e, DW_CFA_def_cfa_expression = 0x0f, DW_CFA_expression = 0x10,
    DW_CFA_offset_extended_sf = 0x11, DW_CFA_def_cfa_sf = 0x12, DW_CFA_def_cfa_offset_sf = 0x13,
    DW_CFA_val_offset = 0x14, DW_CFA_val_offset_sf = 0x15, DW_CFA_val_expression = 0x16,
    DW_CFA_GNU_args_size = 0x2e, DW_CFA_advance_loc = 0x40, DW_CFA_offset = 0x80, DW_CFA_restore = 0xc0,
};

// A cursor over the bytes of one entry or program, which refuses to read past `end`.
struct byte_cursor {
    const dwarf_section* section;
    // The task address of the next byte to read. It moves forward only after a read succeeds, so
    // after a failure it still points at the start of the value that failed.
    std::uint64_t at;
    // The exclusive bound. A value that would end after it is refused with TQCRASH_EINVAL, even
    // when the bytes past it are readable.
    std::uint64_t end;

    template <typename T>
    tqcrash_error_t fixed(T* out) {
        // A fixed-size value is checked before any memory is touched, so a value that would
        // straddle `end` is never read.
        if (at + sizeof(T) > end) return TQCRASH_EINVAL;
        // The width picks the reader at compile time. A single byte has no byte order, and the
        // wider values go through the section's byte order.
        if constexpr (sizeof(T) == 1) {
            TQCRASH_TRY(mobject_read_byte(section->frames, at, 0, out));
        } else if constexpr (sizeof(T) == 2) {
            TQCRASH_TRY(mobject_read_u16(section->frames, section->byteorder, at, 0, out));
        } else if constexpr (sizeof(T) == 4) {
            TQCRASH_TRY(mobject_read_u32(section->frames, section->byteorder, at, 0, out));
        } else {
            TQCRASH_TRY(mobject_read_u64(section->frames, section->byteorder, at, 0, out));
        }
        at += sizeof(T);
        return TQCRASH_ESUCCESS;
    }
    // A fixed-size unsigned value of type T, widened.
    template <typename T>
    tqcrash_error_t widened(std::uint64_t* out) {
        // Reads the narrow value and zero-extends it. For example, delta2 bytes 0x34 0x12 in
        // little-endian order give 0x1234 in the 64-bit operand.
        T value = 0;
        TQCRASH_TRY(fixed(&value));
        *out = value;
        return TQCRASH_ESUCCESS;
    }
    tqcrash_error_t byte(std::uint8_t* out) { return fixed(out); }
    tqcrash_error_t u32(std::uint32_t* out) { return fixed(out); }
    tqcrash_error_t u64(std::uint64_t* out) { return fixed(out); }
    tqcrash_error_t uleb(std::uint64_t* out) {
        std::size_t size = 0;
        // The size of a LEB128 value is known only after it is decoded, so the bound is checked
        // afterwards. Decoding may look at bytes past `end`, but a value that ends beyond it is
        // refused and `at` does not move.
        TQCRASH_TRY(mobject_read_uleb128(section->frames, at, 0, out, &size));
        if (at + size > end) return TQCRASH_EINVAL;
        at += size;
        return TQCRASH_ESUCCESS;
    }
    tqcrash_error_t sleb(std::int64_t* out) {
        std::size_t size = 0;
        TQCRASH_TRY(mobject_read_sleb128(section->frames, at, 0, out, &size));
        if (at + size > end) return TQCRASH_EINVAL;
        at += size;
        return TQCRASH_ESUCCESS;
    }
    tqcrash_error_t pointer(const gnu_ehptr_reader* reader, std::uint8_t encoding, std::uint64_t* out) {
        std::size_t size = 0;
        // The encoding decides how many bytes the pointer takes, so, as with LEB128, the bound can
        // be checked only after the read.
        TQCRASH_TRY(gnu_ehptr_reader_read(reader, section->frames, at, 0, encoding, out, &size));
        if (at + size > end) return TQCRASH_EINVAL;
        at += size;
        return TQCRASH_ESUCCESS;
    }
    // A section offset: 64-bit in an entry of the wide format, else 32-bit.
    tqcrash_error_t offset(bool wide, std::uint64_t* out) {
        // Example: a 32-bit id of 0xFFFFFFFF widens to 0x00000000FFFFFFFF, not to UINT64_MAX. This
        // is why isCieId compares ids according to the format.
        if (wide) {
            return u64(out);
        }
        std::uint32_t narrow = 0;
        TQCRASH_TRY(u32(&narrow));
        *out = narrow;
        return TQCRASH_ESUCCESS;
    }
    tqcrash_error_t skip(std::uint64_t count) {
        // Compares the count with the space left instead of adding it to `at`, so a huge count
        // cannot wrap `at` back inside the bound.
        if (count > end - at) return TQCRASH_EINVAL;
        at += count;
        return TQCRASH_ESUCCESS;
    }
};

// The length field of the entry at `address`: `*body` gets where the entry's content starts and
// `*end` where it ends. `*terminator` is true for the zero length that ends the section.
tqcrash_error_t readEntryLength(const dwarf_section* section, std::uint64_t address, std::uint64_t* body,
                                std::uint64_t* end, bool* wide, bool* terminator) {
    // One past the last byte of the mapped section, in task addresses. Only this limits the length
    // field, because the entry's own end is not yet known.
    const std::uint64_t sectionEnd = mobject_task_address(section->frames) + mobject_length(section->frames);
    byte_cursor cursor{section, address, sectionEnd};
    std::uint32_t length32 = 0;
    // A length of 0 is the section terminator. A length of 0xFFFFFFFF marks the 64-bit format,
    // whose real length follows in the next 8 bytes.
    TQCRASH_TRY(cursor.u32(&length32));
    *terminator = length32 == 0;
    *wide = length32 == 0xFFFFFFFFu;
    std::uint64_t length = length32;
    if (*wide) {
        TQCRASH_TRY(cursor.u64(&length));
    }
    // The length counts from just after the length field or fields. For example, an entry at A
    // with length 0x14 gives body A+4 and end A+0x18. For a terminator, body and end are equal,
    // and callers stop on `terminator` before using them.
    if (length > sectionEnd - cursor.at) {
        return TQCRASH_EINVAL;
    }
    *body = cursor.at;
    *end = cursor.at + length;
    return TQCRASH_ESUCCESS;
}

std::uint8_t fdePointerEncoding(const dwarf_cie_info* cie) {
    // Without an 'R' augmentation, FDE addresses and DW_CFA_set_loc operands are absolute pointers
    // of the reader's size.
    return cie->has_pointer_encoding ? cie->pointer_encoding : std::uint8_t{DW_EH_PE_absptr};
}

bool isCieId(const dwarf_section* section, std::uint64_t id, bool wide) {
    // .eh_frame marks a CIE with id 0. .debug_frame marks it with all ones at the width of the
    // offset: 0xFFFFFFFF in the 32-bit format and UINT64_MAX in the 64-bit one.
    if (!section->debug_frame) {
        return id == 0;
    }
    return wide ? id == UINT64_MAX : id == 0xFFFFFFFFu;
}

} // namespace

// Fills *cie from the CIE at `address`. A terminator there is TQCRASH_EINVAL because a CIE was
// expected. An FDE there gives TQCRASH_EINVALID_DATA, and an unknown version or augmentation gives
// TQCRASH_ENOTSUP.
tqcrash_error_t dwarf_parse_cie(const dwarf_section* section, std::uint64_t address, dwarf_cie_info* cie) {
    std::uint64_t body = 0, end = 0;
    bool wide = false, terminator = false;
    TQCRASH_TRY(readEntryLength(section, address, &body, &end, &wide, &terminator));
    if (terminator) {
        return TQCRASH_EINVAL;
    }
    // Bounding the cursor by the entry's end keeps every field read inside this CIE.
    byte_cursor cursor{section, body, end};
    std::uint64_t id = 0;
    TQCRASH_TRY(cursor.offset(wide, &id));
    if (!isCieId(section, id, wide)) {
        return TQCRASH_EINVALID_DATA;
    }
    *cie = dwarf_cie_info{};
    // Every has_ flag starts false, and the address size starts as the pointer reader's size; only
    // a version 4 CIE overrides it. The struct is reset before this line, so a failure part-way
    // leaves only the fields read so far.
    cie->address_size = section->pointers->pointer_size;
    TQCRASH_TRY(cursor.byte(&cie->version));
    if (cie->version != 1 && cie->version != 3 && cie->version != 4) {
        return TQCRASH_ENOTSUP;
    }
    // The augmentation string: empty, or beginning with 'z'.
    const std::uint64_t augmentation = cursor.at;
    std::uint8_t letter = 0;
    // Skips the whole augmentation string, including its NUL. A string with no NUL before the
    // entry end fails the byte read.
    do {
        TQCRASH_TRY(cursor.byte(&letter));
    } while (letter != 0);
    std::uint8_t first = 0;
    // The first letter is read again from memory at the saved position, because `letter` now holds
    // the terminating 0.
    TQCRASH_TRY(mobject_read_byte(section->frames, augmentation, 0, &first));
    // Only an empty string or one starting with 'z' is accepted. Any other string gives no size
    // for its data, so the fields after it could not be located.
    if (first != 0 && first != 'z') {
        return TQCRASH_ENOTSUP;
    }
    if (cie->version == 4) {
        TQCRASH_TRY(cursor.byte(&cie->address_size));
        TQCRASH_TRY(cursor.byte(&cie->segment_size));
    }
    TQCRASH_TRY(cursor.uleb(&cie->code_alignment_factor));
    TQCRASH_TRY(cursor.sleb(&cie->data_alignment_factor));
    // Version 1 stores the return address register in one byte; later versions store it as a
    // ULEB128.
    if (cie->version == 1) {
        std::uint8_t reg = 0;
        TQCRASH_TRY(cursor.byte(&reg));
        cie->return_address_register = reg;
    } else {
        TQCRASH_TRY(cursor.uleb(&cie->return_address_register));
    }
    // 'z' means a ULEB128 length follows, then one piece of data for each letter after 'z', in
    // string order.
    if (first == 'z') {
        cie->has_augmentation_data = true;
        std::uint64_t dataLength = 0;
        TQCRASH_TRY(cursor.uleb(&dataLength));
        // Computed before the check but used only after the check has passed, when it lies within
        // the entry.
        const std::uint64_t dataEnd = cursor.at + dataLength;
        if (dataLength > end - cursor.at) {
            return TQCRASH_EINVAL;
        }
        // Walks the letters after 'z' from memory while the cursor consumes their data in the same
        // order. For example, "zPLR" reads a personality encoding byte and pointer, then an LSDA
        // encoding byte, then the FDE pointer encoding byte.
        for (std::uint64_t at = augmentation + 1;; ++at) {
            TQCRASH_TRY(mobject_read_byte(section->frames, at, 0, &letter));
            if (letter == 0) {
                break;
            }
            switch (letter) {
            case 'L':
                cie->has_lsda_encoding = true;
                TQCRASH_TRY(cursor.byte(&cie->lsda_encoding));
                break;
            case 'P':
                cie->has_personality = true;
                TQCRASH_TRY(cursor.byte(&cie->personality_encoding));
                // The personality pointer is decoded with the encoding byte read just before it.
                TQCRASH_TRY(cursor.pointer(section->pointers, cie->personality_encoding, &cie->personality_address));
                break;
            case 'R':
                cie->has_pointer_encoding = true;
                TQCRASH_TRY(cursor.byte(&cie->pointer_encoding));
                break;
            // 'S' has no data. It marks a signal trampoline frame, which dwarf_cfa_state_apply
            // uses to mark the resulting pc as exact.
            case 'S': cie->signal_frame = true; break;
            default: return TQCRASH_ENOTSUP; // the rest of the data can't be read without knowing it
            }
        }
        // Continues at the end given by the data length, so the initial instructions start there
        // whatever the letters consumed.
        cursor.at = dataEnd;
    }
    // The initial instructions run to the end of the entry, including any trailing padding, which
    // decodes as DW_CFA_nop.
    cie->initial_instructions = cursor.at;
    cie->initial_instructions_length = end - cursor.at;
    return TQCRASH_ESUCCESS;
}

// Parses the FDE at `address` together with the CIE it names. A terminator gives
// TQCRASH_ENOTFOUND, and a CIE at `address` gives TQCRASH_EINVALID_DATA. *cie is overwritten even
// when the FDE fails afterwards.
tqcrash_error_t dwarf_parse_fde(const dwarf_section* section, std::uint64_t address, dwarf_fde_info* fde,
                                dwarf_cie_info* cie) {
    std::uint64_t body = 0, end = 0;
    bool wide = false, terminator = false;
    TQCRASH_TRY(readEntryLength(section, address, &body, &end, &wide, &terminator));
    if (terminator) {
        return TQCRASH_ENOTFOUND;
    }
    byte_cursor cursor{section, body, end};
    // In .eh_frame the CIE pointer is measured back from the address of this field, so that
    // address is kept.
    const std::uint64_t idField = cursor.at;
    std::uint64_t id = 0;
    TQCRASH_TRY(cursor.offset(wide, &id));
    if (isCieId(section, id, wide)) {
        return TQCRASH_EINVALID_DATA; // a CIE, not an FDE
    }
    *fde = dwarf_fde_info{};
    // .eh_frame: the distance back from the id field; .debug_frame: an offset into the section.
    if (section->debug_frame) {
        // Example: section at 0x1000 with id 0x40 gives a CIE at 0x1040.
        fde->cie_address = mobject_task_address(section->frames) + id;
    } else if (id > idField) {
        return TQCRASH_EINVALID_DATA;
    } else {
        fde->cie_address = idField - id;
    }
    // The CIE has to be parsed before the pc fields, because its 'R' encoding decides how they are
    // read.
    TQCRASH_TRY(dwarf_parse_cie(section, fde->cie_address, cie));
    const std::uint8_t encoding = fdePointerEncoding(cie);
    TQCRASH_TRY(cursor.pointer(section->pointers, encoding, &fde->pc_start));
    std::uint64_t range = 0;
    // The range is a length, not an address, so only the value format in the low four bits is
    // used. A pc-relative or other application bit would otherwise shift it by a base address.
    TQCRASH_TRY(cursor.pointer(section->pointers, encoding & 0x0F, &range));
    // pc_end is exclusive. A range that would wrap past the top of the 64-bit address space is
    // refused.
    if (__builtin_add_overflow(fde->pc_start, range, &fde->pc_end)) {
        return TQCRASH_EINVALID_DATA;
    }
    if (cie->has_augmentation_data) {
        // Only FDEs of a 'z' CIE carry an augmentation data length. The data itself (such as an
        // LSDA pointer) is skipped unread.
        std::uint64_t dataLength = 0;
        TQCRASH_TRY(cursor.uleb(&dataLength));
        TQCRASH_TRY(cursor.skip(dataLength));
    }
    // The FDE's instructions run from here to the end of the entry.
    fde->instructions = cursor.at;
    fde->instructions_length = end - cursor.at;
    return TQCRASH_ESUCCESS;
}

namespace {

// A factored offset times the data alignment factor. Damaged tables may hold any values: the
// product wraps instead of overflowing, and a wrapped offset only makes a rule point nowhere useful.
std::int64_t scaledByDataAlignment(std::int64_t factored, const dwarf_cie_info* cie) {
    // Multiplies in unsigned arithmetic so overflow wraps with defined behaviour. For example,
    // factored 2 with a factor of -8 gives -16.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(factored) *
                                     static_cast<std::uint64_t>(cie->data_alignment_factor));
}

// Binary search of the sorted table of .eh_frame_hdr: {initial location, FDE address} pairs.
tqcrash_error_t findThroughIndex(const dwarf_section* section, std::uint64_t pc, std::uint64_t* fdeAddress) {
    // .eh_frame_hdr starts with a version byte and three encoding bytes (for the .eh_frame
    // pointer, the FDE count and the table). The encoded .eh_frame pointer, the count and the
    // table follow.
    const tqcrash_async_mobject* index = section->index;
    const std::uint64_t base = mobject_task_address(index);
    std::uint8_t version = 0, frameEncoding = 0, countEncoding = 0, tableEncoding = 0;
    TQCRASH_TRY(mobject_read_byte(index, base, 0, &version));
    TQCRASH_TRY(mobject_read_byte(index, base, 1, &frameEncoding));
    TQCRASH_TRY(mobject_read_byte(index, base, 2, &countEncoding));
    TQCRASH_TRY(mobject_read_byte(index, base, 3, &tableEncoding));
    // Without a count or a table there is nothing to search. TQCRASH_ENOTSUP makes dwarf_find_fde
    // fall back to walking the section.
    if (version != 1 || tableEncoding == DW_EH_PE_omit || countEncoding == DW_EH_PE_omit) {
        return TQCRASH_ENOTSUP;
    }
    gnu_ehptr_reader reader = *section->pointers;
    // The table entries are encoded relative to the start of .eh_frame_hdr, so a copy of the
    // reader gets that data base without changing the shared one.
    gnu_ehptr_reader_set_data_base(&reader, base);
    std::uint64_t value = 0;
    std::size_t size = 0;
    // Offsets below are relative to `base`; 4 skips the version and the three encoding bytes.
    std::int64_t at = 4;
    // The .eh_frame pointer is decoded only to learn its size, which gives the position of the
    // count.
    TQCRASH_TRY(gnu_ehptr_reader_read(&reader, index, base, at, frameEncoding, &value, &size));
    at += static_cast<std::int64_t>(size);
    std::uint64_t count = 0;
    TQCRASH_TRY(gnu_ehptr_reader_read(&reader, index, base, at, countEncoding, &count, &size));
    at += static_cast<std::int64_t>(size);
    std::int64_t width = 0;
    // Every table row is two values of one fixed width, so row i starts at `at + i * 2 * width`.
    switch (tableEncoding & 0x0F) {
    case DW_EH_PE_udata4:
    case DW_EH_PE_sdata4: width = 4; break;
    case DW_EH_PE_udata8:
    case DW_EH_PE_sdata8: width = 8; break;
    default: return TQCRASH_ENOTSUP; // entries of varying size can't be searched
    }
    // An empty table has nothing to find. The upper bound keeps `middle * 2 * width` within a
    // signed 64-bit offset.
    if (count == 0 || count > static_cast<std::uint64_t>(INT64_MAX / (2 * width))) {
        return TQCRASH_ENOTFOUND;
    }
    // `high` is one past the last candidate row. Rows before `low` start at or below pc, and the
    // loop ends with `low` at the last row whose start is at most pc. Example: starts {0x100,
    // 0x200, 0x300} and pc 0x250 give middle 1 (low = 1), then middle 2 (high = 2), so the loop
    // stops at row 1.
    std::uint64_t low = 0, high = count;
    while (high - low > 1) {
        const std::uint64_t middle = low + (high - low) / 2;
        std::uint64_t start = 0;
        TQCRASH_TRY(gnu_ehptr_reader_read(&reader, index, base, at + static_cast<std::int64_t>(middle) * 2 * width,
                                  tableEncoding, &start, &size));
        if (start <= pc) {
            low = middle;
        } else {
            high = middle;
        }
    }
    std::uint64_t start = 0;
    TQCRASH_TRY(gnu_ehptr_reader_read(&reader, index, base, at + static_cast<std::int64_t>(low) * 2 * width, tableEncoding,
                              &start, &size));
    // Row 0 is never compared inside the loop, so a pc below the first start is caught here.
    if (start > pc) {
        return TQCRASH_ENOTFOUND;
    }
    // The second value of the row is the FDE's address. The FDE may still end before pc, and the
    // caller checks that.
    return gnu_ehptr_reader_read(&reader, index, base, at + static_cast<std::int64_t>(low) * 2 * width + width,
                                 tableEncoding, fdeAddress, &size);
}

} // namespace

// Finds the FDE covering pc, parsing it and its CIE into *fde and *cie. The index is tried first,
// and the linear walk runs only when there is no index or it cannot be searched.
tqcrash_error_t dwarf_find_fde(const dwarf_section* section, std::uint64_t pc, dwarf_fde_info* fde, dwarf_cie_info* cie) {
    if (section->index != nullptr) {
        std::uint64_t address = 0;
        const tqcrash_error_t status = findThroughIndex(section, pc, &address);
        if (status == TQCRASH_ESUCCESS) {
            TQCRASH_TRY(dwarf_parse_fde(section, address, fde, cie));
            // The table gives only the nearest FDE that starts at or below pc. A pc past that
            // FDE's end gives TQCRASH_ENOTFOUND here, without a walk.
            return pc >= fde->pc_start && pc < fde->pc_end ? TQCRASH_ESUCCESS : TQCRASH_ENOTFOUND;
        }
        // Only TQCRASH_ENOTSUP falls through to the walk. Read failures and a pc below every table
        // entry are returned as they are.
        if (status != TQCRASH_ENOTSUP) {
            return status;
        }
    }
    const std::uint64_t sectionEnd = mobject_task_address(section->frames) + mobject_length(section->frames);
    // The linear walk steps from entry to entry by their lengths. It skips CIEs and fully parses
    // each FDE, including its CIE, until one covers pc.
    for (std::uint64_t at = mobject_task_address(section->frames); at < sectionEnd;) {
        std::uint64_t body = 0, end = 0;
        bool wide = false, terminator = false;
        TQCRASH_TRY(readEntryLength(section, at, &body, &end, &wide, &terminator));
        if (terminator) {
            return TQCRASH_ENOTFOUND;
        }
        byte_cursor cursor{section, body, end};
        std::uint64_t id = 0;
        TQCRASH_TRY(cursor.offset(wide, &id));
        if (!isCieId(section, id, wide)) {
            TQCRASH_TRY(dwarf_parse_fde(section, at, fde, cie));
            if (pc >= fde->pc_start && pc < fde->pc_end) {
                return TQCRASH_ESUCCESS;
            }
        }
        // The next entry starts where this one ends. Every length has already been bounded by the
        // section end.
        at = end;
    }
    return TQCRASH_ENOTFOUND;
}

namespace {

// How an instruction's operands are encoded, in the order they follow the opcode.
enum class operand : std::uint8_t { none, uleb, sleb, delta1, delta2, delta4, address, block };

// Two operands are enough: no instruction listed in layoutOf takes more.
struct operand_layout {
    operand first;
    operand second;
};

// The operands of the instructions whose opcode is the whole byte; an opcode without a layout here
// is not understood.
bool layoutOf(std::uint8_t op, operand_layout* layout) {
    switch (op) {
    case DW_CFA_nop:
    case DW_CFA_remember_state:
    case DW_CFA_restore_state: *layout = {operand::none, operand::none}; return true;
    // The address is decoded with the CIE's FDE pointer encoding (see readOperand).
    case DW_CFA_set_loc: *layout = {operand::address, operand::none}; return true;
    case DW_CFA_advance_loc1: *layout = {operand::delta1, operand::none}; return true;
    case DW_CFA_advance_loc2: *layout = {operand::delta2, operand::none}; return true;
    case DW_CFA_advance_loc4: *layout = {operand::delta4, operand::none}; return true;
    case DW_CFA_restore_extended:
    case DW_CFA_undefined:
    case DW_CFA_same_value:
    case DW_CFA_def_cfa_register:
    case DW_CFA_def_cfa_offset:
    case DW_CFA_GNU_args_size: *layout = {operand::uleb, operand::none}; return true;
    case DW_CFA_offset_extended:
    case DW_CFA_register:
    case DW_CFA_def_cfa:
    case DW_CFA_val_offset: *layout = {operand::uleb, operand::uleb}; return true;
    case DW_CFA_offset_extended_sf:
    case DW_CFA_def_cfa_sf:
    case DW_CFA_val_offset_sf: *layout = {operand::uleb, operand::sleb}; return true;
    case DW_CFA_def_cfa_offset_sf: *layout = {operand::sleb, operand::none}; return true;
    // A block is a ULEB128 length followed by that many bytes.
    case DW_CFA_def_cfa_expression: *layout = {operand::block, operand::none}; return true;
    case DW_CFA_expression:
    case DW_CFA_val_expression: *layout = {operand::uleb, operand::block}; return true;
    default: return false;
    }
}

// One decoded instruction. The three primary instructions carry their first operand in the low six
// bits of the opcode; `op` then holds only the high two.
struct cfa_instruction {
    // For a primary instruction, only the high two bits are kept here; its register or delta goes
    // to operands[0].
    std::uint8_t op;
    std::uint64_t operands[2]; // unsigned, deltas, addresses; a block: where its length field lies
    // An SLEB128 operand goes here, whichever position it has, and leaves its operands[] slot at
    // zero.
    std::int64_t signed_operand;
    std::uint64_t block_bytes; // a block's bytes
    // The number of bytes after the block's length field.
    std::uint64_t block_length;
};

// Decodes one operand of `kind`, writing unsigned values to *out. An SLEB128 goes to
// signed_operand instead, and a block writes the address of its length field to *out, then skips
// its bytes after checking they lie inside the program.
tqcrash_error_t readOperand(byte_cursor* cursor, const dwarf_section* section, const dwarf_cie_info* cie,
                            operand kind, cfa_instruction* instruction, std::uint64_t* out) {
    switch (kind) {
    case operand::none: return TQCRASH_ESUCCESS;
    case operand::uleb: return cursor->uleb(out);
    case operand::sleb: return cursor->sleb(&instruction->signed_operand);
    case operand::delta1: return cursor->widened<std::uint8_t>(out);
    case operand::delta2: return cursor->widened<std::uint16_t>(out);
    case operand::delta4: return cursor->widened<std::uint32_t>(out);
    case operand::address: return cursor->pointer(section->pointers, fdePointerEncoding(cie), out);
    case operand::block:
        *out = cursor->at;
        TQCRASH_TRY(cursor->uleb(&instruction->block_length));
        instruction->block_bytes = cursor->at;
        return cursor->skip(instruction->block_length);
    }
    // Reached only for a value outside the listed enumerators.
    return TQCRASH_ENOTSUP;
}

// Reads the instruction at the cursor with its operands: TQCRASH_ENOTSUP for an unknown opcode,
// TQCRASH_EINVAL when an operand leaves the program.
tqcrash_error_t readInstruction(byte_cursor* cursor, const dwarf_section* section, const dwarf_cie_info* cie,
                                cfa_instruction* instruction) {
    *instruction = cfa_instruction{};
    std::uint8_t op = 0;
    TQCRASH_TRY(cursor->byte(&op));
    // Examples: 0x86 is DW_CFA_offset for register 6, with a ULEB128 factored offset after it;
    // 0x44 advances by 4; 0xC3 restores register 3.
    if ((op & 0xC0) != 0) {
        instruction->op = op & 0xC0;
        instruction->operands[0] = op & 0x3F;
        const operand second = instruction->op == DW_CFA_offset ? operand::uleb : operand::none;
        return readOperand(cursor, section, cie, second, instruction, &instruction->operands[1]);
    }
    operand_layout layout{};
    // The operand size of an unknown opcode cannot be known, so nothing after it could be decoded:
    // the whole program fails.
    if (!layoutOf(op, &layout)) {
        return TQCRASH_ENOTSUP;
    }
    instruction->op = op;
    TQCRASH_TRY(readOperand(cursor, section, cie, layout.first, instruction, &instruction->operands[0]));
    return readOperand(cursor, section, cie, layout.second, instruction, &instruction->operands[1]);
}

} // namespace

// Runs the instructions in [address, address + length) and updates *state, starting at pc_start
// and stopping once the location passes pc. Restores take rules from cie_state. When cie_state is
// null, a restored register loses its rule.
tqcrash_error_t dwarf_cfa_eval_program(const dwarf_section* section, const dwarf_cie_info* cie,
                                       const dwarf_cfa_state* cie_state, std::uint64_t pc_start, std::uint64_t pc,
                                       std::uint64_t address, std::uint64_t length, dwarf_cfa_state* state) {
    byte_cursor cursor{section, address, 0};
    // The end is computed with an overflow check, because a program whose end wraps could not be
    // bounded.
    if (__builtin_add_overflow(address, length, &cursor.end)) {
        return TQCRASH_EINVAL;
    }
    // Rules apply to pcs from `location` onward, so the walk starts at the first pc the program
    // covers.
    std::uint64_t location = pc_start;
    // Restores the register's rule to the one the CIE left. If the CIE left none, or cie_state is
    // null, the register's rule is removed.
    auto restore = [&](std::uint64_t reg) {
        tqcrash_dwarf_cfa_reg_rule_t rule;
        std::uint64_t value = 0;
        if (cie_state != nullptr && cie_state->get_register_rule(static_cast<std::uint32_t>(reg), &rule, &value)) {
            return state->set_register(static_cast<std::uint32_t>(reg), rule, value);
        }
        state->remove_register(static_cast<std::uint32_t>(reg));
        return TQCRASH_ESUCCESS;
    };
    // Scales a factored offset by the data alignment and stores its bits as unsigned. Example:
    // register 16 with factored offset 1 and a factor of -8 stores -8, so dwarf_cfa_state_apply
    // reads the register's value from CFA - 8.
    auto offsetRule = [&](std::uint64_t reg, tqcrash_dwarf_cfa_reg_rule_t rule, std::int64_t factored) {
        return state->set_register(static_cast<std::uint32_t>(reg), rule,
                                   static_cast<std::uint64_t>(scaledByDataAlignment(factored, cie)));
    };
    // The CFA rule that an offset or register change applies to: one that names a register.
    auto registerCfaRule = [&]() -> dwarf_cfa_rule* {
        // DW_CFA_def_cfa_register and the offset instructions change part of a register-and-offset
        // CFA rule. With no rule, or an expression rule, there is nothing to change, and the
        // callers return TQCRASH_EINVALID_DATA.
        dwarf_cfa_rule& rule = state->cfa_rule();
        return rule.kind == dwarf_cfa_rule_kind::none || rule.kind == dwarf_cfa_rule_kind::expression ? nullptr
                                                                                                        : &rule;
    };

    // The rules left when the walk leaves the loop, at the program end or at a location past pc,
    // are the ones for pc.
    while (cursor.at < cursor.end) {
        cfa_instruction in;
        TQCRASH_TRY(readInstruction(&cursor, section, cie, &in));
        const std::uint64_t reg = in.operands[0];
        const std::uint64_t value = in.operands[1];
        switch (in.op) {
        case DW_CFA_advance_loc:
        case DW_CFA_advance_loc1:
        case DW_CFA_advance_loc2:
        case DW_CFA_advance_loc4:
            // Example: with pc_start 0x1000, a factor of 1 and DW_CFA_advance_loc 4, the location
            // becomes 0x1004. For pc 0x1003 the evaluation ends there and keeps the rules for
            // 0x1000 through 0x1003. A location equal to pc goes on, since its rules apply to pc.
            location += in.operands[0] * cie->code_alignment_factor;
            if (location > pc) return TQCRASH_ESUCCESS;
            break;
        case DW_CFA_set_loc:
            // DW_CFA_set_loc sets an absolute location, with the same stop test.
            location = in.operands[0];
            if (location > pc) return TQCRASH_ESUCCESS;
            break;
        case DW_CFA_offset:
        case DW_CFA_offset_extended:
            // The operand of DW_CFA_offset and DW_CFA_offset_extended is an unsigned factored
            // offset; it is scaled as a signed value.
            TQCRASH_TRY(offsetRule(reg, TQCRASH_DWARF_CFA_REG_RULE_OFFSET, static_cast<std::int64_t>(value)));
            break;
        case DW_CFA_offset_extended_sf:
            TQCRASH_TRY(offsetRule(reg, TQCRASH_DWARF_CFA_REG_RULE_OFFSET, in.signed_operand));
            break;
        case DW_CFA_val_offset:
            TQCRASH_TRY(offsetRule(reg, TQCRASH_DWARF_CFA_REG_RULE_VAL_OFFSET, static_cast<std::int64_t>(value)));
            break;
        case DW_CFA_val_offset_sf:
            TQCRASH_TRY(offsetRule(reg, TQCRASH_DWARF_CFA_REG_RULE_VAL_OFFSET, in.signed_operand));
            break;
        case DW_CFA_restore:
        case DW_CFA_restore_extended: TQCRASH_TRY(restore(reg)); break;
        // Dropping the rule means dwarf_cfa_state_apply sets nothing for this register.
        case DW_CFA_undefined: state->remove_register(static_cast<std::uint32_t>(reg)); break;
        case DW_CFA_same_value:
            TQCRASH_TRY(state->set_register(static_cast<std::uint32_t>(reg), TQCRASH_DWARF_CFA_REG_RULE_SAME_VALUE, 0));
            break;
        case DW_CFA_register:
            // The rule's value is the DWARF number of the register whose value the caller's
            // register takes.
            TQCRASH_TRY(state->set_register(static_cast<std::uint32_t>(reg), TQCRASH_DWARF_CFA_REG_RULE_REGISTER, value));
            break;
        // The state keeps the saved rule sets; its errors, on push or on pop, end the evaluation.
        case DW_CFA_remember_state: TQCRASH_TRY(state->push_state()); break;
        case DW_CFA_restore_state: TQCRASH_TRY(state->pop_state()); break;
        case DW_CFA_def_cfa:
            // DW_CFA_def_cfa takes an unfactored, unsigned offset. DW_CFA_def_cfa_sf scales a
            // signed factored one.
            state->set_cfa_register(static_cast<std::uint32_t>(reg), dwarf_cfa_rule_kind::register_unsigned,
                                    static_cast<std::int64_t>(value));
            break;
        case DW_CFA_def_cfa_sf:
            state->set_cfa_register(static_cast<std::uint32_t>(reg), dwarf_cfa_rule_kind::register_signed,
                                    scaledByDataAlignment(in.signed_operand, cie));
            break;
        case DW_CFA_def_cfa_register: {
            dwarf_cfa_rule* rule = registerCfaRule();
            if (rule == nullptr) return TQCRASH_EINVALID_DATA;
            rule->reg = static_cast<std::uint32_t>(reg);
            break;
        }
        case DW_CFA_def_cfa_offset:
        case DW_CFA_def_cfa_offset_sf: {
            dwarf_cfa_rule* rule = registerCfaRule();
            if (rule == nullptr) return TQCRASH_EINVALID_DATA;
            if (in.op == DW_CFA_def_cfa_offset) {
                // Example: with a CFA rule of (sp, 8), DW_CFA_def_cfa_offset 16 gives (sp, 16).
                // The rule kind follows whichever instruction set the offset last.
                rule->offset = static_cast<std::int64_t>(in.operands[0]);
                rule->kind = dwarf_cfa_rule_kind::register_unsigned;
            } else {
                rule->offset = scaledByDataAlignment(in.signed_operand, cie);
                rule->kind = dwarf_cfa_rule_kind::register_signed;
            }
            break;
        }
        // The CFA expression keeps its bytes and their length. Register expression rules below
        // keep only where the length field lies, and evalBlock decodes that length later.
        case DW_CFA_def_cfa_expression: state->set_cfa_expression(in.block_bytes, in.block_length); break;
        case DW_CFA_expression:
        case DW_CFA_val_expression:
            // The rule keeps where the expression block (its ULEB128 length, then its bytes) starts.
            TQCRASH_TRY(state->set_register(static_cast<std::uint32_t>(reg),
                                            in.op == DW_CFA_expression ? TQCRASH_DWARF_CFA_REG_RULE_EXPRESSION
                                                                       : TQCRASH_DWARF_CFA_REG_RULE_VAL_EXPRESSION,
                                            value));
            break;
        case DW_CFA_GNU_args_size:
            // The bytes of outgoing arguments pushed at this point. The CFA rule already counts
            // them: the size matters only to a landing pad resumed in this frame, never to a walk.
            break;
        default: break; // DW_CFA_nop
        }
    }
    // Reaching the program end means the last rules hold for pc.
    return TQCRASH_ESUCCESS;
}

namespace {

tqcrash_error_t readWord(const dwarf_cie_info* cie, const dwarf_section* section, std::uint64_t address,
                         std::uint64_t* out) {
    // Saved values are words of the CIE's address size, read from the task's memory rather than
    // from the section. A 4-byte word is zero-extended.
    if (cie->address_size == 4) {
        std::uint32_t word = 0;
        TQCRASH_TRY(task_memory_read_u32(section->byteorder, address, 0, &word));
        *out = word;
        return TQCRASH_ESUCCESS;
    }
    return task_memory_read_u64(section->byteorder, address, 0, out);
}

// The value of a DWARF register in `state`: TQCRASH_ENOTSUP when it can't be mapped,
// TQCRASH_ENOTFOUND when it holds no value.
tqcrash_error_t dwarfRegisterValue(const tqcrash_async_thread_state* state, std::uint64_t dwarfRegister,
                                   std::uint64_t* out) {
    int reg = -1;
    // DWARF numbers above 32 bits cannot be passed to the mapper, so they count as unmappable.
    if (dwarfRegister > UINT32_MAX ||
        !thread_state_map_dwarf_register(state, static_cast<std::uint32_t>(dwarfRegister), &reg)) {
        return TQCRASH_ENOTSUP;
    }
    // A register that maps but has no captured value in `state`, such as one cleared as volatile,
    // gives TQCRASH_ENOTFOUND.
    if (!thread_state_has_register(state, reg)) {
        return TQCRASH_ENOTFOUND;
    }
    *out = thread_state_get_register(state, reg);
    return TQCRASH_ESUCCESS;
}

// Evaluates the expression block (ULEB128 length, then the bytes) at `block`.
tqcrash_error_t evalBlock(const dwarf_section* section, const dwarf_cie_info* cie,
                          const tqcrash_async_thread_state* current, std::uint64_t block, const std::uint64_t* initial,
                          std::size_t initialCount, std::uint64_t* out) {
    std::uint64_t length = 0;
    std::size_t size = 0;
    // The block starts with its ULEB128 length, and the expression is the bytes after it.
    // `initial` values are pushed on the stack before evaluation starts.
    TQCRASH_TRY(mobject_read_uleb128(section->frames, block, 0, &length, &size));
    return tqcrash_async_dwarf_expression_eval(section->frames, section->byteorder, cie->address_size, current,
                                               block + size, 0, length, initial, initialCount, out);
}

} // namespace

// Builds the caller's registers in *next from *current and the rules in *state. The CFA is
// computed first, since the register rules are relative to it. Then each rule sets a register, and
// last the return address fills ip when no rule did. A failing rule leaves *next partly set.
tqcrash_error_t dwarf_cfa_state_apply(const dwarf_section* section, const dwarf_cie_info* cie,
                                      const dwarf_cfa_state* state, const tqcrash_async_thread_state* current,
                                      tqcrash_async_thread_state* next) {
    *next = *current;
    // Starting from a copy of current with volatile registers cleared means registers without
    // rules keep only values that survive a call.
    thread_state_clear_volatile(next);
    // Stepping out of a signal trampoline gives the interrupted registers: their pc is exact.
    next->exact_ip = cie->signal_frame;

    // The CFA and every rule below read from `current`, never from `next`, so rules do not see
    // each other's results.
    const dwarf_cfa_rule& cfaRule = state->cfa_rule();
    std::uint64_t cfa = 0;
    switch (cfaRule.kind) {
    case dwarf_cfa_rule_kind::none: return TQCRASH_EINVAL;
    case dwarf_cfa_rule_kind::register_unsigned:
    case dwarf_cfa_rule_kind::register_signed:
        TQCRASH_TRY(dwarfRegisterValue(current, cfaRule.reg, &cfa));
        // Example: a register holding 0x7FFC0000 with offset 16 gives a CFA of 0x7FFC0010. A
        // negative offset wraps through its two's complement bits.
        cfa += static_cast<std::uint64_t>(cfaRule.offset);
        break;
    case dwarf_cfa_rule_kind::expression:
        TQCRASH_TRY(tqcrash_async_dwarf_expression_eval(section->frames, section->byteorder, cie->address_size, current,
                                                cfaRule.expression, 0, cfaRule.length, nullptr, 0, &cfa));
        break;
    }
    // For a 4-byte address size, the CFA is truncated so it matches 32-bit wraparound.
    if (cie->address_size == 4) {
        cfa &= 0xFFFFFFFFu;
    }
    // The caller's stack pointer is the CFA.
    thread_state_set_register(next, TQCRASH_REG_SP, cfa);

    tqcrash_error_t status = TQCRASH_ESUCCESS;
    bool ipSet = false;
    state->for_each([&](std::uint32_t reg, tqcrash_dwarf_cfa_reg_rule_t rule, std::uint64_t value) {
        // The callback cannot stop for_each, so after the first failure the remaining rules are
        // skipped by this check.
        if (status != TQCRASH_ESUCCESS) {
            return;
        }
        // The return address register may have no engine register (a column that only holds the
        // return address). Its rule is still used, to set ip.
        const bool returnAddress = reg == cie->return_address_register;
        int engine = -1;
        const bool mappable = thread_state_map_dwarf_register(current, reg, &engine);
        // Any other register with a rule that cannot be mapped fails the whole step.
        if (!mappable && !returnAddress) {
            status = TQCRASH_ENOTSUP;
            return;
        }
        std::uint64_t result = 0;
        switch (rule) {
        case TQCRASH_DWARF_CFA_REG_RULE_OFFSET:
            // OFFSET loads the saved value from CFA + offset, while VAL_OFFSET uses that address
            // itself as the value.
            status = readWord(cie, section, cfa + value, &result);
            break;
        case TQCRASH_DWARF_CFA_REG_RULE_VAL_OFFSET: result = cfa + value; break;
        case TQCRASH_DWARF_CFA_REG_RULE_REGISTER: status = dwarfRegisterValue(current, value, &result); break;
        case TQCRASH_DWARF_CFA_REG_RULE_SAME_VALUE: status = dwarfRegisterValue(current, reg, &result); break;
        case TQCRASH_DWARF_CFA_REG_RULE_EXPRESSION:
        case TQCRASH_DWARF_CFA_REG_RULE_VAL_EXPRESSION:
            // The CFA is pushed before the expression runs. EXPRESSION yields an address to load
            // from, while VAL_EXPRESSION yields the value itself.
            status = evalBlock(section, cie, current, value, &cfa, 1, &result);
            if (status == TQCRASH_ESUCCESS && rule == TQCRASH_DWARF_CFA_REG_RULE_EXPRESSION) {
                status = readWord(cie, section, result, &result);
            }
            break;
        }
        if (status != TQCRASH_ESUCCESS) {
            return;
        }
        if (returnAddress) {
            thread_state_set_register(next, TQCRASH_REG_IP, result);
            ipSet = true;
        }
        // A register that maps to the engine's ip is not written from its own rule, so the return
        // address rule alone decides ip.
        if (mappable && engine != TQCRASH_REG_IP) {
            thread_state_set_register(next, engine, result);
        }
    });
    if (status != TQCRASH_ESUCCESS) {
        return status;
    }
    // With no rule for the return address register, its value in `next` is used, which is
    // current's value unless it was cleared as volatile. If it is not available, ip stays as the
    // copy and the clearing left it.
    if (!ipSet) {
        std::uint64_t value = 0;
        if (dwarfRegisterValue(next, cie->return_address_register, &value) == TQCRASH_ESUCCESS) {
            thread_state_set_register(next, TQCRASH_REG_IP, value);
        }
    }
    return TQCRASH_ESUCCESS;
}

} // namespace tqcrash::async
