// Tree snapshots and extraction helpers.
#include "ExtractTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace zorn::zip::test {

namespace fs = std::filesystem;

// Reads folder trees back from disk and drives the extractor for the tests. Snapshot turns a tree
// into a map keyed by relative path with forward slashes, and ExpectSameTree compares two such
// maps entry by entry. Both ExtractTo forms run the same sequence on the component, after which
// Skipped reads the problem list it left.
std::map<std::u16string, FileState> Snapshot(const fs::path& root) {
  std::map<std::u16string, FileState> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    FileState s;
    s.folder = e.is_directory();
    if (!s.folder) {
      s.bytes = ReadText(e.path());
      s.mtime = std::chrono::duration_cast<std::chrono::seconds>(
                    fs::last_write_time(e.path()).time_since_epoch())
                    .count();
      // Read-only means that the owner's write bit is missing. Folders keep the default false, so
      // their permissions are not compared.
      s.readOnly = (fs::status(e.path()).permissions() & fs::perms::owner_write) == fs::perms::none;
    }
    files[fs::relative(e.path(), root).generic_u16string()] = s;
  }
  return files;
}

void ExpectSameTree(const fs::path& ours, const fs::path& reference) {
  const auto a = Snapshot(ours);
  const auto b = Snapshot(reference);
  std::vector<std::u16string> namesA, namesB;
  for (const auto& [name, s] : a) namesA.push_back(name);
  for (const auto& [name, s] : b) namesB.push_back(name);
  // Both lists come out of sorted maps, so equal trees give equal vectors. Stopping here on a
  // mismatch keeps b.at(name) below from throwing.
  ASSERT_EQ(namesA, namesB);
  for (const auto& [name, s] : a) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    const FileState& r = b.at(name);
    EXPECT_EQ(s.folder, r.folder);
    EXPECT_EQ(s.bytes, r.bytes);
    EXPECT_EQ(s.readOnly, r.readOnly);
    if (!s.folder) {
      EXPECT_LE(std::abs(s.mtime - r.mtime), 2);
    }
  }
}

int ExtractTo(TZipExtractor& zx, const std::u16string& archive, const std::u16string& folder,
              TZXExtrOpts options) {
  zx.SetExtrBaseDir(folder);
  zx.SetExtrOptions(options);
  zx.SetZipFileName(archive);
  return zx.Extract();
}

int ExtractTo(TZipExtractor& zx, const std::u16string& archive, const std::u16string& folder,
              const DecodeWay& way, TZXExtrOpts options) {
  // Set on the component itself and not restored here, so a later extraction with the same zx
  // starts from this limit.
  zx.Body().FWholeInflateLimit = way.wholeInflateLimit;
  return ExtractTo(zx, archive, folder, options);
}

std::vector<std::u16string> Skipped(TZipExtractor& zx) {
  std::vector<std::u16string> names;
  for (const auto& p : zx.Body().FProblemList) names.push_back(p.first);
  return names;
}

std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace zorn::zip::test
