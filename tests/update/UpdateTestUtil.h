// What the update tests share: the archives of make_update_fixtures.py, their maps, an
// unpack as the run does it, and the files of a folder.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../support/TempFolder.h"
#include "update/ArchiveMapMaker.h"
#include "util/Unpack.h"

namespace zorn::update::test {

namespace fs = std::filesystem;

inline fs::path UpdateFixture(const std::string& name) {
  return fs::path(ZORN_UPDATE_FIXTURE_DIR) / name;
}

inline std::vector<uint8_t> FileBytes(const fs::path& file) {
  const std::string bytes = zorn::test::ReadBytes(file);
  return {bytes.begin(), bytes.end()};
}

inline ArchiveMap MapOf(const fs::path& archive) { return MakeArchiveMap(FileBytes(archive)); }

// UnpackArchive with an extractor of its own, as the run unpacks an archive.
inline bool UnpackInto(const fs::path& archive, const fs::path& folder) {
  std::unique_ptr<zip::TZipExtractor> none;
  return UnpackArchive(archive.u16string(), folder.u16string(), u"", none);
}

// Every file below the folder (relative path, '/'-separated, UTF-8) with its bytes, and
// every folder with a trailing '/'.
inline std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::u8string relative = fs::relative(e.path(), folder).generic_u8string();
    const std::string name(relative.begin(), relative.end());
    if (e.is_directory())
      files[name + "/"] = "";
    else
      files[name] = zorn::test::ReadBytes(e.path());
  }
  return files;
}

}  // namespace zorn::update::test
