// The extractor's one door to the operating system: file streams, file-system tasks, time
// and code-page conversion, message and password boxes. Paths are Windows paths in both
// builds; the POSIX implementation presents "/" as drive Z: (as Wine does), so every path
// rule of the extractor stays the same. Implemented in ZXPortWin.cpp and ZXPortPosix.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zip/ZXTypes.h"

namespace zorn::zip::port {

// File times are Windows FILETIME values: 100 ns units since 1601-01-01 UTC.
struct FileIdentity {
  uint64_t creationTime = 0;
  uint64_t lastWriteTime = 0;
  uint64_t size = 0;
  uint64_t fileIndex = 0;
  uint32_t attributes = 0;
  uint32_t volumeSerial = 0;
};

enum class Access { Read = 0, Write = 1, ReadWrite = 2 };
// What other openers may do while the file is open.
enum class Share { None, Read, Write, ReadWrite };
enum class Disposition { OpenExisting, CreateAlways, CreateNew };

inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrNormal = 0x80;

// An open file; closed by its destructor. Failed calls leave the reason in LastError().
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& o) noexcept : h_(o.h_) { o.h_ = kInvalid; }
  File& operator=(File&& o) noexcept;
  ~File() { Close(); }

  static File Open(std::u16string_view path, Access access, Share share, Disposition disp,
                   bool folder = false);
  bool IsOpen() const { return h_ != kInvalid; }
  intptr_t Handle() const { return h_; }
  // Bytes read (0 at the end) or -1.
  int64_t Read(void* buffer, int64_t count);
  // Bytes written or -1.
  int64_t Write(const void* buffer, int64_t count);
  // origin 0 start, 1 current, 2 end; the new position or -1.
  int64_t Seek(int64_t offset, int origin);
  bool Identity(FileIdentity& id) const;
  // Sets the given times; a null pointer leaves that time as it is.
  bool SetTimes(const uint64_t* creation, const uint64_t* access, const uint64_t* lastWrite);
  // Writes the file's data to the disk and waits for it (its size and times may wait for
  // FlushFiles): a large file's writing starts before its group is flushed.
  bool FlushData();
  void Close();

 private:
  static constexpr intptr_t kInvalid = -1;
  intptr_t h_ = kInvalid;
};

uint32_t LastError();
std::u16string SystemMessage(uint32_t code);

bool FileExists(std::u16string_view path);  // a file, not a folder
bool DirectoryExists(std::u16string_view path);
int64_t GetAttributes(std::u16string_view path);  // -1 when there is nothing of that name
bool SetAttributes(std::u16string_view path, uint32_t attributes);
bool CreateFolder(std::u16string_view path);  // one level; the parent must exist
// The first match of a directory search for the name: its last-write time (UTC).
bool FindFirst(std::u16string_view path, uint64_t& lastWriteUtc);
// The size of a file; -1 when there is no file of that name.
int64_t FileSize(std::u16string_view path);
// Whether a system error code says the volume is full.
bool IsDiskFull(uint32_t error);
// Whether a file cannot be replaced now because a program uses it: open without sharing
// its deletion, or mapped as the image of a running program (a file marked read-only is
// not in use); error then holds the system's reason.
bool InUse(std::u16string_view path, uint32_t& error);
// Deletes a file through the shell; to the recycle bin unless direct. 0 on success.
// Never shows a box of the shell's own.
int ShellDeleteFile(std::u16string_view path, bool direct, intptr_t owner);

