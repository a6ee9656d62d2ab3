// Reads the import and delay-load tables of a PE image from its bytes. Every field is read
// by its RVA as the loader maps the image (headers at 0, each section at its address, the
// part of a section past its file data zero-filled), one byte at a time, so a table that
// straddles sections reads as the loader would see it and nothing outside the bytes is read.
#include "pe/PeImports.h"

#include <algorithm>
#include <optional>

#include "pe/PeRecords.h"

namespace zorn::pe {
namespace {

constexpr const char* kErrorTexts[] = {
#define PE_ERROR(id, text) text,
#include "pe/PeErrors.inc"
#undef PE_ERROR
};

// Little-endian fields at file offsets, checked against the end of the bytes.
class FileBytes {
 public:
  explicit FileBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t size() const { return bytes_.size(); }
  bool Has(size_t offset, size_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  // The value of `length` bytes (at most 8) at offset; none past the end.
  std::optional<uint64_t> Read(size_t offset, size_t length) const {
    if (!Has(offset, length)) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = length; i-- > 0;) value = (value << 8) | bytes_[offset + i];
    return value;
  }
  uint8_t At(size_t offset) const { return bytes_[offset]; }

 private:
  std::span<const uint8_t> bytes_;
};

struct Section {
  uint64_t address = 0;   // virtual address
  uint64_t mapped = 0;    // bytes of the address range the image reserves
  uint64_t fileData = 0;  // of those, bytes that come from the file ...
  uint64_t pointer = 0;   // ... from this file offset on
};

// The image as the loader lays it out in memory, read byte by byte.
class MappedImage {
 public:
  MappedImage(const FileBytes& file, uint64_t headers, std::vector<Section> sections)
      : file_(file), headers_(headers), sections_(std::move(sections)) {}

  // The byte at an RVA: from the file, 0 where a section is zero-filled, none outside.
  std::optional<uint8_t> Byte(uint64_t rva) const {
    for (const Section& s : sections_) {
      if (rva < s.address || rva - s.address >= s.mapped) continue;
      const uint64_t within = rva - s.address;
      if (within >= s.fileData) return 0;
      const uint64_t offset = s.pointer + within;
      if (offset >= file_.size()) return std::nullopt;
      return file_.At(static_cast<size_t>(offset));
    }
    if (rva < headers_ && rva < file_.size()) return file_.At(static_cast<size_t>(rva));
    return std::nullopt;
  }
  std::optional<uint32_t> U32(uint64_t rva) const {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
      const std::optional<uint8_t> b = Byte(rva + static_cast<uint64_t>(i));
      if (!b) return std::nullopt;
      value = (value << 8) | *b;
    }
    return value;
  }

 private:
  const FileBytes& file_;
  uint64_t headers_;
  std::vector<Section> sections_;
};

// The fields of the headers that locate the two tables.
struct Headers {
  uint64_t imageBase = 0;
  uint64_t importTable = 0;  // RVAs; 0 when the image has no such table
  uint64_t delayTable = 0;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : file_(bytes) {}

  ImportedLibraries Read() {
    ImportedLibraries result;
    std::optional<MappedImage> image;
    Headers headers;
    result.error = ReadHeaders(headers, image);
    if (result.error == PeError::None && headers.importTable != 0)
      result.error = ReadTable(*image, headers.importTable, kImportDescriptorLen, kImportName,
                               [](uint32_t) { return true; }, 0, result.names);
    if (result.error == PeError::None && headers.delayTable != 0)
      result.error = ReadDelayTable(*image, headers, result.names);
    if (result.error != PeError::None) result.names.clear();
    return result;
  }

