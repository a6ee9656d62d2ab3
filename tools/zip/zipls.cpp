// zipls: lists an archive with the extractor component: every entry's name, encoding,
// sizes, method, CRC, flags and local header offset, then the recorded errors.
//   zipls [-d] [-v] [-q] ARCHIVE     -d folder entries too, -v diagnostic lines, -q count only
#include <cstdio>
#include <cstring>
#include <string>

#include "base/utf.h"
#include "zip/ZipExtr.h"

using namespace zorn;
using namespace zorn::zip;

namespace {

// The enum value itself is the index into kNames, so the table must keep the enumerators' order
// and e must lie in 0 to 4: a value of 3 gives "utf8".
const char* EncodingName(TZXEncodingOpts e) {
  static const char* const kNames[] = {"auto", "none", "oem", "utf8", "upath"};
  return kNames[static_cast<int>(e)];
}

// Gives main its exit status for a bad command line, 2, kept apart from the 1 that reports a
// failed archive.
int Usage() {
  std::fprintf(stderr, "usage: zipls [-d] [-v] [-q] ARCHIVE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool dirs = false, verbose = false, quiet = false;
  const char* archive = nullptr;
  for (int i = 1; i < argc; ++i) {
    // Options may stand before or after the archive name; an unknown dash argument, a lone "-" or
    // a second name ends in the usage text.
    if (!std::strcmp(argv[i], "-d"))
      dirs = true;
    else if (!std::strcmp(argv[i], "-v"))
      verbose = true;
    else if (!std::strcmp(argv[i], "-q"))
      quiet = true;
    else if (argv[i][0] == '-' || archive)
      return Usage();
    else
      archive = argv[i];
  }
  if (!archive) return Usage();

  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.SetVerbose(verbose);
  // Set before the archive is named, so that messages raised from then on reach stderr and stay
  // out of the listing on stdout.
  zx.OnMessage = [](TZipExtractor&, int code, const std::u16string& text) {
    if (code != 0) {
      std::fprintf(stderr, "error %d: %s\n", code, Utf16ToUtf8(text).c_str());
    } else {
      std::fprintf(stderr, "  %s\n", Utf16ToUtf8(text).c_str());
    }
  };
  if (dirs) zx.SetUseDirOnlyEntries(true);
  zx.SetZipFileName(Utf8ToUtf16(archive));

  if (!quiet) {
    // These column widths repeat those of the row format below; change both together.
    std::printf("%6s %6s %12s %12s %8s %6s %12s %-5s %s\n", "index", "method", "compressed", "size",
                "crc", "flags", "offset", "enc", "name");
    for (int i = 0; i < zx.Count(); ++i) {
      const TZXExtEntry e = zx.DirEntry(i);
      std::printf("%6d %6u %12llu %12llu %08x %6x %12llu %-5s %s\n", i, e.CompressionMethod(),
                  static_cast<unsigned long long>(e.CompressedSize()),
                  static_cast<unsigned long long>(e.UncompressedSize()), e.CRC32(), e.Flag(),
                  static_cast<unsigned long long>(e.RelOffLocalHdr()), EncodingName(e.Encoded()),
                  Utf16ToUtf8(e.FileName()).c_str());
    }
  }
  std::printf("%d entries; result %d: %s\n", zx.Count(), zx.ErrCode(),
              Utf16ToUtf8(zx.ErrMessage()).c_str());
  const int code = zx.ErrCode();
  // These two codes still exit with 0, though the summary line above shows them; any other nonzero
  // code exits with 1.
  return (code == 0 || code == ZS_EOCComment || code == ZS_ZipStructure) ? 0 : 1;
}
