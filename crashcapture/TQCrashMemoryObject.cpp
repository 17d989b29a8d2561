// Crash path: no allocation, no lock, no stdio.

#include "crashcapture/TQCrashMemoryObject.h"

#include "crashcapture/TQCrashByteOrder.h"
#include "crashcapture/TQCrashTaskMemory.h"
#include "crashcapture/darwin/ProcessMappings.h"

#include <unistd.h>

namespace tqcrash::async {

namespace {

std::uint64_t pageSize() {
    const long size = sysconf(_SC_PAGESIZE);
    // Falls back to 4096 when sysconf reports no usable page size.
    return size > 0 ? static_cast<std::uint64_t>(size) : 4096;
}

template <typename T>
tqcrash_error_t readValue(const tqcrash_async_mobject* object, std::uint64_t address, std::int64_t offset, T* out) {
    const void* at = mobject_local_pointer(object, address, offset, sizeof(T));
    if (at == nullptr) {
        return TQCRASH_EINVAL;
    }
    async_memcpy(out, at, sizeof(T));
    return TQCRASH_ESUCCESS;
}

// The bits of a LEB128 value; `*bits` gets how many it had, `*negative` bit 6 of its last byte.
tqcrash_error_t readLeb128(const tqcrash_async_mobject* object, std::uint64_t address, std::int64_t offset,
                           std::uint64_t* out, std::size_t* size, unsigned* bits, bool* negative) {
    // Worked example: bytes E5 8E 26 give 0x65 + (0x0E << 7) + (0x26 << 14) = 624485, with *size 3
    // and *bits 21.
    std::uint64_t value = 0;
    for (std::size_t i = 0;; ++i) {
        std::uint8_t byte = 0;
        // offset + i must not overflow int64_t. A byte that cannot be read, including running past
        // the object's range before a terminating byte, gives TQCRASH_EINVAL.
        if (offset > INT64_MAX - static_cast<std::int64_t>(i) ||
            mobject_read_byte(object, address, offset + static_cast<std::int64_t>(i), &byte) != TQCRASH_ESUCCESS) {
            return TQCRASH_EINVAL;
        }
        const unsigned shift = static_cast<unsigned>(7 * i);
        // A byte at i = 10 would shift by 70, so encodings longer than ten bytes are refused. The
        // tenth byte, at shift 63, keeps only its low bit.
        if (shift >= 64) {
            return TQCRASH_ENOTSUP;
        }
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            *out = value;
            *size = i + 1;
            *bits = shift + 7;
            *negative = (byte & 0x40) != 0;
            return TQCRASH_ESUCCESS;
        }
    }
}

} // namespace

// Describes a range of this process's own memory as an object, without copying it. The
// page-aligned span is recorded as vm_address and vm_length, and the requested window, clipped to
// what is readable, as address and length.
tqcrash_error_t mobject_map_task_range(tqcrash_async_mobject* object, std::uint64_t address,
                                       std::uint64_t length, bool require_full) {
    const std::uint64_t page = pageSize();
    const std::uint64_t base = address & ~(page - 1);
    std::uint64_t end = 0;
    // Refuses when address + length overflows, or when rounding the end up to a page boundary
    // could overflow.
    if (__builtin_add_overflow(address, length, &end) || end > UINT64_MAX - page) {
        return TQCRASH_ENOMEM;
    }
    // With 4096-byte pages, address 0x1010 and length 0x20 give base 0x1000, end 0x1030, and total
    // 0x2000 - 0x1000 = 0x1000.
    std::uint64_t total = ((end + page - 1) & ~(page - 1)) - base;
    const std::uint64_t readable = sonvale::darwin::readable_length(base, total);
    // No readable bytes at base, or a short readable span when require_full is set, fails.
    // Otherwise the span is trimmed to what is readable.
    if (readable == 0 || (require_full && readable < total)) {
        return TQCRASH_ENOMEM;
    }
    total = readable;
    const std::uint64_t inPage = address - base;
    // The readable part must reach past address itself; otherwise not even the first requested
    // byte is mapped.
    if (total <= inPage) {
        return TQCRASH_ENOMEM;
    }
    object->vm_address = static_cast<std::uintptr_t>(base);
    object->vm_length = total;
    object->address = static_cast<std::uintptr_t>(address);
    object->task_address = address;
    // In the example, inPage is 0x10 and length stays 0x20. If only 0x18 bytes were readable,
    // length would be clipped to 0x18 - 0x10 = 0x8.
    object->length = length < total - inPage ? length : total - inPage;
    // A slide of 0 makes local addresses equal to the task addresses recorded above.
    object->vm_slide = 0;
    return TQCRASH_ESUCCESS;
}

