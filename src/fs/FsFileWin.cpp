// Open files on the Win32 side of the file-system port: CreateFileW and friends, and the
// flushing of written files.
#include "sys/win.h"  // first: it brings in <windows.h>

#include <algorithm>

#include "fs/FsFile.h"
#include "fs/FsFileTimeWin.h"

namespace zorn::fs {
namespace {

// Carries out the open-file calls on Win32 handles, which File keeps as plain integers and H turns
// back for each call. The value -1 for a closed file is also INVALID_HANDLE_VALUE. File::Open
// picks the system's flags from tables and from the kind of file, and the handle stays with that
// object until Close or a move. No error is stored here: LastError asks the system, so it must be
// called before another system call replaces the reason.
HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    // Closes the file held so far, whose handle would otherwise be lost in the assignment.
    Close();
    h_ = o.h_;
    o.h_ = kInvalid;
  }
  return *this;
}

File File::Open(std::u16string_view path, Access access, Share share, Disposition disp,
                OpenAs as) {
  // These tables are indexed by the enums' values, so their order must follow Access, Share and
  // Disposition in FsFile.h.
  static constexpr DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static constexpr DWORD kShare[] = {0, FILE_SHARE_READ, FILE_SHARE_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE};
  File f;
  static constexpr DWORD kDisposition[] = {OPEN_EXISTING, CREATE_ALWAYS, CREATE_NEW};
  // A new file of the extractor's own (a temporary name) is hidden until it takes its name;
  // the FTP routines read their files from start to end.
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (as == OpenAs::Folder) {
    // CreateFileW opens a folder only with this flag.
    flags = FILE_FLAG_BACKUP_SEMANTICS;
  } else if (as == OpenAs::File && disp == Disposition::CreateNew) {
    flags = FILE_ATTRIBUTE_HIDDEN;
  } else if (as == OpenAs::Transfer && access == Access::Read) {
    flags = FILE_FLAG_SEQUENTIAL_SCAN;
  }
  HANDLE h = ::CreateFileW(sys::W(path).c_str(), kAccess[static_cast<int>(access)],
                           kShare[static_cast<int>(share)], nullptr,
                           kDisposition[static_cast<int>(disp)], flags, nullptr);
  if (h != INVALID_HANDLE_VALUE) f.h_ = reinterpret_cast<intptr_t>(h);
  return f;
}

int64_t File::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    // ReadFile takes a 32-bit count, and a request of exactly 4 GiB would be cast to 0. Pieces of
    // at most 1 GiB avoid that; the 4 GiB are read in four or more rounds.
    const DWORD want = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
    DWORD got = 0;
    if (!::ReadFile(H(h_), p + done, want, &got, nullptr)) return done ? done : -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

int64_t File::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    const DWORD want = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
    DWORD put = 0;
    // A write that moves nothing ends the loop, which would otherwise run forever. As in Read, the
    // bytes already done are reported, and -1 means none were.
    if (!::WriteFile(H(h_), p + done, want, &put, nullptr) || put == 0) return done ? done : -1;
    done += put;
  }
  return done;
}

int64_t File::Seek(int64_t offset, int origin) {
  LARGE_INTEGER dist, pos;
  dist.QuadPart = offset;
  const DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
  if (!::SetFilePointerEx(H(h_), dist, &pos, method)) return -1;
  return pos.QuadPart;
}

bool File::CutAt(int64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = size;
  // SetEndOfFile cuts at the current position, so the seek must come first; it also leaves the
  // position where the header promises it.
  return ::SetFilePointerEx(H(h_), at, nullptr, FILE_BEGIN) && ::SetEndOfFile(H(h_));
}

bool File::Identity(FileIdentity& id) const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(H(h_), &info)) return false;
  id.creationTime = ToU64(info.ftCreationTime);
  id.lastWriteTime = ToU64(info.ftLastWriteTime);
  id.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  id.fileIndex = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  id.attributes = info.dwFileAttributes;
  id.volumeSerial = info.dwVolumeSerialNumber;
  return true;
}

bool File::SetTimes(const uint64_t* creation, const uint64_t* access, const uint64_t* lastWrite) {
  FILETIME c, a, w;
  if (creation) c = ToFileTime(*creation);
  if (access) a = ToFileTime(*access);
  if (lastWrite) w = ToFileTime(*lastWrite);
  // A time that wasn't given stays uninitialized above, and passing null for it keeps it from
  // being read and leaves the file's own time alone.
  return ::SetFileTime(H(h_), creation ? &c : nullptr, access ? &a : nullptr,
                       lastWrite ? &w : nullptr) != 0;
}

bool File::FlushData() { return ::FlushFileBuffers(H(h_)) != 0; }
// FlushFileBuffers writes the size and times with the data.
bool File::Flush() { return FlushData(); }

bool File::Close() {
  // A file that isn't open counts as closed without a system call, so Close may be repeated and
  // the destructor may follow it.
  const bool closed = h_ == kInvalid || ::CloseHandle(H(h_));
  h_ = kInvalid;
  return closed;
}

uint32_t LastError() { return ::GetLastError(); }

bool IsDiskFull(uint32_t error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

bool FlushFiles(File* const* files, size_t count) {
  bool ok = true;
  // Flush stands before ok so that the remaining files are still flushed after one has failed; the
  // other order would skip them.
  for (size_t k = 0; k < count; ++k) ok = files[k]->Flush() && ok;
  return ok;
}

// Moves are made with write-through: their names are on the disk when they return.
void FlushFolders(const std::u16string*, size_t) {}

}  // namespace zorn::fs
