// zipmap: writes the map of each archive given (ARCHIVE.map beside it; src/update/ArchiveMap.h
// has the format), made with the extractor's reader, for the update that fetches only the
// changed entries. An archive that cannot be mapped (ZIP64, an encrypted entry, a method
// other than stored and deflated, a damaged archive) keeps no map: the installer then
// downloads it whole.
//   zipmap ARCHIVE...       prints one line per archive; exit 1 when one was not mapped
#include <cstdio>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/utf.h"
#include "fs/FsPort.h"
#include "update/ArchiveMapMaker.h"
#include "util/LocalFile.h"

using namespace zorn;

namespace {

void WriteMap(const std::u16string& archive) {
  namespace lf = localfile;
  std::vector<uint8_t> bytes;
  lf::ReadFile(archive, -1, [&](const char* data, size_t size) {
    bytes.insert(bytes.end(), data, data + size);
  });
  const update::ArchiveMap map = update::MakeArchiveMap(std::move(bytes));
  const std::string text = update::EncodeArchiveMap(map);
  const std::u16string path = archive + update::kMapSuffix;
  lf::FileWriter out(path + u".new");
  out.Write(text.data(), text.size());
  out.Close();
  if (const fs::Replacement placed = fs::ReplaceInOneStep(path + u".new", path, false); !placed)
    throw Error(placed.Text());
  std::printf("%s: %zu entries, directory %lld-%lld, %zu bytes\n", Utf16ToUtf8(path).c_str(),
              map.entries.size(), static_cast<long long>(map.directory.start),
              static_cast<long long>(map.directory.end), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zipmap ARCHIVE...\n");
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::u16string archive = U16(argv[i]);
    try {
      WriteMap(archive);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zipmap: %s: no map: %s\n", argv[i], e.what());
      try {
        localfile::RemoveFile(archive + update::kMapSuffix);
      } catch (const std::exception&) {
      }
      status = 1;
    }
  }
  return status;
}