 private:
  PeError ReadHeaders(Headers& headers, std::optional<MappedImage>& image) {
    if (file_.Read(0, 2) != kDosMagic || !file_.Has(0, kDosHeaderLen))
      return PeError::NoDosHeader;
    const uint64_t pe = *file_.Read(kDosPeOffset, 4);
    if (file_.Read(static_cast<size_t>(pe), kSignatureLen) != kPeSignature)
      return PeError::NoPeSignature;
    const size_t fileHeader = static_cast<size_t>(pe) + kSignatureLen;
    if (!file_.Has(fileHeader, kFileHeaderLen)) return PeError::FileHeaderTruncated;
    const uint64_t sectionCount = *file_.Read(fileHeader + kFileSectionCount, 2);
    const uint64_t optionalSize = *file_.Read(fileHeader + kFileOptionalHeaderSize, 2);
    const size_t optional = fileHeader + kFileHeaderLen;

    const std::optional<uint64_t> magic = file_.Read(optional, 2);
    const OptionalLayout* layout = magic == kMagicPe32       ? &kPe32Layout
                                   : magic == kMagicPe32Plus ? &kPe32PlusLayout
                                                             : nullptr;
    if (!layout) return magic ? PeError::UnknownOptionalHeader : PeError::OptionalHeaderTruncated;
    if (optionalSize < layout->directories || !file_.Has(optional, optionalSize))
      return PeError::OptionalHeaderTruncated;
    headers.imageBase = *file_.Read(optional + layout->imageBase, layout->imageBaseLen);
    const uint64_t sizeOfHeaders = *file_.Read(optional + layout->sizeOfHeaders, 4);
    const uint64_t rvaCount = *file_.Read(optional + layout->rvaCount, 4);
    // A directory counts when the header both announces it and holds it.
    auto directory = [&](uint32_t index) -> uint64_t {
      const size_t at = layout->directories + index * kDirectoryLen;
      if (index >= rvaCount || at + kDirectoryLen > optionalSize) return 0;
      return *file_.Read(optional + at, 4);
    };
    headers.importTable = directory(kImportDirectory);
    headers.delayTable = directory(kDelayImportDirectory);

    const size_t table = optional + static_cast<size_t>(optionalSize);
    if (!file_.Has(table, static_cast<size_t>(sectionCount) * kSectionHeaderLen))
      return PeError::SectionTableTruncated;
    std::vector<Section> sections;
    for (size_t i = 0; i < sectionCount; ++i) {
      const size_t at = table + i * kSectionHeaderLen;
      Section s;
      const uint64_t virtualSize = *file_.Read(at + kSectionVirtualSize, 4);
      s.address = *file_.Read(at + kSectionVirtualAddress, 4);
      const uint64_t rawSize = *file_.Read(at + kSectionRawSize, 4);
      s.pointer = *file_.Read(at + kSectionRawPointer, 4);
      // The loader maps VirtualSize bytes (the file's bytes when it is 0), of which at most
      // SizeOfRawData come from the file.
      s.mapped = virtualSize != 0 ? virtualSize : rawSize;
      s.fileData = std::min(rawSize, s.mapped);
      sections.push_back(s);
    }
    image.emplace(file_, sizeOfHeaders, std::move(sections));
    return PeError::None;
  }

  // The delay-load table: its names are RVAs, or, without the RVA attribute, virtual
  // addresses (the image base subtracted).
  PeError ReadDelayTable(const MappedImage& image, const Headers& headers,
                         std::vector<std::string>& names) {
    return ReadTable(
        image, headers.delayTable, kDelayDescriptorLen, kDelayName,
        [&](uint32_t descriptor) {
          const std::optional<uint32_t> attributes = image.U32(descriptor + kDelayAttributes);
          return attributes && (*attributes & kDelayRvaBased) != 0;
        },
        headers.imageBase, names);
  }

  // A table of descriptors from `table` on, each `length` bytes with its name's address at
  // `nameField`, up to the first whose name is 0. rvaBased(descriptor) tells whether the name
  // is an RVA; otherwise it is a virtual address above imageBase.
  template <typename RvaBased>
  PeError ReadTable(const MappedImage& image, uint64_t table, size_t length, size_t nameField,
                    RvaBased rvaBased, uint64_t imageBase, std::vector<std::string>& names) {
    for (size_t i = 0;; ++i) {
      if (i == kMaxImports) return PeError::TooManyImports;
      const uint64_t descriptor = table + i * length;
      if (!image.Byte(descriptor))
        return i == 0 ? PeError::DirectoryOutsideFile : PeError::DescriptorTruncated;
      if (!image.Byte(descriptor + length - 1)) return PeError::DescriptorTruncated;
      const std::optional<uint32_t> name = image.U32(descriptor + nameField);
      if (!name) return PeError::DescriptorTruncated;
      if (*name == 0) return PeError::None;
      uint64_t rva = *name;
      if (!rvaBased(static_cast<uint32_t>(descriptor))) {
        if (rva < imageBase) return PeError::NameOutsideFile;
        rva -= imageBase;
      }
      std::string text;
      if (const PeError e = ReadName(image, rva, text); e != PeError::None) return e;
      AddOnce(names, std::move(text));
    }
  }

  static PeError ReadName(const MappedImage& image, uint64_t rva, std::string& name) {
    for (size_t i = 0; i <= kMaxNameLen; ++i) {
      const std::optional<uint8_t> c = image.Byte(rva + i);
      if (!c) return i == 0 ? PeError::NameOutsideFile : PeError::NameUnterminated;
      if (*c == 0) return i == 0 ? PeError::NameEmpty : PeError::None;
      name.push_back(static_cast<char>(*c));
    }
    return PeError::NameUnterminated;
  }

  static char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
  static void AddOnce(std::vector<std::string>& names, std::string name) {
    for (const std::string& known : names) {
      if (known.size() != name.size()) continue;
      bool same = true;
      for (size_t i = 0; same && i < name.size(); ++i) same = Folded(known[i]) == Folded(name[i]);
      if (same) return;
    }
    names.push_back(std::move(name));
  }

  FileBytes file_;
};

}  // namespace

const char* PeErrorText(PeError error) { return kErrorTexts[static_cast<size_t>(error)]; }

ImportedLibraries ReadImportedLibraries(std::span<const uint8_t> image) {
  return Reader(image).Read();
}

}  // namespace zorn::pe
