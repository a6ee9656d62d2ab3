// The files the loader would take for a control from the program's folders: the control and,
// through the import and delay-load tables, every library it needs that lies in the control's
// own folder or the modules folder (and, in turn, those libraries' own). Each must be a file
// this run wrote, unchanged since (size and SHA-256), and each stays open, shared for reading
// only, while the holder lives: nobody can change, replace or remove it meanwhile. Names found
// in neither folder are the system's: the loader takes them from the system folder.
#pragma once

#include <string>
#include <vector>

#include "base/Error.h"
#include "run/UnpackedFiles.h"
#include "sys/win.h"

namespace zorn::run {

// A file the control would load that the run did not bring, or that changed since; the
// message names it (and the control).
class ForeignLibrary : public Error {
 public:
  ForeignLibrary(std::u16string path, const std::u16string& message)
      : Error(message), path_(std::move(path)) {}
  const std::u16string& Path() const { return path_; }

 private:
  std::u16string path_;
};

class ControlLibraries {
 public:
  // Checks and holds the control's files. Throws ForeignLibrary for the first file that is
  // not the run's own, zorn::Error for one that cannot be read or whose tables are damaged.
  ControlLibraries(const std::u16string& control, const std::u16string& modulesDir,
                   const UnpackedFiles& brought);
  // The files held, each after the libraries it imports from the folders: the control last.
  const std::vector<std::u16string>& LoadOrder() const { return order_; }

 private:
  void Visit(const std::u16string& path);
  std::u16string Find(const std::u16string& name) const;

  const UnpackedFiles& brought_;
  std::u16string controlDir_;
  std::u16string modulesDir_;
  UnpackedFiles visited_;  // paths only: the files taken in hand so far
  std::vector<std::u16string> order_;
  std::vector<zorn::sys::unique_file> held_;
};

}  // namespace zorn::run
