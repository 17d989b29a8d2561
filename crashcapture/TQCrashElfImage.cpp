// Crash path: no allocation, no lock, no stdio.

#include "crashcapture/TQCrashElfImage.h"

#include "crashcapture/TQCrashByteOrder.h"
#include "crashcapture/TQCrashEhPointerReader.h"
#include "crashcapture/TQCrashMemoryObject.h"
#include "crashcapture/TQCrashTaskMemory.h"
#include "crashcapture/darwin/MachCpu.h"

#include <elf.h>

#include <initializer_list>

namespace tqcrash::async {

namespace {

// Reads an image's headers and tables through a window copied in one checked read: walking a
// table entry by entry would otherwise cost a system call per entry, thousands per library. Where
// the whole window is not readable, it ends with the page of the value asked for. Lives on the
// stack of the thread reading one image.
class chunk_reader {
public:
    template <typename T>
    bool read(std::uint64_t address, T* out) {
        // Reads exactly sizeof(T) bytes. *out is left untouched when the read fails.
        return read(address, out, sizeof(T));
    }

    bool read(std::uint64_t address, void* out, std::size_t size) {
        // Uses the current window when it holds the whole value; otherwise refills a window
        // starting at `address`.
        if (!holds(address, size) && !refill(address, size)) {
            return false;
        }
        // holds or refill guarantees that `size` bytes exist at this offset into the window.
        async_memcpy(out, window_ + (address - start_), size);
        return true;
    }

private:
    static constexpr std::size_t kWindow = 16 * 1024;

    bool holds(std::uint64_t address, std::size_t size) const {
        // Written with subtractions so that `address + size` can never wrap. A length of 0 means
        // there is no window yet.
        return length_ != 0 && address >= start_ && address - start_ <= length_ && size <= length_ - (address - start_);
    }

    bool refill(std::uint64_t address, std::size_t size) {
        constexpr std::uint64_t kPage = 4096;
        // The window is emptied first, so a failed refill leaves nothing stale.
        length_ = 0;
        // The size limit keeps the page-end fallback within the window: at most 12288 bytes plus
        // under 4096 of rounding. The address limit keeps a full window from wrapping.
        if (size == 0 || size > kWindow - kPage || address > UINT64_MAX - kWindow) {
            return false;
        }
        // Example: address 0x1FF0 and size 32 round up to 0x3000, so the fallback reads 0x1010
        // bytes.
        const std::uint64_t toPageEnd = ((address + size + kPage - 1) & ~(kPage - 1)) - address;
        // The full 16 KiB window is tried first. Where any of it is unreadable, the window stops
        // at the end of the page holding the value's last byte.
        for (const std::uint64_t length : {std::uint64_t{kWindow}, toPageEnd}) {
            if (task_memory_read(address, 0, window_, length) == TQCRASH_ESUCCESS) {
                start_ = address;
                length_ = length;
                return true;
            }
        }
        return false;
    }

