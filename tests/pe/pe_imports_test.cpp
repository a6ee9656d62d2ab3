// The import reader: images made in code (PE32 and PE32+, import and delay-load tables), a
// table of damaged images that each give their error, every truncation and every byte flip
// of the headers and tables read without a read outside the bytes, and real images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "pe/PeImports.h"
#include "pe/PeRecords.h"
#include "pe/TestImage.h"

namespace {

using namespace zorn::pe;
using namespace zorn::pe::test;
using Names = std::vector<std::string>;

ImportedLibraries Read(const std::vector<uint8_t>& bytes) { return ReadImportedLibraries(bytes); }

std::vector<uint8_t> FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

TEST(PeImports, NamesTheImportedAndTheDelayLoadedLibrariesOfBothKinds) {
  const struct {
    const char* what;
    ImageSpec spec;
    Names names;
  } cases[] = {
      {"PE32", {false, {"KERNEL32.dll", "DemoRuntime.dll"}, {"bcrypt.dll"}},
       {"KERNEL32.dll", "DemoRuntime.dll", "bcrypt.dll"}},
      {"PE32+", {true, {"KERNEL32.dll", "DemoRuntime.dll"}, {"bcrypt.dll"}},
       {"KERNEL32.dll", "DemoRuntime.dll", "bcrypt.dll"}},
      {"delay-load names as addresses", {false, {"msvcrt.dll"}, {"Old.dll"}, true},
       {"msvcrt.dll", "Old.dll"}},
      {"delay-load only", {true, {}, {"winhttp.dll"}}, {"winhttp.dll"}},
      {"each name once, letter case aside", {false, {"a.dll", "B.DLL"}, {"A.DLL", "b.dll"}},
       {"a.dll", "B.DLL"}},
      {"no imports", {true, {}, {}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ImportedLibraries read = Read(MakeImage(c.spec));
    EXPECT_TRUE(read.ok()) << PeErrorText(read.error);
    EXPECT_EQ(read.names, c.names);
  }
}

// Each damage to a good image gives its own error and no names.
TEST(PeImports, ADamagedImageGivesItsError) {
  const ImageSpec spec{false, {"KERNEL32.dll", "DemoRuntime.dll"}, {"bcrypt.dll"}};
  ImageLayout at;
  const std::vector<uint8_t> good = MakeImage(spec, &at);
  const struct {
    const char* what;
    size_t field;
    uint32_t value;
    PeError error;
  } cases[] = {
      {"MZ changed", 0, 0x5A4E, PeError::NoDosHeader},
      {"PE offset past the end", at.peOffsetField, 0x7FFFFFF0, PeError::NoPeSignature},
      {"PE offset at the very top", at.peOffsetField, 0xFFFFFFFF, PeError::NoPeSignature},
      {"PE offset 4 bytes before the end", at.peOffsetField,
       static_cast<uint32_t>(good.size() - 4), PeError::NoPeSignature},
      {"optional header unknown", at.magic, 0x10C, PeError::UnknownOptionalHeader},
      {"optional header shorter than its directories", at.optionalSize, 16,
       PeError::OptionalHeaderTruncated},
      {"optional header past the end", at.optionalSize, 0xFFFF, PeError::OptionalHeaderTruncated},
      {"sections past the end", at.sectionCount, 0xFFFF, PeError::SectionTableTruncated},
      {"import table outside every section", at.importDirectory, 0x7FFFFFF0,
       PeError::DirectoryOutsideFile},
      {"import table at the top of the address space", at.importDirectory, 0xFFFFFFFF,
       PeError::DirectoryOutsideFile},
      {"delay-load table outside", at.delayDirectory, 0x00900000, PeError::DirectoryOutsideFile},
      {"section data past the end of the file", at.sectionRawPointer, 0xFFFFFF00,
       PeError::DirectoryOutsideFile},
      {"import table running off its section", at.importDirectory,
       at.sectionAddress + at.sectionSize - 8, PeError::DescriptorTruncated},
      {"name outside", at.firstImportName, 0x00900000, PeError::NameOutsideFile},
      {"name empty", at.firstImportName, at.sectionAddress + 0x180, PeError::NameEmpty},
      {"name in the last byte of the file", at.firstImportName,
       at.sectionAddress + at.sectionSize - 1, PeError::NameUnterminated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    if (c.field == 0) {
      bytes[0] = static_cast<uint8_t>(c.value);
      bytes[1] = static_cast<uint8_t>(c.value >> 8);
    } else if (c.field == at.magic || c.field == at.optionalSize || c.field == at.sectionCount) {
      bytes[c.field] = static_cast<uint8_t>(c.value);
      bytes[c.field + 1] = static_cast<uint8_t>(c.value >> 8);
    } else {
      Put32(bytes, c.field, c.value);
    }
    if (c.error == PeError::NameUnterminated) bytes.back() = 'x';
    const ImportedLibraries read = Read(bytes);
    EXPECT_EQ(read.error, c.error) << PeErrorText(read.error);
    EXPECT_TRUE(read.names.empty());
  }
}

TEST(PeImports, AnEndlessTableIsRefused) {
  // Descriptors past the limit, all naming the same library, at the end of the section.
  ImageLayout at;
  std::vector<uint8_t> bytes = MakeImage({false, {"a.dll"}, {}}, &at);
  const uint32_t nameRva = at.sectionAddress + static_cast<uint32_t>(at.firstName - at.sectionFile);
  const size_t table = bytes.size();
  bytes.resize(table + (kMaxImports + 1) * kImportDescriptorLen, 0);
  for (size_t d = table; d < bytes.size(); d += kImportDescriptorLen)
    Put32(bytes, d + kImportName, nameRva);
  const auto sectionSize = static_cast<uint32_t>(bytes.size() - at.sectionFile);
  Put32(bytes, at.sectionVirtualSize, sectionSize);
  Put32(bytes, at.sectionRawSize, sectionSize);
  Put32(bytes, at.importDirectory,
        at.sectionAddress + static_cast<uint32_t>(table - at.sectionFile));
  EXPECT_EQ(Read(bytes).error, PeError::TooManyImports);

  // Fewer in the file, the rest of the section zero-filled memory: the table ends there.
  bytes.resize(bytes.size() - 2 * kImportDescriptorLen);
  Put32(bytes, at.sectionRawSize, static_cast<uint32_t>(bytes.size() - at.sectionFile));
  const ImportedLibraries read = Read(bytes);
  EXPECT_TRUE(read.ok()) << PeErrorText(read.error);
  EXPECT_EQ(read.names, Names{"a.dll"});
}

// Every length of a good image short of the whole, and every single byte of its headers and
// tables changed to each of a few values, reads without a fault: names, or an error.
TEST(PeImports, EveryTruncationAndByteFlipReadsSafely) {
  for (bool plus : {false, true}) {
    SCOPED_TRACE(plus ? "PE32+" : "PE32");
    ImageLayout at;
    const std::vector<uint8_t> good = MakeImage({plus, {"KERNEL32.dll"}, {"bcrypt.dll"}}, &at);
    for (size_t length = 0; length < good.size(); ++length) {
      const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(length));
      const ImportedLibraries read = Read(cut);
      EXPECT_TRUE(read.ok() || read.names.empty());
    }
    const size_t tablesEnd = at.firstName + 32;
    for (size_t i = 0; i < tablesEnd; ++i) {
      for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        std::vector<uint8_t> bytes = good;
        bytes[i] = value;
        const ImportedLibraries read = Read(bytes);
        EXPECT_TRUE(read.ok() || read.names.empty());
      }
    }
    EXPECT_EQ(Read({good.begin(), good.begin() + 63}).error, PeError::NoDosHeader);
    EXPECT_EQ(Read({good.begin(), good.begin() + 66}).error, PeError::NoPeSignature);
    EXPECT_EQ(Read({good.begin(), good.begin() + 80}).error, PeError::FileHeaderTruncated);
    EXPECT_EQ(Read({good.begin(), good.begin() + 100}).error, PeError::OptionalHeaderTruncated);
    EXPECT_EQ(Read({}).error, PeError::NoDosHeader);
  }
}

// The toolchain's runtime libraries, as its objdump lists their imports.
TEST(PeImports, RealImagesOfBothKinds) {
  const struct {
    const char* file;
    Names names;
  } cases[] = {
      {ZORN_TOOLCHAIN_PE32,
       {"libgcc_s_dw2-1.dll", "KERNEL32.dll", "msvcrt.dll", "libwinpthread-1.dll"}},
      {ZORN_TOOLCHAIN_PE32_PLUS,
       {"libgcc_s_seh-1.dll", "KERNEL32.dll", "msvcrt.dll", "libwinpthread-1.dll"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ImportedLibraries read = Read(FileBytes(c.file));
    EXPECT_TRUE(read.ok()) << PeErrorText(read.error);
    EXPECT_EQ(read.names, c.names);
  }
}

#ifdef ZORN_DEMO_CONTROL_RUNTIME
// The build's own: the demo control imports the demo runtime; the installer imports the
// KnownDLLs and names none of the libraries it delay-loads (MinGW's delay-load libraries keep
// their descriptors to the helper, without the image's delay-load directory).
TEST(PeImports, TheBuildsOwnImages) {
  auto has = [](const Names& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  const ImportedLibraries control = Read(FileBytes(ZORN_DEMO_CONTROL_RUNTIME));
  ASSERT_TRUE(control.ok()) << PeErrorText(control.error);
  EXPECT_TRUE(has(control.names, "ZornRuntime.dll"));
  const ImportedLibraries installer = Read(FileBytes(ZORN_INSTALLER));
  ASSERT_TRUE(installer.ok()) << PeErrorText(installer.error);
  EXPECT_TRUE(has(installer.names, "KERNEL32.dll"));
  EXPECT_TRUE(has(installer.names, "USER32.dll"));
  EXPECT_FALSE(has(installer.names, "bcrypt.dll"));
  EXPECT_FALSE(has(installer.names, "winhttp.dll"));
}
#endif

}  // namespace