std::uint64_t mobject_task_address(const tqcrash_async_mobject* object) {
    return object->task_address;
}

std::uint64_t mobject_length(const tqcrash_async_mobject* object) {
    return object->length;
}

bool mobject_check_local_range(const tqcrash_async_mobject* object, std::uintptr_t local, std::int64_t offset,
                               std::uint64_t length) {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // start = local + offset and end = start + length are each checked for overflow. The whole
    // range must then lie within address to address + length of the object.
    if (!async_address_add_checked(local, offset, &start) || __builtin_add_overflow(start, length, &end)) {
        return false;
    }
    return start >= object->address && end <= object->address + object->length;
}

const void* mobject_local_pointer(const tqcrash_async_mobject* object, std::uint64_t address, std::int64_t offset,
                                  std::uint64_t length) {
    std::uint64_t local = 0;
    // The task address minus vm_slide gives the local address, which, with offset and length, must
    // pass the range check before it becomes a pointer.
    if (!async_address_add_checked(address, -object->vm_slide, &local) ||
        !mobject_check_local_range(object, static_cast<std::uintptr_t>(local), offset, length)) {
        return nullptr;
    }
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(local + static_cast<std::uint64_t>(offset)));
}

tqcrash_error_t mobject_read_byte(const tqcrash_async_mobject* object, std::uint64_t address, std::int64_t offset,
                                  std::uint8_t* out) {
    return readValue(object, address, offset, out);
}

tqcrash_error_t mobject_read_u16(const tqcrash_async_mobject* object, const tqcrash_async_byteorder* order,
                                 std::uint64_t address, std::int64_t offset, std::uint16_t* out) {
    // Raw bytes are read first, then converted by the byte order's swap. On failure *out is left
    // untouched.
    const tqcrash_error_t status = readValue(object, address, offset, out);
    if (status == TQCRASH_ESUCCESS) {
        *out = order->swap16(*out);
    }
    return status;
}

tqcrash_error_t mobject_read_u32(const tqcrash_async_mobject* object, const tqcrash_async_byteorder* order,
                                 std::uint64_t address, std::int64_t offset, std::uint32_t* out) {
    const tqcrash_error_t status = readValue(object, address, offset, out);
    if (status == TQCRASH_ESUCCESS) {
        *out = order->swap32(*out);
    }
    return status;
}

tqcrash_error_t mobject_read_u64(const tqcrash_async_mobject* object, const tqcrash_async_byteorder* order,
                                 std::uint64_t address, std::int64_t offset, std::uint64_t* out) {
    const tqcrash_error_t status = readValue(object, address, offset, out);
    if (status == TQCRASH_ESUCCESS) {
        *out = order->swap64(*out);
    }
    return status;
}

tqcrash_error_t mobject_read_uleb128(const tqcrash_async_mobject* object, std::uint64_t address,
                                     std::int64_t offset, std::uint64_t* out, std::size_t* size) {
    // The unsigned form keeps the raw bits; the bit count and sign flag matter only for the signed
    // form.
    unsigned bits = 0;
    bool negative = false;
    return readLeb128(object, address, offset, out, size, &bits, &negative);
}

tqcrash_error_t mobject_read_sleb128(const tqcrash_async_mobject* object, std::uint64_t address,
                                     std::int64_t offset, std::int64_t* out, std::size_t* size) {
    std::uint64_t value = 0;
    unsigned bits = 0;
    bool negative = false;
    const tqcrash_error_t status = readLeb128(object, address, offset, &value, size, &bits, &negative);
    if (status == TQCRASH_ESUCCESS) {
        // Sign-extends from the last group: the single byte 0x7F gives value 0x7F, bits 7 and
        // negative set, so every bit from 7 up is filled and the result is -1. At 64 bits or more
        // there is nothing left to fill.
        if (negative && bits < 64) {
            value |= ~std::uint64_t{0} << bits;
        }
        *out = static_cast<std::int64_t>(value);
    }
    return status;
}

void mobject_unmap(tqcrash_async_mobject* object) {
    // Zero lengths make every later read of one byte or more fail the range check. The addresses
    // are kept.
    object->length = 0;
    object->vm_length = 0;
}

} // namespace tqcrash::async