    std::uint64_t start_ = 0;
    std::uint64_t length_ = 0;
    // Deliberately left uninitialised: only the first `length_` bytes are ever copied out. It puts
    // 16 KiB on the stack of the caller.
    std::uint8_t window_[kWindow];
};

std::uint64_t align4(std::uint64_t n) {
    // Note names and descriptors are padded to 4 bytes. For example, align4(5) is 8 and align4(4)
    // is 4.
    return (n + 3) & ~std::uint64_t{3};
}

// The GNU build-id among the notes of one PT_NOTE segment.
void readBuildId(chunk_reader& memory, std::uint64_t notes, std::uint64_t size, elf_image* image) {
    constexpr std::uint64_t kLargestNotes = 1u << 16;
    // At most 64 KiB of notes are scanned.
    size = size < kLargestNotes ? size : kLargestNotes;
    // Offsets are relative to the segment's start, and the walk stops when no full note header
    // fits.
    for (std::uint64_t at = 0; at + sizeof(Elf64_Nhdr) <= size;) {
        Elf64_Nhdr header;
        if (!memory.read(notes + at, &header)) {
            return;
        }
        const std::uint64_t name = at + sizeof header;
        const std::uint64_t desc = name + align4(header.n_namesz);
        // The descriptor must end within the scanned size. `desc < name` catches a name size so
        // large that the sum wrapped.
        if (desc + header.n_descsz > size || desc < name) {
            return;
        }
        char owner[4];
        // A build-id note has type NT_GNU_BUILD_ID and the 4-byte owner "GNU" with its NUL. A
        // descriptor too large for `uuid` is passed over, and the walk goes on to later notes.
        if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 && memory.read(notes + name, &owner) &&
            async_strncmp(owner, "GNU", 4) == 0 && header.n_descsz <= sizeof image->uuid &&
            memory.read(notes + desc, image->uuid, header.n_descsz)) {
            image->uuid_length = header.n_descsz;
            return;
        }
        // The next note starts after the padded descriptor.
        at = desc + align4(header.n_descsz);
    }
}

// The end of the loadable segment holding `address`, or 0.
std::uint64_t segmentEnd(chunk_reader& memory, const elf_image* image, std::uint64_t phdrs, std::uint16_t count, std::uint64_t address) {
    // Segment addresses are taken with the slide applied, so the returned end is a task address.
    for (std::uint16_t i = 0; i < count; ++i) {
        Elf64_Phdr segment;
        if (!memory.read(phdrs + i * sizeof segment, &segment)) {
            return 0;
        }
        const std::uint64_t start = image->slide + segment.p_vaddr;
        // `address - start < p_memsz` avoids computing `start + p_memsz`, which could wrap.
        if (segment.p_type == PT_LOAD && address >= start && address - start < segment.p_memsz) {
            return start + segment.p_memsz;
        }
    }
    return 0;
}

// A memory object over `size` bytes of task address `address` that were copied to `local`.
tqcrash_async_mobject copiedObject(std::uint64_t address, const std::uint8_t* local, std::uint64_t size) {
    // The object lets the pointer reader read fields by their task address while the bytes come
    // from the local copy.
    const auto at = reinterpret_cast<std::uintptr_t>(local);
    return {at, address, size, static_cast<std::int64_t>(address - at), at, size};
}

// .eh_frame_hdr names where .eh_frame starts; its entries, up to the zero terminator, give its size.
void readCallFrameSections(chunk_reader& memory, elf_image* image, std::uint64_t phdrs, std::uint16_t count, const Elf64_Phdr& header) {
    // This segment is .eh_frame_hdr itself. It is recorded first and cleared again if its first
    // fields cannot be read.
    image->eh_frame_hdr = {image->slide + header.p_vaddr, header.p_memsz};
    // The fields up to the .eh_frame pointer: version, three encodings, a pointer of at most 8 bytes.
    std::uint8_t fields[12] = {};
    // Reads up to 12 bytes, or fewer for a smaller segment. At least the version and the three
    // encoding bytes are needed.
    const std::uint64_t fieldsSize = image->eh_frame_hdr.size < sizeof fields ? image->eh_frame_hdr.size : sizeof fields;
    if (fieldsSize < 4 || !memory.read(image->eh_frame_hdr.address, fields, fieldsSize)) {
        image->eh_frame_hdr = {};
        return;
    }
    const tqcrash_async_mobject hdr = copiedObject(image->eh_frame_hdr.address, fields, fieldsSize);
    gnu_ehptr_reader reader;
    // The image was checked to be ELF64, so the reader uses 8-byte pointers and the host byte
    // order.
    gnu_ehptr_reader_init(&reader, tqcrash_async_byteorder_direct(), 8);
    // A datarel-encoded .eh_frame pointer is relative to the start of .eh_frame_hdr.
    gnu_ehptr_reader_set_data_base(&reader, image->eh_frame_hdr.address);
    std::uint64_t start = 0;
    std::size_t taken = 0;
    // Only version 1 is read. If the pointer at offset 4 cannot be decoded, the header stays
    // recorded but .eh_frame stays empty.
    if (fields[0] != 1 ||
        gnu_ehptr_reader_read(&reader, &hdr, image->eh_frame_hdr.address, 4, fields[1], &start, &taken) !=
            TQCRASH_ESUCCESS) {
        return;
    }
    // The loadable segment holding .eh_frame bounds the walk. If no segment holds it, the end is
    // 0, the loop does not run, and .eh_frame stays empty.
    const std::uint64_t end = segmentEnd(memory, image, phdrs, count, start);
    std::uint64_t at = start;
    constexpr int kMostEntries = 1 << 22;
    // The header gives only where .eh_frame starts, so its size comes from stepping over entry
    // lengths, capped at 4M entries.
    for (int entries = 0; at + 4 <= end && entries < kMostEntries; ++entries) {
        std::uint32_t length = 0;
        if (!memory.read(at, &length)) {
            return;
        }
        if (length == 0) {
            // The zero terminator is counted in the section's size.
            at += 4;
            break;
        }
        // In the 32-bit format the next entry follows the 4-byte length. In the 64-bit format it
        // follows the 12 bytes of the length fields.
        std::uint64_t next = at + 4 + length;
        if (length == 0xFFFFFFFFu) {
            std::uint64_t longLength = 0;
            if (!memory.read(at + 4, &longLength) || __builtin_add_overflow(at + 12, longLength, &next)) {
                return;
            }
        }
        // An entry that would run past the segment or fails to advance ends the walk; the size
        // covers only the entries before it.
        if (next > end || next <= at) {
            break;
        }
        at = next;
    }
    if (at > start) {
        image->eh_frame = {start, at - start};
    }
}

// Dynamic-section pointers are relocated in place by the loader, except in images it does not
// relocate (the vDSO): a pointer below the image is still a link-time address.
std::uint64_t dynamicAddress(const elf_image* image, std::uint64_t pointer) {
    // Example: with header and slide at 0x7F0000000000, a pointer of 0x3000 becomes
    // 0x7F0000003000. A pointer at or above the header is taken as it is.
    return pointer < image->header_address ? pointer + image->slide : pointer;
}

// The number of dynamic symbols, from the SysV hash table or the highest chain of the GNU one.
std::uint64_t symbolCount(chunk_reader& memory, std::uint64_t sysvHash, std::uint64_t gnuHash) {
    // For SysV these are nbucket and nchain, and nchain equals the symbol count. For GNU they are
    // the bucket count, the first hashed symbol, the number of bloom words and the bloom shift.
    std::uint32_t words[4];
    if (sysvHash != 0) {
        return memory.read(sysvHash, &words) ? words[1] : 0;
    }
    if (gnuHash == 0 || !memory.read(gnuHash, &words)) {
        return 0;
    }
    // Bounds no real table comes near: a damaged one must not hold the reader for minutes.
    constexpr std::uint32_t kMostBuckets = 1u << 20;
    constexpr std::uint32_t kLongestChain = 1u << 16;
    const std::uint32_t bucketCount = words[0];
    const std::uint32_t firstSymbol = words[1];
    if (bucketCount > kMostBuckets) {
        return 0;
    }
    // The buckets follow the 16-byte header and the bloom filter's 8-byte words.
    const std::uint64_t buckets = gnuHash + 16 + std::uint64_t{words[2]} * 8;
    std::uint32_t last = 0;
    for (std::uint32_t i = 0; i < bucketCount; ++i) {
        std::uint32_t bucket = 0;
        if (!memory.read(buckets + i * 4ull, &bucket)) {
            return 0;
        }
        // The highest bucket value is the first symbol of the chain that ends last in the symbol
        // table.
        last = bucket > last ? bucket : last;
    }
    // When no bucket reaches the hashed range (for example, all are 0), only the unhashed symbols
    // before firstSymbol exist.
    if (last < firstSymbol) {
        return firstSymbol;
    }
    const std::uint64_t chains = buckets + bucketCount * 4ull;
    // The chain array is indexed from firstSymbol, and a chain's last entry has its low bit set.
    // Example: with last 40 and firstSymbol 10, the read starts at chain slot 30; if slot 32 ends
    // the chain, the count is 43.
    for (std::uint32_t index = last; index - last < kLongestChain; ++index) {
        std::uint32_t hash = 0;
        if (!memory.read(chains + (index - firstSymbol) * 4ull, &hash)) {
            return 0;
        }
        if ((hash & 1) != 0) {
            return std::uint64_t{index} + 1;
        }
    }
    return 0;
}

void readDynamicSymbols(chunk_reader& memory, elf_image* image, const Elf64_Phdr& dynamic) {
    std::uint64_t symtab = 0, strtab = 0, strsz = 0, hash = 0, gnuHash = 0;
    const std::uint64_t start = image->slide + dynamic.p_vaddr;
    // At most 4096 dynamic entries are read.
    constexpr std::uint64_t kMostEntries = 4096;
    for (std::uint64_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.p_memsz && at < kMostEntries * sizeof(Elf64_Dyn);
         at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn entry;
        // DT_NULL ends the array.
        if (!memory.read(start + at, &entry) || entry.d_tag == DT_NULL) {
            break;
        }
        switch (entry.d_tag) {
        case DT_SYMTAB: symtab = dynamicAddress(image, entry.d_un.d_ptr); break;
        case DT_STRTAB: strtab = dynamicAddress(image, entry.d_un.d_ptr); break;
        case DT_STRSZ: strsz = entry.d_un.d_val; break;
        case DT_HASH: hash = dynamicAddress(image, entry.d_un.d_ptr); break;
        case DT_GNU_HASH: gnuHash = dynamicAddress(image, entry.d_un.d_ptr); break;
        default: break;
        }
    }
    // Symbols are recorded only when both tables exist and a hash table gives a nonzero count.
    const std::uint64_t count = symtab != 0 && strtab != 0 ? symbolCount(memory, hash, gnuHash) : 0;
    // The bound keeps `count * sizeof(Elf64_Sym)` from overflowing.
    if (count > 0 && count < (UINT64_MAX / sizeof(Elf64_Sym))) {
        image->symbols = {symtab, count * sizeof(Elf64_Sym)};
        image->strings = {strtab, strsz};
    }
}

} // namespace

