/*
 * Checks the ELF image reader and the image list. Most tests build elf_image records from images
 * the loader already mapped, found through dladdr, and check address containment, the build ID
 * against one read from the file on disk, call-frame sections mapped as memory objects, and
 * dynamic-symbol lookup. A hand-built one-page image placed beside an unreadable page checks reads
 * that end exactly where readable memory ends. The last test follows the process-wide image list
 * across a dlopen and dlclose of a test library. Each elf_image test works on its own record,
 * while the list test uses the shared process list.
 */
#include "ElfBuildId.h"
#include "crashcapture/TQCrashByteOrder.h"
#include "crashcapture/TQCrashElfImage.h"
#include "crashcapture/TQCrashImageList.h"
#include "crashcapture/TQCrashMemoryObject.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tqcrash::async {
namespace {

// Turns a pointer into the integer address form that the elf_image and image_list calls take, by
// way of uintptr_t.
std::uint64_t addressOf(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// noinline gives the function a body of its own in the executable, so its address lies in the
// executable's code. The empty volatile asm gives that body something the compiler must keep.
[[gnu::noinline]] void aFunctionOfThisExecutable() {
    __asm__ volatile("");
}

// The image that holds `address`, read from the loader's own list.
std::unique_ptr<elf_image> imageHolding(const void* address) {
    // dladdr fills dli_fbase with the load base of the object holding the address and dli_fname
    // with its path. A return of 0 means no loaded object holds the address, and the helper then
    // returns null, which callers check with ASSERT_TRUE.
    Dl_info info;
    if (dladdr(address, &info) == 0) {
        return nullptr;
    }
    auto image = std::make_unique<elf_image>();
    // The load base is passed as the header address. A failing init also returns null, so callers
    // cannot tell this failure from a failed dladdr.
    if (elf_image_init(image.get(), addressOf(info.dli_fbase), info.dli_fname) != TQCRASH_ESUCCESS) {
        return nullptr;
    }
    return image;
}

// Writes each byte as lower-case hex, high nibble first; for example, bytes {0x0a, 0xf3} become
// "0af3". This lets the build ID be compared with the string that test::elfBuildId returns.
std::string hex(const std::uint8_t* bytes, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        static const char digits[] = "0123456789abcdef";
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string executablePath() {
    char path[4096];
    // readlink adds no terminator, so the string is built from the returned length. On failure
    // (-1) the result is empty.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return std::string(path, length > 0 ? static_cast<std::size_t>(length) : 0);
}

TEST(TQCrashElfImageTest, TheExecutableShowsItsCodeBuildIdAndCallFrameSections) {
    const auto image = imageHolding(reinterpret_cast<const void*>(&aFunctionOfThisExecutable));
    ASSERT_TRUE(image);
    // A function of the executable must lie inside the image. One byte below the header must not,
    // and neither may header_address + text_size, so containment runs from the header for
    // text_size bytes, with the end excluded.
    EXPECT_TRUE(elf_image_contains_address(image.get(), addressOf(reinterpret_cast<const void*>(&aFunctionOfThisExecutable))));
    EXPECT_FALSE(elf_image_contains_address(image.get(), image->header_address - 1));
    EXPECT_FALSE(elf_image_contains_address(image.get(), image->header_address + image->text_size));
    // The uuid bytes read from memory must match the build ID read from the executable file on
    // disk.
    EXPECT_EQ(hex(image->uuid, image->uuid_length), test::elfBuildId(executablePath()));
    EXPECT_EQ(image->cpu_type, 0x1000007);

    // .eh_frame_hdr: version 1; .eh_frame: its first entry is a CIE (id 0), and it ends with the
    // zero terminator.
    tqcrash_async_mobject hdr;
    ASSERT_EQ(elf_image_map_section(image.get(), ".eh_frame_hdr", &hdr), TQCRASH_ESUCCESS);
    std::uint8_t version = 0;
    // Reads the first byte of .eh_frame_hdr, its version, at offset 0 from the section's address.
    ASSERT_EQ(mobject_read_byte(&hdr, image->eh_frame_hdr.address, 0, &version), TQCRASH_ESUCCESS);
    EXPECT_EQ(version, 1);
    tqcrash_async_mobject frames;
    ASSERT_EQ(elf_image_map_section(image.get(), ".eh_frame", &frames), TQCRASH_ESUCCESS);
    std::uint32_t length = 0;
    std::uint32_t id = 1;
    // Direct byte order reads values as stored, which fits an image of this same process.
    const auto* order = tqcrash_async_byteorder_direct();
    ASSERT_EQ(mobject_read_u32(&frames, order, image->eh_frame.address, 0, &length), TQCRASH_ESUCCESS);
    // The first entry starts with a 4-byte length, then a 4-byte id. id starts at 1, so a read
    // that leaves it untouched cannot pass as 0.
    ASSERT_EQ(mobject_read_u32(&frames, order, image->eh_frame.address, 4, &id), TQCRASH_ESUCCESS);
    EXPECT_GT(length, 0u);
    EXPECT_EQ(id, 0u);
    // The last 4 bytes of the section, at size - 4, must be the zero length that ends the entry
    // list.
    ASSERT_EQ(mobject_read_u32(&frames, order, image->eh_frame.address,
                               static_cast<std::int64_t>(image->eh_frame.size) - 4, &length),
              TQCRASH_ESUCCESS);
    EXPECT_EQ(length, 0u);

    tqcrash_async_mobject none;
    // The test expects no .debug_frame in the executable, so mapping it must report
    // TQCRASH_ENOTFOUND.
    EXPECT_EQ(elf_image_map_section(image.get(), ".debug_frame", &none), TQCRASH_ENOTFOUND);
}

// Collects what the symbol lookup's callback reports. record is passed as a plain function with
// the struct as its context pointer, and each call overwrites the result of the one before.
struct FoundSymbol {
    std::uint64_t address = 0;
    std::string name;
    static void record(std::uint64_t address, const char* name, void* context) {
        auto* found = static_cast<FoundSymbol*>(context);
        found->address = address;
        found->name = name;
    }
};

TEST(TQCrashElfImageTest, ThePcOfALibraryFunctionFindsItsDynamicSymbol) {
    const void* function = dlsym(RTLD_DEFAULT, "getpid");
    ASSERT_NE(function, nullptr);
    const auto image = imageHolding(function);
    ASSERT_TRUE(image);
    FoundSymbol found;
    // A pc 3 bytes into getpid must resolve to the symbol that starts at getpid itself, so the
    // lookup picks the nearest symbol at or below the pc.
    ASSERT_EQ(elf_image_find_symbol(image.get(), addressOf(function) + 3, FoundSymbol::record, &found),
              TQCRASH_ESUCCESS);
    EXPECT_EQ(found.address, addressOf(function));
    // The name found is not compared with "getpid". Instead, resolving it again with dlsym must
    // give the same function, which any name at that address satisfies.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, found.name.c_str()), function) << found.name;

    // The library's header lies below all of its symbols, so no symbol at or below it exists.
    EXPECT_EQ(elf_image_find_symbol(image.get(), image->header_address, FoundSymbol::record, &found),
              TQCRASH_ENOTFOUND)
        << "below every symbol";
}

TEST(TQCrashElfImageTest, AHeaderThatIsNoElfImageIsNotAdded) {
    // 4096 bytes of 0xCF carry no ELF magic, so init rejects them as invalid data.
    std::vector<std::uint8_t> junk(4096, 0xCF);
    elf_image image;
    EXPECT_EQ(elf_image_init(&image, addressOf(junk.data()), "junk"), TQCRASH_EINVALID_DATA);
    image_list list;
    // image_list_add refuses the same bytes and adds nothing: a walk started from null returns
    // null at once.
    EXPECT_FALSE(image_list_add(&list, addressOf(junk.data()), "junk"));
    EXPECT_EQ(image_list_next(&list, nullptr), nullptr);
}

// An image in a page followed by one that can't be read: what lies at the very end of the page is
// still read, although a read of a whole window from there would fail.
TEST(TQCrashElfImageTest, AnImageEndingWhereReadableMemoryEndsIsReadWhole) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* memory = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* bytes = static_cast<std::uint8_t*>(memory);
    // Makes the second page unreadable, so any read that crosses the end of the first page faults.
    ASSERT_EQ(mprotect(bytes + page, page, PROT_NONE), 0);

    const std::uint8_t buildId[20] = {0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // A build-ID note with name size 4, for "GNU" and its terminator, and descriptor size 20.
    const Elf64_Nhdr note{4, sizeof buildId, NT_GNU_BUILD_ID};
    // With a 12-byte Elf64_Nhdr, the note is 12 + 4 + 20 = 36 bytes. It is placed so that its last
    // byte is the last byte of the readable page.
    const std::size_t noteSize = sizeof note + 4 + sizeof buildId;
    const std::size_t noteAt = page - noteSize;
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_machine = EM_X86_64;
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = 2;
    // The load segment covers the whole page from offset 0, with file and memory size of one page,
    // and that size becomes text_size. The note segment points at the note at the page's end, with
    // alignment 4.
    const Elf64_Phdr segments[2] = {{PT_LOAD, PF_R | PF_X, 0, 0, 0, page, page, page},
                                    {PT_NOTE, PF_R, noteAt, noteAt, noteAt, noteSize, noteSize, 4}};
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + sizeof header, segments, sizeof segments);
    std::memcpy(bytes + noteAt, &note, sizeof note);
    std::memcpy(bytes + noteAt + sizeof note, "GNU", 4);
    std::memcpy(bytes + noteAt + sizeof note + 4, buildId, sizeof buildId);

    elf_image image;
    // Success shows the note was read whole, although it ends right at the unreadable page.
    EXPECT_EQ(elf_image_init(&image, addressOf(bytes), "one page"), TQCRASH_ESUCCESS);
    EXPECT_EQ(image.text_size, page);
    EXPECT_EQ(hex(image.uuid, image.uuid_length), hex(buildId, sizeof buildId));
    // Unmapping both pages also removes the PROT_NONE one.
    munmap(memory, 2 * page);
}

// Walks the whole list, from null back to null, between the two image_list_set_reading calls.
// found stays true once any node's path equals path.
bool listHolds(const image_list& list, const std::string& path) {
    image_list_set_reading(&list, true);
    bool found = false;
    for (const image_node* node = image_list_next(&list, nullptr); node != nullptr; node = image_list_next(&list, node)) {
        found = found || path == node->value.path;
    }
    image_list_set_reading(&list, false);
    return found;
}

TEST(TQCrashImageListTest, TheFollowedListGainsWhatDlopenLoadsAndLosesWhatDlcloseUnloads) {
    image_list& list = process_image_list();
    // Following makes the shared list track images loaded and unloaded from now on. The executable
    // must be in it at once.
    image_list_follow_process_images(&list);
    EXPECT_TRUE(listHolds(list, executablePath()));
    // The library must not be loaded before the test, or the later checks would prove nothing.
    ASSERT_FALSE(listHolds(list, TQCRASH_TEST_LIBRARY));

    // RTLD_LOCAL keeps the library's symbols out of the global scope, so its function is looked up
    // through the handle.
    void* library = dlopen(TQCRASH_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_TRUE(listHolds(list, TQCRASH_TEST_LIBRARY));
    const void* function = dlsym(library, "tqcrash_test_library_call");
    // An address inside the library must map to the node that carries the library's path.
    const image_node* node = image_list_find_containing(&list, addressOf(function));
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->value.path, TQCRASH_TEST_LIBRARY);

    // The checks after dlclose expect the library to leave both the list and the address lookup,
    // which holds when this handle is its only reference.
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_FALSE(listHolds(list, TQCRASH_TEST_LIBRARY));
    EXPECT_EQ(image_list_find_containing(&list, addressOf(function)), nullptr);
}

} // namespace
} // namespace tqcrash::async
