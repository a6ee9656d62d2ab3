// A file of the release a run takes (the library, an archive), as one record made once for
// the run and handed from step to step: its name, where the run puts it, the digest list's
// word on it and the server's stamp, each learnt once, and what the run brought of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "install/InstallPrograms.h"
#include "release/ReleaseCheck.h"
#include "run/RunPlan.h"
#include "util/PartFile.h"

namespace zorn::run {

struct ReleaseFile {
  std::u16string name;        // on the file server, in a source folder and in the digest list
  std::u16string localPath;   // where the run puts it (the work folder, a layout's folder)
  std::u16string unpackInto;  // an archive's: the folder its entries are staged beside and
                              // unpacked into (the extractor's path form); empty otherwise

  // What the run learns of the file (RunFiles keeps these; a new connection forgets them):
  // the release check's word, once the check is read;
  std::optional<release::ListedFile> listed;
  // the server's size and time, once asked.
  std::optional<util::RemoteStamp> serverStamp;

  // This run's download of the file, which a retry keeps while it is still as it was brought.
  struct Download {
    util::RemoteStamp stamp;  // the server's, when it was fetched
    int64_t size = 0;
  };
  std::optional<Download> downloaded;
};

// The files of a program's release, each made once for its run. The system archive and its
// companion (counted on the bars with it) belong to the programs that install the shared
// modules; the work folder may hold them from any program's run all the same.
struct ProgramFiles {
  ReleaseFile library;  // the extractor's library
  ReleaseFile system;   // the shared modules' archive
  ReleaseFile odac;     // the database client's archive, on the bars only
  ReleaseFile archive;  // the program's own archive
  bool withSystem = false;

  // For an installation: the library into the program folder, the archives into the work
  // folder, each archive unpacked into its folder.
  static ProgramFiles ForInstall(const install::InstallProgram& program, const RunPlan& plan);
  // For a layout: every file into the folder, nothing unpacked.
  static ProgramFiles ForLayout(const install::InstallProgram& program,
                                const std::u16string& folder);

  // Every record, for the run that keeps them.
  std::vector<ReleaseFile*> All();
  // The files the run fetches, in order: the library, the system archive when the program
  // installs it, the program's archive.
  std::vector<ReleaseFile*> Fetched();
};

}  // namespace zorn::run
