// The parts of a PE image (PE32 and PE32+) that name the libraries it imports: offsets and
// sizes of the fields read, as the Microsoft PE/COFF format lays them out (little-endian).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorn::pe {

// MS-DOS header: "MZ" at 0, the offset of the PE signature at 0x3C (4 bytes).
inline constexpr size_t kDosHeaderLen = 64;
inline constexpr uint16_t kDosMagic = 0x5A4D;  // "MZ"
inline constexpr size_t kDosPeOffset = 0x3C;

// "PE\0\0", then the COFF file header of 20 bytes.
inline constexpr uint32_t kPeSignature = 0x00004550;
inline constexpr size_t kSignatureLen = 4;
inline constexpr size_t kFileHeaderLen = 20;
inline constexpr size_t kFileSectionCount = 2;        // 2 bytes
inline constexpr size_t kFileOptionalHeaderSize = 16;  // 2 bytes

// Optional header: its magic says which of the two layouts follows.
inline constexpr uint16_t kMagicPe32 = 0x10B;
inline constexpr uint16_t kMagicPe32Plus = 0x20B;
struct OptionalLayout {
  size_t imageBase;      // PE32: 4 bytes at 28; PE32+: 8 bytes at 24
  size_t imageBaseLen;
  size_t sizeOfHeaders;  // 4 bytes, 60 in both
  size_t rvaCount;       // NumberOfRvaAndSizes, 4 bytes
  size_t directories;    // the data directories, 8 bytes each (RVA, size)
};
inline constexpr OptionalLayout kPe32Layout{28, 4, 60, 92, 96};
inline constexpr OptionalLayout kPe32PlusLayout{24, 8, 60, 108, 112};
inline constexpr size_t kDirectoryLen = 8;
inline constexpr uint32_t kImportDirectory = 1;
inline constexpr uint32_t kDelayImportDirectory = 13;

// Section header, 40 bytes: VirtualSize at 8, VirtualAddress at 12, SizeOfRawData at 16,
// PointerToRawData at 20 (4 bytes each).
inline constexpr size_t kSectionHeaderLen = 40;
inline constexpr size_t kSectionVirtualSize = 8;
inline constexpr size_t kSectionVirtualAddress = 12;
inline constexpr size_t kSectionRawSize = 16;
inline constexpr size_t kSectionRawPointer = 20;

// Import descriptor, 20 bytes; the library's name (RVA) at 12. A zero name ends the table.
inline constexpr size_t kImportDescriptorLen = 20;
inline constexpr size_t kImportName = 12;

// Delay-load descriptor, 32 bytes: attributes at 0 (bit 0: the addresses are RVAs; without
// it, in images of old linkers, they are virtual addresses), the library's name at 4. A zero
// name ends the table.
inline constexpr size_t kDelayDescriptorLen = 32;
inline constexpr size_t kDelayAttributes = 0;
inline constexpr size_t kDelayName = 4;
inline constexpr uint32_t kDelayRvaBased = 1;

// Limits no real image reaches: a table longer, or a name longer, is refused as damaged.
inline constexpr size_t kMaxImports = 4096;
inline constexpr size_t kMaxNameLen = 260;

}  // namespace zorn::pe
