// zipx: extracts an archive into a folder with the extractor component, with the
// installer's options (folders kept, files overwritten, missing folders created), and
// prints the result, the number of entries acted on, the skipped entries and the messages.
//   zipx [-t] [-S] [-P PASSWORD] [-v] [-q] ARCHIVE FOLDER     -t test only, -q no listing,
//   -S as an installation run: every file staged beside its target, then all switched in
//      after the journal (stage/StagedRelease.h), which is left in FOLDER meanwhile
#include <cstdio>
#include <cstring>
#include <string>

#include "base/utf.h"
#include "stage/StagedRelease.h"
#include "stage/SwitchJournal.h"
#include "zip/ZipExtr.h"

using namespace zorn;
using namespace zorn::zip;

namespace {

int Usage() {
  std::fprintf(stderr, "usage: zipx [-t] [-S] [-P PASSWORD] [-v] [-q] ARCHIVE FOLDER\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool test = false, verbose = false, quiet = false, staged = false;
  const char* password = nullptr;
  const char* args[2] = {nullptr, nullptr};
  int n = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-t"))
      test = true;
    else if (!std::strcmp(argv[i], "-v"))
      verbose = true;
    else if (!std::strcmp(argv[i], "-S"))
      staged = true;
    else if (!std::strcmp(argv[i], "-q"))
      quiet = true;
    else if (!std::strcmp(argv[i], "-P") && i + 1 < argc)
      password = argv[++i];
    else if (argv[i][0] == '-' || n == 2)
      return Usage();
    else
      args[n++] = argv[i];
  }
  if (n != 2 && !(test && n == 1)) return Usage();

  TZipExtractor zx;
  zx.SetUnattended(true);
  zx.SetVerbose(verbose);
  zx.OnMessage = [&](TZipExtractor&, int code, const std::u16string& text) {
    if (code != 0 || verbose) {
      if (code)
        std::fprintf(stderr, "error %d: %s\n", code, Utf16ToUtf8(text).c_str());
      else
        std::fprintf(stderr, "  %s\n", Utf16ToUtf8(text).c_str());
    }
  };
  if (password) zx.SetPassword(Utf8ToUtf16(password));
  if (n == 2) zx.SetExtrBaseDir(Utf8ToUtf16(args[1]));
  TZXExtrOpts options{ExtrDirNames, ExtrOverWrite, ExtrForceDirs};
  if (test) options.Include(ExtrTest);
  zx.SetExtrOptions(options);
  zx.SetZipFileName(Utf8ToUtf16(args[0]));
  zx.SetStaging(staged);
  int result = zx.Extract();
  if (staged && result == 0) {
    stage::StagedRelease release(false);
    for (TZXStagedFile& file : zx.TakeStaged()) {
      release.Add({std::move(file.staged), std::move(file.dest), file.size, std::nullopt});
    }
    std::u16string journal = Utf8ToUtf16(args[1]);
    if (!journal.empty() && journal.back() != u'/' && journal.back() != u'\\') journal += u'/';
    const stage::SwitchResult switched = release.Switch(journal + stage::kJournalName);
    if (!switched.Complete()) {
      std::fprintf(stderr, "switch failed: %s\n", Utf16ToUtf8(switched.journalError).c_str());
      result = 1;
    }
  }

  if (!quiet) {
    for (const auto& name : zx.FSpecArgs) std::printf("  %s\n", Utf16ToUtf8(name).c_str());
  }
  for (const auto& [item, problem] : zx.Body().FProblemList) {
    std::printf("skipped: %s (id %d, kind %d): %s\n", Utf16ToUtf8(item).c_str(), problem.FErrCode,
                static_cast<int>(problem.FSkipCode), Utf16ToUtf8(problem.FErrMessage).c_str());
  }
  std::printf("result %d: %s; %d entries acted on, %zu skipped\n", result,
              Utf16ToUtf8(zx.ErrMessage()).c_str(), zx.SuccessCnt(), zx.Body().FProblemList.size());
  return result == 0 && zx.Body().FProblemList.empty() ? 0 : 1;
}
