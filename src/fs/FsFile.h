// Files one by one: open files (read, write, seek, identity, times, flush), file and folder
// queries, flushing groups of files, volumes and drives, and the current folder. The
// extractor (zip/ZXPort.h) and the FTP routines' local files (util/LocalFile.h) reach the
// system's file calls here. Paths are Windows paths in both builds; the POSIX side presents
// "/" as drive Z: (as Wine does) and takes native paths ("/a/b") as they are. Implemented in
// FsFileWin.cpp, FsQueriesWin.cpp, FsVolumesWin.cpp and their POSIX twins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorn::fs {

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
// What is opened, where the system is told more than access, sharing and disposition.
enum class OpenAs {
  // A file of the extractor: one created new (Disposition::CreateNew) is a name of its own
  // beside a target, hidden until it takes the target's name (Windows).
  File,
  // A folder, held open for its times.
  Folder,
  // A file the FTP routines write or read from start to end: created visible (POSIX: mode
  // 0644), read sequentially (Windows).
  Transfer,
};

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
                   OpenAs as = OpenAs::File);
  bool IsOpen() const { return h_ != kInvalid; }
  intptr_t Handle() const { return h_; }
  // Bytes read (0 at the end) or -1.
  int64_t Read(void* buffer, int64_t count);
  // Bytes written or -1.
  int64_t Write(const void* buffer, int64_t count);
  // origin 0 start, 1 current, 2 end; the new position or -1.
  int64_t Seek(int64_t offset, int origin);
  // Cuts the file off after `size` bytes and places the position there.
  bool CutAt(int64_t size);
  bool Identity(FileIdentity& id) const;
  // Sets the given times; a null pointer leaves that time as it is.
  bool SetTimes(const uint64_t* creation, const uint64_t* access, const uint64_t* lastWrite);
  // Writes the file's data to the disk and waits for it (its size and times may wait for
  // FlushFiles): a large file's writing starts before its group is flushed.
  bool FlushData();
  // Writes the file's data, size and times to the disk and waits for them.
  bool Flush();
  // False when the system reports a failure (of writing that it had put off, among others).
  bool Close();

 private:
  static constexpr intptr_t kInvalid = -1;
  intptr_t h_ = kInvalid;
};

// The reason of the last failed call on this thread (GetLastError, errno).
uint32_t LastError();

bool FileExists(std::u16string_view path);  // a file, not a folder
bool DirectoryExists(std::u16string_view path);
int64_t GetAttributes(std::u16string_view path);  // -1 when there is nothing of that name
bool SetAttributes(std::u16string_view path, uint32_t attributes);
// The first match of a directory search for the name: its last-write time (UTC).
bool FindFirst(std::u16string_view path, uint64_t& lastWriteUtc);
// Whether a system error code says the volume is full.
bool IsDiskFull(uint32_t error);

// Writing that loses nothing. A new file is written under a name of its own beside its
// target (created hidden: Disposition::CreateNew), flushed, and moved over the old one in one
// step (ReplaceInOneStep, fs/FsPort.h).
// Waits until every file is on the disk, its data, size and times (one flush of the volume
// where that is cheaper than one per file); false when the system reports a failure.
bool FlushFiles(File* const* files, size_t count);
// Makes the names of files moved into these folders durable (nothing to do where the move
// itself writes through).
void FlushFolders(const std::u16string* folders, size_t count);
// The volume that holds a folder (or its nearest existing parent): an id that tells
// volumes apart, the bytes free for this user and the size of its allocation unit.
struct VolumeSpace {
  std::u16string id;
  uint64_t freeBytes = 0;
  uint64_t clusterSize = 0;
};
bool VolumeOf(std::u16string_view folder, VolumeSpace& volume);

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

}  // namespace zorn::fs