// Writing that loses nothing. A new file is written under a temporary name in its folder
// (created hidden: Disposition::CreateNew on a name of its own), flushed, and moved over the
// old one in one step.
// Waits until every file is on the disk, its data, size and times (one flush of the volume
// where that is cheaper than one per file); false when the system reports a failure.
bool FlushFiles(File* const* files, size_t count);
// Makes the names of files moved into these folders durable (nothing to do where the move
// itself writes through).
void FlushFolders(const std::u16string* folders, size_t count);
// Moves a file to a new name in the same folder in one step, replacing a file of that name
// when replace is set; error holds the system's reason on failure.
bool RenameFile(std::u16string_view from, std::u16string_view to, bool replace, uint32_t& error);
// Deletes a file now; error holds the system's reason on failure.
bool RemoveFile(std::u16string_view path, uint32_t& error);
// Marks a file for deletion when the system next starts (false where that is not possible).
bool DeleteAtRestart(std::u16string_view path);
// Marks a file to take the place of another (replacing it) when the system next starts
// (false where that is not possible).
bool ReplaceAtRestart(std::u16string_view from, std::u16string_view to);
// Whether a system error code says another program holds the file.
bool IsSharingError(uint32_t error);
// The names (without folder) of the files in a folder that begin with a prefix.
std::vector<std::u16string> FilesStartingWith(std::u16string_view folder,
                                              std::u16string_view prefix);
// Whether a path names a junction, symbolic link or mount point (a reparse point).
bool IsLink(std::u16string_view path);
// The volume that holds a folder (or its nearest existing parent): an id that tells
// volumes apart, the bytes free for this user and the size of its allocation unit.
struct VolumeSpace {
  std::u16string id;
  uint64_t freeBytes = 0;
  uint64_t clusterSize = 0;
};
bool VolumeOf(std::u16string_view folder, VolumeSpace& volume);
uint32_t ProcessId();
enum class ShellEvent { Delete, UpdateItem, Attributes };
void ShellNotify(ShellEvent event, std::u16string_view path);

// The process's current folder, with a trailing backslash.
std::u16string CurrentFolder();
// The current folder of a drive ("X:.\" expanded), trailing backslash; empty when absent.
std::u16string DriveFolder(char16_t letter);
// A full path for a name (relative names against the current folder).
std::u16string FullPathName(std::u16string_view name);
// The system's expansion of a UNC path; empty when it fails.
std::u16string ExpandUNC(std::u16string_view path);
enum class DriveKind { Fixed, Floppy, CD, Network };
DriveKind ClassifyDrive(std::u16string_view path);
bool MediumPresent(std::u16string_view path);

// An MS-DOS date-time (date high, time low) taken as local time, converted to UTC.
bool DosDateTimeToUtc(uint32_t dosDateTime, uint64_t& fileTime);
// A file time as local date-time text in the user's format.
std::u16string FileTimeText(uint64_t fileTime);

unsigned AnsiCodePage();
unsigned OemCodePage();
bool IsValidCodePage(unsigned codePage);
// Converts bytes of a code page (65001: UTF-8); strict refuses invalid sequences.
bool MultiByteToWide(unsigned codePage, std::string_view bytes, bool strict, std::u16string& out);
// Converts text to the system's ANSI code page (a password for the cipher).
std::string WideToAnsi(std::u16string_view text);

// The captions of the buttons a box may show, indexed by TMsgDlgBtn.
struct ButtonCaptions {
  std::u16string text[12];
};
// The answer of a box that nobody sees (no screen, or an unattended run): OK when the box
// has it, else Yes, else Cancel.
inline int UnseenBoxAnswer(TMsgDlgButtons buttons) {
  if (buttons.Has(mbOK)) return mrOk;
  if (buttons.Has(mbYes)) return mrYes;
  return mrCancel;
}
// A modal box; returns the modal result of the button pressed.
int ShowMessageBox(intptr_t owner, const std::u16string& title, const std::u16string& text,
                   TMsgDlgButtons buttons, TZXDialogKind kind, const ButtonCaptions& captions);
// A box with one masked edit field; text is the typed text when it closes with OK.
int ShowPasswordBox(intptr_t owner, const std::u16string& title, const std::u16string& prompt,
                    TMsgDlgButtons buttons, const ButtonCaptions& captions, std::u16string& text);
std::u16string ApplicationTitle();
intptr_t MainWindow();
// Shows the hourglass and returns the cursor to restore later.
intptr_t ShowWaitCursor();
void RestoreCursor(intptr_t saved);

}  // namespace zorn::zip::port
