// Lays out a PE image: MZ header, PE signature, file header, optional header with 16 data
// directories, one section at RVA 0x1000 from file offset 0x200 holding the import
// descriptors, the delay-load descriptors and the names.
#include "pe/TestImage.h"

#include <cstring>

#include "pe/PeRecords.h"

namespace zorn::pe::test {
namespace {

// The section's RVA and its file offset differ on purpose of the layout: a name at RVA 0x1200 lies
// at file offset 0x400, so a reader that skips the translation looks in the wrong place.
constexpr uint32_t kSectionRva = 0x1000;
constexpr uint32_t kSectionFile = 0x200;
constexpr uint32_t kSectionSize = 0x400;
// The import descriptors have the 0x100 bytes before this offset and the delay-load descriptors
// the 0x100 after it. Each table must leave room for a zero descriptor at its end: with the PE
// format's 20-byte import descriptors, 11 names and the terminator fit.
constexpr uint32_t kDelayTableAt = 0x100;  // within the section
constexpr uint32_t kNamesAt = 0x200;
// The base fits in 32 bits, so the casts below lose nothing.
constexpr uint64_t kImageBase = 0x10000000;

void Put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

// Writes the low byte first, as PE fields are stored, whatever the host's byte order: 0x12345678
// becomes 78 56 34 12. The four bytes must already exist, since the vector is not grown.
void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The buffer starts as zeros and only the needed fields are written; the name terminators, the
// closing descriptors and the unused directories all rely on that fill. The names of both lists,
// each with its terminator, must fit in the section's last 0x200 bytes.
std::vector<uint8_t> MakeImage(const ImageSpec& spec, ImageLayout* layout) {
  ImageLayout at;
  std::vector<uint8_t> bytes(kSectionFile + kSectionSize, 0);
  Put16(bytes, 0, kDosMagic);
  const uint32_t pe = kDosHeaderLen;
  Put32(bytes, kDosPeOffset, pe);
  Put32(bytes, pe, kPeSignature);
  const size_t fileHeader = pe + kSignatureLen;
  const OptionalLayout& optionalLayout = spec.plus ? kPe32PlusLayout : kPe32Layout;
  // The directories come last in the optional header, so their offset plus 16 entries is its size:
  // 96 + 128 = 224 bytes for PE32 and 112 + 128 = 240 for PE32+.
  const auto optionalSize =
      static_cast<uint16_t>(optionalLayout.directories + 16 * kDirectoryLen);
  at.sectionCount = fileHeader + kFileSectionCount;
  at.optionalSize = fileHeader + kFileOptionalHeaderSize;
  Put16(bytes, fileHeader, spec.plus ? 0x8664 : 0x14C);
  Put16(bytes, at.sectionCount, 1);
  Put16(bytes, at.optionalSize, optionalSize);
  const size_t optional = fileHeader + kFileHeaderLen;
  at.magic = optional;
  Put16(bytes, optional, spec.plus ? kMagicPe32Plus : kMagicPe32);
  // PE32+ has an 8-byte base here; the upper half stays zero from the fill.
  Put32(bytes, optional + optionalLayout.imageBase, static_cast<uint32_t>(kImageBase));
  Put32(bytes, optional + optionalLayout.sizeOfHeaders, kSectionFile);
  Put32(bytes, optional + optionalLayout.rvaCount, 16);
  at.importDirectory = optional + optionalLayout.directories + kImportDirectory * kDirectoryLen;
  at.delayDirectory = optional + optionalLayout.directories + kDelayImportDirectory * kDirectoryLen;

  // The section table begins where the declared optional header size ends, so this offset and the
  // size field must agree.
  const size_t section = optional + optionalSize;
  std::memcpy(&bytes[section], ".idata", 6);
  at.sectionVirtualSize = section + kSectionVirtualSize;
  at.sectionRawPointer = section + kSectionRawPointer;
  at.sectionRawSize = section + kSectionRawSize;
  at.sectionFile = kSectionFile;
  Put32(bytes, at.sectionVirtualSize, kSectionSize);
  Put32(bytes, section + kSectionVirtualAddress, kSectionRva);
  Put32(bytes, at.sectionRawSize, kSectionSize);
  Put32(bytes, at.sectionRawPointer, kSectionFile);
  at.sectionAddress = kSectionRva;
  at.sectionSize = kSectionSize;

  uint32_t name = kNamesAt;
  // Copies a name into the section and returns its RVA. Stepping one byte past the text leaves a
  // zero as terminator: after a first name "a.dll" at RVA 0x1200, the next goes to 0x1206.
  auto addName = [&](const std::string& text) {
    const uint32_t rva = kSectionRva + name;
    std::memcpy(&bytes[kSectionFile + name], text.data(), text.size());
    name += static_cast<uint32_t>(text.size()) + 1;
    return rva;
  };
  at.firstName = kSectionFile + kNamesAt;
  // An empty list leaves the directory entry zero, which marks the table as absent. Otherwise only
  // the address is set, and the size stays zero.
  if (!spec.imported.empty()) Put32(bytes, at.importDirectory, kSectionRva);
  at.firstImportName = kSectionFile + kImportName;
  for (size_t i = 0; i < spec.imported.size(); ++i)
    Put32(bytes, kSectionFile + i * kImportDescriptorLen + kImportName, addName(spec.imported[i]));
  if (!spec.delayed.empty()) Put32(bytes, at.delayDirectory, kSectionRva + kDelayTableAt);
  for (size_t i = 0; i < spec.delayed.size(); ++i) {
    const size_t descriptor = kSectionFile + kDelayTableAt + i * kDelayDescriptorLen;
    const uint32_t rva = addName(spec.delayed[i]);
    // The attribute tells how the name field is to be read: as an RVA, or with 0 as a full address
    // that includes the image base. For RVA 0x1200 the second form stores 0x10001200.
    Put32(bytes, descriptor + kDelayAttributes, spec.delayByAddress ? 0 : kDelayRvaBased);
    Put32(bytes, descriptor + kDelayName,
          spec.delayByAddress ? static_cast<uint32_t>(kImageBase + rva) : rva);
  }
  if (layout) *layout = at;
  return bytes;
}

}  // namespace zorn::pe::test
