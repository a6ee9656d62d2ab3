// libFuzzer target: arbitrary bytes loaded as an archive from memory, then listed (names,
// comments, NTFS times, lookups, selection by pattern) and extracted in test mode (every
// entry decoded: deflated ones of known sizes in one call by libdeflate, falling back to zlib
// when it refuses them, the others streamed by zlib; decrypted with a password, CRC-checked;
// nothing written). The same bytes
// are read as an archive's map: one the reader takes is written back to exactly those bytes;
// and as a map file in either form (the compact one inflated first).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "update/ArchiveMap.h"
#include "zip/ZipExtr.h"

using namespace zorn::zip;

namespace {

void ReadAsMap(const uint8_t* data, size_t size) {
  namespace update = zorn::update;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const update::ArchiveMapResult read = update::ParseArchiveMap(text);
  if (read.map && update::FormatArchiveMap(*read.map) != text) std::abort();
  if (!read.map && read.error.empty()) std::abort();
  // Either form of the file: a map taken is the map its own file gives back.
  const update::ArchiveMapResult file = update::ReadArchiveMap(text);
  if (file.map && update::ReadArchiveMap(update::EncodeArchiveMap(*file.map)).map != file.map)
    std::abort();
  if (!file.map && file.error.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadAsMap(data, size);
  TZXMemoryStream stream(std::vector<uint8_t>(data, data + size));
  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.SetUseDirOnlyEntries(size % 2 == 0);
  zx.SetExtStream(&stream);
  for (int i = 0; i < zx.Count(); ++i) {
    TZXExtEntry e = zx.DirEntry(i);
    TZXEntryReader* entry = e.Entry();
    (void)e.FileName();
    (void)e.FileComment();
    TNTFS_Times times;
    (void)entry->FetchNTFSTimes(times);
    (void)entry->GetExtraData(Zip64_data_tag);
    (void)zx.Body().Current().FindName(e.FileName(), entry);
  }
  if (zx.Body().HasCurrent()) {
    TZXZipReader& dir = zx.Body().Current();
    (void)dir.Select(u"*.txt|?", ZzsSet);
    (void)dir.SelectFiles({u"*", u"a*b"}, {u"x|y"});
  }
  zx.SetEncoding(ZeoOEM);
  for (int i = 0; i < zx.Count(); ++i) (void)zx.DirEntry(i).FileName();

  zx.SetExtrOptions({ExtrDirNames, ExtrTest});
  zx.SetPassword(u"secret");
  (void)zx.Extract();
  return 0;
}
