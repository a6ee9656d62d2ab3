// Helpers of the extraction tests: a snapshot of a folder tree (bytes, times, read-only
// flags) to compare with what Info-ZIP unzip made, and an extraction into a folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "ZipTestUtil.h"

namespace zorn::zip::test {

struct FileState {
  bool folder = false;
  std::string bytes;
  int64_t mtime = 0;  // seconds
  bool readOnly = false;
};

std::map<std::u16string, FileState> Snapshot(const std::filesystem::path& root);
// Same names, folders, bytes and read-only flags; file times within the two seconds of an
// MS-DOS time.
void ExpectSameTree(const std::filesystem::path& ours, const std::filesystem::path& reference);

inline const TZXExtrOpts kInstallerOptions{ExtrDirNames, ExtrOverWrite, ExtrForceDirs};

// The two ways deflated entries are decoded, as bounds of inflating in one call: the default
// one (every deflated entry of the test archives whose sizes are known inflates in one call)
// and none (every one streamed).
struct DecodeWay {
  const char* name;
  uint64_t wholeInflateLimit;
};
inline constexpr DecodeWay kBothWays[] = {{"in one call", kWholeInflateLimit}, {"streamed", 0}};

// Extracts an archive into a folder; the component records its boxes through rec.
int ExtractTo(TZipExtractor& zx, const std::u16string& archive, const std::u16string& folder,
              TZXExtrOpts options = kInstallerOptions);
// The same, decoding deflated entries the given way.
int ExtractTo(TZipExtractor& zx, const std::u16string& archive, const std::u16string& folder,
              const DecodeWay& way, TZXExtrOpts options = kInstallerOptions);

// The names skipped by the last operation.
std::vector<std::u16string> Skipped(TZipExtractor& zx);

std::string ReadText(const std::filesystem::path& p);

}  // namespace zorn::zip::test
