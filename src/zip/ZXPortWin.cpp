// The Win32 side of the extractor's system port: the file API, the shell (recycle bin,
// deletion), code pages, MessageBoxW, and a password box built in code.
#include "sys/win.h"  // first: it brings in <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "zip/ZXPort.h"

namespace zorn::zip::port {
namespace {

using sys::U;
using sys::W;

std::wstring Wz(std::u16string_view s) { return W(s); }

uint64_t ToU64(const FILETIME& ft) {
  return (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

FILETIME ToFileTime(uint64_t v) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::wstring RootOf(std::u16string_view path) {
  if (path.substr(0, 4) == u"\\\\?\\") path.remove_prefix(4);
  if (path.size() >= 2 && path[1] == u':') return Wz(path.substr(0, 2)) + L"\\";
  return {};
}

}  // namespace

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    Close();
    h_ = o.h_;
    o.h_ = kInvalid;
  }
  return *this;
}

File File::Open(std::u16string_view path, Access access, Share share, Disposition disp,
                bool folder) {
  static constexpr DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static constexpr DWORD kShare[] = {0, FILE_SHARE_READ, FILE_SHARE_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE};
  File f;
  static constexpr DWORD kDisposition[] = {OPEN_EXISTING, CREATE_ALWAYS, CREATE_NEW};
  // A new file of the extractor's own (a temporary name) is hidden until it takes its name.
  const DWORD flags = folder                             ? FILE_FLAG_BACKUP_SEMANTICS
                      : disp == Disposition::CreateNew ? FILE_ATTRIBUTE_HIDDEN
                                                       : FILE_ATTRIBUTE_NORMAL;
  HANDLE h = ::CreateFileW(Wz(path).c_str(), kAccess[static_cast<int>(access)],
                           kShare[static_cast<int>(share)], nullptr,
                           kDisposition[static_cast<int>(disp)], flags, nullptr);
  if (h != INVALID_HANDLE_VALUE) f.h_ = reinterpret_cast<intptr_t>(h);
  return f;
}

int64_t File::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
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
  return ::SetFileTime(H(h_), creation ? &c : nullptr, access ? &a : nullptr,
                       lastWrite ? &w : nullptr) != 0;
}

bool File::FlushData() { return ::FlushFileBuffers(H(h_)) != 0; }

void File::Close() {
  if (h_ != kInvalid) ::CloseHandle(H(h_));
  h_ = kInvalid;
}

uint32_t LastError() { return ::GetLastError(); }
std::u16string SystemMessage(uint32_t code) { return U(sys::SystemMessage(code)); }