// Zeroes *image, then fills it from the headers at `header_address`. The slide is found in a first
// pass over the program headers, because every segment address read in the second pass depends on
// it.
tqcrash_error_t elf_image_init(elf_image* image, std::uint64_t header_address, const char* path) {
    async_memset(image, 0, sizeof *image);
    chunk_reader memory;
    Elf64_Ehdr header;
    if (!memory.read(header_address, &header)) {
        return TQCRASH_EINTERNAL;
    }
    // Only ELF64 images with the standard program header size are read.
    if (async_strncmp(reinterpret_cast<const char*>(header.e_ident), ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr)) {
        return TQCRASH_EINVALID_DATA;
    }
    std::uint64_t phdrs = 0;
    // The program headers are read at `header_address + e_phoff` in memory. The offset is masked
    // to a nonnegative value for the checked add.
    if (!async_address_add_checked(header_address, static_cast<std::int64_t>(header.e_phoff & INT64_MAX), &phdrs)) {
        return TQCRASH_EINVALID_DATA;
    }
    image->header_address = header_address;
    bool loadable = false;
    for (std::uint16_t i = 0; i < header.e_phnum && !loadable; ++i) {
        Elf64_Phdr segment;
        if (!memory.read(phdrs + i * sizeof segment, &segment)) {
            return TQCRASH_EINTERNAL;
        }
        if (segment.p_type == PT_LOAD) {
            // The first PT_LOAD gives the link-time address of file offset 0, where the header
            // lies. Example: header at 0x7F0000000000 with p_vaddr 0x400000 and p_offset 0 gives a
            // slide of 0x7EFFFFC00000.
            image->slide = header_address - (segment.p_vaddr - segment.p_offset);
            loadable = true;
        }
    }
    if (!loadable) {
        return TQCRASH_EINVALID_DATA;
    }
    const auto cpu = sonvale::darwin::cpuTypeOfElfMachine(header.e_machine);
    image->cpu_type = cpu.type;
    image->cpu_subtype = cpu.subtype;
    for (std::uint16_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!memory.read(phdrs + i * sizeof segment, &segment)) {
            return TQCRASH_EINTERNAL;
        }
        const std::uint64_t start = image->slide + segment.p_vaddr;
        // text_size is the furthest end of an executable load segment, measured from the header.
        // Segments below the header are not counted.
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 && start >= header_address) {
            const std::uint64_t end = start + segment.p_memsz - header_address;
            image->text_size = end > image->text_size ? end : image->text_size;
        } else if (segment.p_type == PT_NOTE && image->uuid_length == 0) {
            readBuildId(memory, start, segment.p_memsz, image);
        } else if (segment.p_type == PT_GNU_EH_FRAME) {
            readCallFrameSections(memory, image, phdrs, header.e_phnum, segment);
        } else if (segment.p_type == PT_DYNAMIC) {
            readDynamicSymbols(memory, image, segment);
        }
    }
    std::size_t length = 0;
    // The path is cut short so that it and its NUL fit in `path`.
    while (path[length] != '\0' && length + 1 < sizeof image->path) {
        image->path[length] = path[length];
        ++length;
    }
    image->path[length] = '\0';
    return TQCRASH_ESUCCESS;
}

