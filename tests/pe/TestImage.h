// Small PE images made in code for the import reader's tests: one section holding an import
// table and a delay-load table with the names asked for, and the file offsets of the fields
// a damaged image changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorn::pe::test {

struct ImageSpec {
  bool plus = false;                  // PE32+ instead of PE32
  std::vector<std::string> imported;  // the import table's library names
  std::vector<std::string> delayed;   // the delay-load table's
  bool delayByAddress = false;        // delay-load names as virtual addresses (old linkers)
};

// Where the fields of a made image lie in its file.
struct ImageLayout {
  size_t peOffsetField = 0x3C;  // e_lfanew
  size_t sectionCount = 0;
  size_t optionalSize = 0;
  size_t magic = 0;
  size_t importDirectory = 0;  // the import table's RVA field
  size_t delayDirectory = 0;
  size_t sectionRawPointer = 0;
  size_t sectionRawSize = 0;
  size_t sectionVirtualSize = 0;
  size_t sectionFile = 0;  // where the section's data begins (its first import descriptor)
  size_t firstImportName = 0;  // the first import descriptor's name RVA field
  size_t firstName = 0;        // the first name's bytes
  uint32_t sectionAddress = 0;
  uint32_t sectionSize = 0;    // the section's size, in the file and in memory
};

std::vector<uint8_t> MakeImage(const ImageSpec& spec, ImageLayout* layout = nullptr);

void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

}  // namespace zorn::pe::test