int64_t FileSize(std::u16string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(Wz(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return -1;
  }
  return static_cast<int64_t>((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
}

bool VolumeOf(std::u16string_view folder, VolumeSpace& volume) {
  std::u16string p(folder);
  while (!p.empty() && !DirectoryExists(p)) {
    while (!p.empty() && (p.back() == u'\\' || p.back() == u'/')) p.pop_back();
    const size_t cut = p.find_last_of(u"\\/");
    if (cut == std::u16string::npos || cut < 3) return false;
    p.erase(cut + 1);
  }
  if (p.empty()) return false;
  // The volume's root (a mounted folder for a volume mounted in a folder); a drive's root
  // when the system cannot tell for a long path.
  if (p.starts_with(u"\\\\?\\")) p.erase(0, 4);
  std::wstring root(p.size() + 2, L'\0');
  if (::GetVolumePathNameW(Wz(p).c_str(), root.data(), static_cast<DWORD>(root.size()))) {
    root.resize(std::wcslen(root.c_str()));
  } else if (p.size() >= 3 && p[1] == u':') {
    root = Wz(p.substr(0, 2)) + L"\\";
  } else {
    return false;
  }
  ULARGE_INTEGER available;
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  if (!::GetDiskFreeSpaceExW(root.c_str(), &available, nullptr, nullptr)) return false;
  volume.id = U(root);
  volume.freeBytes = available.QuadPart;
  volume.clusterSize =
      ::GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                          &clusters) && sectorsPerCluster && bytesPerSector
          ? uint64_t{sectorsPerCluster} * bytesPerSector
          : 4096;
  return true;
}

bool IsDiskFull(uint32_t error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

bool InUse(std::u16string_view path, uint32_t& error) {
  // Replacing a file needs to delete it and, as long as it is a running program's image,
  // to write it: an open for both fails while another handle does not share its deletion
  // and while the file is mapped as an image. A read-only file refuses writing by itself.
  const std::wstring name = Wz(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  const DWORD access = DELETE | (attributes & FILE_ATTRIBUTE_READONLY ? 0 : GENERIC_WRITE);
  const sys::unique_file probe(::CreateFileW(name.c_str(), access,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (probe) return false;
  error = ::GetLastError();
  return IsSharingError(error);
}

bool IsSharingError(uint32_t error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED || error == ERROR_USER_MAPPED_FILE;
}

bool FlushFiles(File* const* files, size_t count) {
  bool ok = true;
  for (size_t k = 0; k < count; ++k) ok = ::FlushFileBuffers(H(files[k]->Handle())) && ok;
  return ok;
}

// Moves are made with write-through: their names are on the disk when they return.
void FlushFolders(const std::u16string*, size_t) {}

bool RenameFile(std::u16string_view from, std::u16string_view to, bool replace, uint32_t& error) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  const bool ok = ::MoveFileExW(Wz(from).c_str(), Wz(to).c_str(), flags) != 0;
  error = ok ? 0 : ::GetLastError();
  return ok;
}

bool RemoveFile(std::u16string_view path, uint32_t& error) {
  const bool ok = ::DeleteFileW(Wz(path).c_str()) != 0;
  error = ok ? 0 : ::GetLastError();
  return ok;
}

bool DeleteAtRestart(std::u16string_view path) {
  return ::MoveFileExW(Wz(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

bool ReplaceAtRestart(std::u16string_view from, std::u16string_view to) {
  return ::MoveFileExW(Wz(from).c_str(), Wz(to).c_str(),
                       MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING) != 0;
}

std::vector<std::u16string> FilesStartingWith(std::u16string_view folder,
                                              std::u16string_view prefix) {
  std::vector<std::u16string> names;
  std::u16string pattern(folder);
  if (!pattern.empty() && pattern.back() != u'\\') pattern.push_back(u'\\');
  pattern.append(prefix);
  pattern.push_back(u'*');
  WIN32_FIND_DATAW found;
  const sys::unique_find search(::FindFirstFileExW(Wz(pattern).c_str(), FindExInfoBasic, &found,
                                                  FindExSearchNameMatch, nullptr, 0));
  if (!search) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(U(found.cFileName));
  } while (::FindNextFileW(search.get(), &found));
  return names;
}

bool IsLink(std::u16string_view path) {
  std::u16string p(path);
  while (p.size() > 3 && p.back() == u'\\') p.pop_back();
  const DWORD a = ::GetFileAttributesW(Wz(p).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

uint32_t ProcessId() { return ::GetCurrentProcessId(); }

bool FileExists(std::u16string_view path) {
  const DWORD a = ::GetFileAttributesW(Wz(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(std::u16string_view path) {
  const DWORD a = ::GetFileAttributesW(Wz(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t GetAttributes(std::u16string_view path) {
  const DWORD a = ::GetFileAttributesW(Wz(path).c_str());
  return a == INVALID_FILE_ATTRIBUTES ? -1 : int64_t{a};
}

bool SetAttributes(std::u16string_view path, uint32_t attributes) {
  return ::SetFileAttributesW(Wz(path).c_str(), attributes) != 0;
}

bool CreateFolder(std::u16string_view path) {
  return ::CreateDirectoryW(Wz(path).c_str(), nullptr) != 0;
}

// For a name without wildcards (cleaned names cannot hold any) a directory search finds
// what the attribute query finds; the query is one look-up, where Wine's directory search
// reads the whole folder for every file.
bool FindFirst(std::u16string_view path, uint64_t& lastWriteUtc) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(Wz(path).c_str(), GetFileExInfoStandard, &data)) return false;
  lastWriteUtc = ToU64(data.ftLastWriteTime);
  return true;
}

int ShellDeleteFile(std::u16string_view path, bool direct, intptr_t owner) {
  std::wstring name = Wz(path);
  if (name.find_first_of(L"\\:") == std::wstring::npos) name = W(CurrentFolder()) + name;
  if (name.size() > 259 && name.rfind(L"\\\\?\\", 0) != 0) name = L"\\\\?\\" + name;
  if (!FileExists(U(name))) return -1;  // the long form, as for the deletion itself
  name.push_back(L'\0');  // the list ends with two NULs
  SHFILEOPSTRUCTW op{};
  op.hwnd = reinterpret_cast<HWND>(owner);
  op.wFunc = FO_DELETE;
  op.pFrom = name.c_str();
  op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | (direct ? 0 : FOF_ALLOWUNDO);
  return ::SHFileOperationW(&op);
}


std::u16string CurrentFolder() {
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
  if (n >= buf.size()) {
    buf.resize(n);
    n = ::GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
  }
  buf.resize(n);
  if (buf.empty() || buf.back() != L'\\') buf.push_back(L'\\');
  return U(buf);
}

std::u16string FullPathName(std::u16string_view name) {
  const std::wstring in = Wz(name);
  DWORD n = ::GetFullPathNameW(in.c_str(), 0, nullptr, nullptr);
  if (n == 0) return std::u16string(name);
  std::wstring out(n, L'\0');
  n = ::GetFullPathNameW(in.c_str(), n, out.data(), nullptr);
  out.resize(n);
  return U(out);
}

std::u16string DriveFolder(char16_t letter) {
  if (!((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z'))) return {};
  const std::wstring root{static_cast<wchar_t>(letter), L':', L'\\'};
  if (::GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR) return {};
  std::u16string folder = FullPathName(std::u16string{letter, u':', u'.', u'\\'});
  if (folder.empty() || folder.back() != u'\\') folder.push_back(u'\\');
  return folder;
}

std::u16string ExpandUNC(std::u16string_view path) { return FullPathName(path); }

DriveKind ClassifyDrive(std::u16string_view path) {
  const std::wstring root = RootOf(path);
  if (root.empty()) return DriveKind::Fixed;
  switch (::GetDriveTypeW(root.c_str())) {
    case DRIVE_REMOVABLE: {
      const wchar_t l = static_cast<wchar_t>(towupper(root[0]));
      return (l == L'A' || l == L'B') ? DriveKind::Floppy : DriveKind::Fixed;
    }
    case DRIVE_CDROM: return DriveKind::CD;
    case DRIVE_REMOTE: return DriveKind::Network;
    default: return DriveKind::Fixed;
  }
}

bool MediumPresent(std::u16string_view path) {
  const std::wstring root = RootOf(path);
  if (root.empty()) return true;
  const UINT old = ::SetErrorMode(SEM_FAILCRITICALERRORS);
  const BOOL ok =
      ::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
  const DWORD err = ::GetLastError();
  ::SetErrorMode(old);
  return ok || err != ERROR_NOT_READY;
}

bool DosDateTimeToUtc(uint32_t dos, uint64_t& fileTime) {
  FILETIME local, utc;
  if (!::DosDateTimeToFileTime(static_cast<WORD>(dos >> 16), static_cast<WORD>(dos), &local) ||
      !::LocalFileTimeToFileTime(&local, &utc)) {
    return false;
  }
  fileTime = ToU64(utc);
  return true;
}

std::u16string FileTimeText(uint64_t fileTime) {
  FILETIME utc = ToFileTime(fileTime), local;
  SYSTEMTIME st;
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &st)) return {};
  wchar_t date[64] = L"", time[64] = L"";
  ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 64);
  ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 64);
  return U(std::wstring(date) + L" " + time);
}

unsigned AnsiCodePage() { return ::GetACP(); }
unsigned OemCodePage() { return ::GetOEMCP(); }
bool IsValidCodePage(unsigned codePage) { return ::IsValidCodePage(codePage) != 0; }

bool MultiByteToWide(unsigned codePage, std::string_view bytes, bool strict, std::u16string& out) {
  out.clear();
  if (bytes.empty()) return true;
  const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
  const int n = ::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                      nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                        n);
  out = U(wide);
  return true;
}

std::string WideToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  const std::wstring in = Wz(text);
  const int n = ::WideCharToMultiByte(CP_ACP, 0, in.c_str(), static_cast<int>(in.size()), nullptr,
                                      0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    ::WideCharToMultiByte(CP_ACP, 0, in.c_str(), static_cast<int>(in.size()), out.data(), n,
                          nullptr, nullptr);
  }
  return out;
}

std::u16string ApplicationTitle() {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, n);
  const size_t slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return U(name);
}

intptr_t MainWindow() { return reinterpret_cast<intptr_t>(::GetActiveWindow()); }

intptr_t ShowWaitCursor() {
  return reinterpret_cast<intptr_t>(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT)));
}

void RestoreCursor(intptr_t saved) { ::SetCursor(reinterpret_cast<HCURSOR>(saved)); }

}  // namespace zorn::zip::port