bool elf_image_contains_address(const elf_image* image, std::uint64_t address) {
    // Covers every address from the header up to the end of the last executable segment, whatever
    // lies between them.
    return address >= image->header_address && address - image->header_address < image->text_size;
}

tqcrash_error_t elf_image_map_section(const elf_image* image, const char* name, tqcrash_async_mobject* section) {
    const elf_address_range* range = nullptr;
    // Comparing up to 16 characters includes the NUL, so ".eh_frame" does not match
    // ".eh_frame_hdr".
    if (async_strncmp(name, ".eh_frame", 16) == 0) {
        range = &image->eh_frame;
    } else if (async_strncmp(name, ".eh_frame_hdr", 16) == 0) {
        range = &image->eh_frame_hdr;
    }
    if (range == nullptr || range->address == 0 || range->size == 0) {
        return TQCRASH_ENOTFOUND;
    }
    // A section that was never found (address or size 0) gives TQCRASH_ENOTFOUND without mapping
    // anything.
    return mobject_map_task_range(section, range->address, range->size, true);
}

tqcrash_error_t elf_image_find_symbol(const elf_image* image, std::uint64_t pc, elf_symbol_found found,
                                      void* context) {
    tqcrash_async_mobject symbols;
    tqcrash_async_mobject strings;
    // Both tables are mapped for the search. If the strings cannot be mapped, the symbols mapping
    // is released before returning.
    if (image->symbols.size == 0 ||
        mobject_map_task_range(&symbols, image->symbols.address, image->symbols.size, true) != TQCRASH_ESUCCESS) {
        return TQCRASH_ENOTFOUND;
    }
    if (mobject_map_task_range(&strings, image->strings.address, image->strings.size, true) != TQCRASH_ESUCCESS) {
        mobject_unmap(&symbols);
        return TQCRASH_ENOTFOUND;
    }
    bool have = false;
    Elf64_Sym best{};
    // Scans every symbol and keeps the defined function or indirect function with the highest
    // start at or below pc.
    for (std::uint64_t at = 0; at + sizeof(Elf64_Sym) <= image->symbols.size; at += sizeof(Elf64_Sym)) {
        const void* bytes =
            mobject_local_pointer(&symbols, image->symbols.address, static_cast<std::int64_t>(at), sizeof(Elf64_Sym));
        if (bytes == nullptr) {
            break;
        }
        Elf64_Sym entry;
        async_memcpy(&entry, bytes, sizeof entry);
        const unsigned type = ELF64_ST_TYPE(entry.st_info);
        const std::uint64_t start = image->slide + entry.st_value;
        if ((type == STT_FUNC || type == STT_GNU_IFUNC) && entry.st_shndx != SHN_UNDEF && start <= pc &&
            (!have || entry.st_value > best.st_value)) {
            best = entry;
            have = true;
        }
    }
    // The name must end inside the string table.
    tqcrash_error_t status = have ? TQCRASH_EINVALID_DATA : TQCRASH_ENOTFOUND;
    // The name must start inside the table and reach a NUL before the table ends; otherwise the
    // result is TQCRASH_EINVALID_DATA.
    if (have && best.st_name < image->strings.size) {
        for (std::uint64_t i = best.st_name; i < image->strings.size; ++i) {
            std::uint8_t byte = 1;
            if (mobject_read_byte(&strings, image->strings.address, static_cast<std::int64_t>(i), &byte) !=
                TQCRASH_ESUCCESS) {
                break;
            }
            if (byte == 0) {
                // The callback gets the symbol's task address and a pointer into the mapped
                // strings. That pointer is valid only during the call, because the mapping is
                // released below.
                found(image->slide + best.st_value,
                      static_cast<const char*>(mobject_local_pointer(&strings, image->strings.address, best.st_name, 1)),
                      context);
                status = TQCRASH_ESUCCESS;
                break;
            }
        }
    }
    // Both mappings are released on every path that mapped them, whatever the status.
    mobject_unmap(&strings);
    mobject_unmap(&symbols);
    return status;
}

} // namespace tqcrash::async
