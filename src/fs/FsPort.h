// The file-system port for whole tasks: making a folder path without following links that
// nobody trusted made, replacing a file in one step (also one a running program holds), a
// file's size, and tidying what replacements left beside their files. Paths are Windows
// paths in both builds; the POSIX side presents "/" as drive Z: (as Wine does) and takes
// native paths ("/a/b") as they are. Implemented in FsPortWin.cpp and FsPortPosix.cpp; the
// replacement and the tidying themselves in FsReplace.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/FsFile.h"

namespace zorn::fs {

// Names that begin with this belong to the installer: new files written beside their
// targets (OwnName) and old files renamed aside ("<prefix><id>~<name>"). A task that writes
// into a folder tidies them first (Tidy).
inline constexpr std::u16string_view kOwnPrefix = u".zx~";
// The end of a new file's name ("<prefix><id>.tmp").
inline constexpr std::u16string_view kOwnSuffix = u".tmp";

// The outcome of a task on a file or folder.
struct Status {
  enum class Kind {
    Done,
    Failed,   // a system call failed: error holds its code
    Missing,  // a folder that had to exist does not
    Link,     // a folder link that is not followed
    Unprotected,  // a folder that others may change where only administrators may
  };
  Kind kind = Kind::Done;
  uint32_t error = 0;  // the system's code (GetLastError, errno) when Failed
  std::u16string path;  // the file or folder concerned

  explicit operator bool() const { return kind == Kind::Done; }
  // What failed in a folder task, for a person: "Cannot create the folder X (reason)",
  // "Folder link not followed: X", "The folder does not exist: X", "Others may change the
  // folder X".
  std::u16string Text() const;
};

// The system's text for an error code, without a trailing line break.
std::u16string SystemMessage(uint32_t error);

// Who may have made the folder links a task follows. An elevated process follows a link only
// when Administrators or SYSTEM own it: anybody else's link could steer its writes into the
// system's folders. A process that is not elevated follows the links its user may make.
// Elevated also says whether the system lets the process replace a file at the restart.
struct LinkTrust {
  bool elevated = false;
  // Whether an administrator made a link, for a test; empty: the system tells (the owner of
  // the link is Administrators or SYSTEM; root on POSIX).
  std::function<bool(const std::u16string& link)> madeByAdmin;

  // This process: elevated when it runs with an administrator's full rights (Windows) or as
  // root (POSIX).
  static LinkTrust OfThisProcess();
};

// The folders of one task, opened one by one from the root and held while the task works in
// them, so that none is swapped for a link meanwhile (Windows: a held folder cannot be
// renamed or removed). Below `base` no folder may be a link; `base` and the folders above it
// may be, when the trust follows them (the operator chose them). An empty base: none is below.
class FolderWalk {
 public:
  FolderWalk(std::u16string base, LinkTrust trust);
  FolderWalk(const FolderWalk&) = delete;
  FolderWalk& operator=(const FolderWalk&) = delete;
  ~FolderWalk() { Leave(); }

  // Opens every folder of the path from the root, keeping those already held; with make the
  // missing ones are created ("already exists" is success) and `made` gets each one created,
  // outermost first. Missing without make: Kind::Missing for the first folder missing.
  Status Enter(std::u16string_view folder, bool make,
               const std::function<void(const std::u16string& made)>& made = {});
  // Lets go of every folder held.
  void Leave();

 private:
  struct Held {
    std::u16string name;  // as compared: one component
    intptr_t handle;
  };
  // Opens the components after those held (platform side); below: the index of the first
  // component below the base.
  Status Walk(const std::u16string& root, const std::vector<std::u16string>& parts, size_t below,
              bool make, const std::function<void(const std::u16string&)>& made);
  // Whether a link met at a folder may be followed; systemSays: the owner's answer.
  bool Follows(const std::u16string& link, bool below, const std::function<bool()>& systemSays)
      const;
  static void Close(intptr_t handle);

  std::u16string base_;
  LinkTrust trust_;
  std::u16string root_;
  std::vector<Held> chain_;
};

// Who may change what a folder holds, as the system keeps it.
struct FolderSecurity {
  bool ownedByAdmins = false;   // Administrators or SYSTEM own it (POSIX: root)
  bool othersMayChange = true;  // anyone else may create, write, delete or change rights in it
  bool AdminsOnly() const { return ownedByAdmins && !othersMayChange; }
};
// A folder's security, or nullopt when it cannot be read (a missing folder).
using SecurityAnswer = std::function<std::optional<FolderSecurity>(const std::u16string& folder)>;
std::optional<FolderSecurity> SecurityOf(std::u16string_view folder);

// Makes `folder` and its missing parents below `base` (the system's own, which exists: the
// machine's program-data folder) so that only administrators may change them: a folder made
// here gets a protected access list (Administrators and SYSTEM in full, nothing inherited,
// nobody else); one that is there but not AdminsOnly (another owner made it, or its list
// lets others write) is renamed aside ("<name>.untrusted-<id>") and made anew. `security`
// answers for a test (empty: the system's).
Status MakeAdminOnlyFolder(std::u16string_view base, std::u16string_view folder,
                           const SecurityAnswer& security = {});

// Creates a folder and every missing parent; existing folders are fine. Links on the way are
// followed as LinkTrust::OfThisProcess() allows.
Status MakeFolderPath(std::u16string_view folder);

// MakeFolderPath for callers that raise: throws zorn::Error with the status's Text().
void MakeFolders(std::u16string_view folder);

// The size of a file; nullopt when there is none (or it is a folder).
std::optional<int64_t> FileSize(std::u16string_view path);

// Whether anything (a file or a folder) has the name.
bool Exists(std::u16string_view path);

// Whether the name itself is a link (a junction, symbolic link or mount point; POSIX: a
// symbolic link), whatever it points to.
bool IsLink(std::u16string_view path);

// Whether a file cannot be replaced now because a program uses it: open without sharing its
// deletion, or mapped as the image of a running program (a file marked read-only is not in
// use). Never on POSIX, where files have no sharing modes.
bool InUse(std::u16string_view path);

// A name as the file system compares names, for keys of names that must not collide: in
// the system's upper case on Windows (the comparison NTFS makes, beyond ASCII), as it is on
// POSIX.
std::u16string FoldedName(std::u16string_view name);

// A file held open for reading from a check until the end of what relies on it: others may
// read it, but nobody may write, rename or delete it meanwhile (Windows; POSIX has no such
// sharing, and the hold only keeps the file open).
class HeldFile {
 public:
  // Throws zorn::Error when the file cannot be opened so.
  explicit HeldFile(std::u16string_view path);
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  // The next bytes through the held handle; 0 at the end. Throws zorn::Error.
  size_t Read(void* buffer, size_t size);

 private:
  std::u16string path_;
  File file_;
};

// Deletes a file now; a missing file is no error.
Status RemoveFile(std::u16string_view path);

// Deletes a file, also one a running program holds: that one is renamed aside (the name is
// free at once) and removed when its holder lets go, or at the next restart (`atRestart` set;
// refused to processes that are not elevated, which then fail). A missing file is no error.
Status RemoveFileInUse(std::u16string_view path, bool& atRestart);

// A fresh name for a new file beside target (in its folder): kOwnPrefix, this process's id,
// a number and kOwnSuffix. The file written under it is what ReplaceInOneStep moves.
std::u16string OwnName(std::u16string_view target);

// A small file's bytes written whole into a new file under a name of its own beside target
// (OwnName) and flushed; `written` gets that name, for the caller to move over target. On a
// failure nothing is left, and the status names the system's error and the new file.
Status WriteNewBeside(std::u16string_view target, std::string_view bytes,
                      std::u16string& written);

// Where a replaced file ends up.
enum class Placement {
  InPlace,    // the new file has the name; the old one is gone (or goes when let go of)
  OldAside,   // the new file has the name; the old one, still in use, waits under an aside
              // name for the restart or a later run (Tidy) to remove it
  AtRestart,  // the new file waits under its own name and takes the name at the restart
};

struct Replacement {
  Status status;
  Placement placement = Placement::InPlace;
  // When a file in use could not be replaced: the programs that hold it ("name (pid)",
  // joined by ", "), where the system can tell; else empty.
  std::u16string holders;

  explicit operator bool() const { return static_cast<bool>(status); }
  bool RestartNeeded() const { return status && placement != Placement::InPlace; }
  // Why it failed: the system's reason, and the holders when known ("...; in use by X (12)").
  std::u16string Reason() const;
  // "Cannot replace the file X (reason)".
  std::u16string Text() const;
};

// Moves the file `written` (beside target, flushed) over target in one step. A target that a
// program holds is renamed aside and the new file takes its name; when it cannot be renamed
// either, with `restartAllowed` the replacement is recorded for the next restart (refused to
// processes that are not elevated). Only when none of these is possible does it fail; the
// target is then as it was and `written` stays for the caller to remove.
Replacement ReplaceInOneStep(std::u16string_view written, std::u16string_view target,
                        bool restartAllowed);

// Whether a name (without folder) is one OwnName makes: a new file waiting to take its place.
bool IsOwnNewFile(std::u16string_view name);

// Whether ReplaceInOneStep would replace a file now, itself or by setting it aside (no program
// holds it without sharing its deletion; a running program's image can be set aside), or at
// the restart when restartAllowed. Failed, with the reason and the holders, when it would
// not; a missing file can be made.
Replacement ReplaceableNow(std::u16string_view path, bool restartAllowed);

// Makes the names moved into a folder last on the disk (nothing to do where a move writes
// through, as on Windows).
void FlushFolder(std::u16string_view folder);

// Tidies what replacements left in a folder, and only the names they make (OwnName and the
// aside names; a user's file that merely begins with kOwnPrefix stays): an aside copy whose
// real name is missing (a stop
// between the two renames) takes its name back; the other aside copies (their real file is
// whole: only whole files take a name) and the new files that never took their place are
// removed, except those still in use and those kept from tidying (KeepFromTidying).
void Tidy(std::u16string_view folder);
// Keeps a new file of this process (an OwnName) from Tidy while it is work in progress: a
// run's staged file until its switch, which other unpacks of the run tidy around; keep false
// lets it go again.
void KeepFromTidying(std::u16string_view path, bool keep);
// The same for the aside copies of one file only.
void TidyAsideOf(std::u16string_view target);

}  // namespace zorn::fs
