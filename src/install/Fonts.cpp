// Font installation: the machine's Fonts folder and font table, or the current user's.
#include "install/Fonts.h"

#include <optional>

#include "base/Error.h"
#include "fs/FsPort.h"
#include "sys/win.h"

#include <shlobj.h>

namespace zorn::install {
namespace {

constexpr wchar_t kFontTable[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// The value names of the faces in a font table, in the order of kFontFiles.
constexpr const wchar_t* kFaceValues[] = {L"NanumGothic (TrueType)", L"NanumGothic Bold (TrueType)",
                                          L"NanumGothic ExtraBold (TrueType)"};

struct FontTarget {
  sys::unique_hkey table;  // the font table to register in
  std::wstring folder;     // where the files go, ending with "\"
  bool machine = false;    // the machine's table holds bare file names, the user's full paths
};

std::wstring KnownFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, path))) return {};
  std::wstring folder = path;
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

// Windows 10 version 1809 is build 17763. The version is asked of the kernel itself: the
// ordinary query answers what the program's manifest declares.
bool UserFontsKeptByThisWindows() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  const auto getVersion = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!getVersion || getVersion(&version) != 0) return false;
  return version.dwMajorVersion > 10 ||
         (version.dwMajorVersion == 10 && version.dwBuildNumber >= 17763);
}

sys::unique_hkey OpenFontTable(HKEY root) {
  sys::unique_hkey key;
  if (::RegCreateKeyExW(root, kFontTable, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS)
    key.release();
  return key;
}

// The machine's fonts when this process may write its font table (an elevated installer);
// otherwise the current user's where the system keeps them; otherwise none (empty folder).
FontTarget ChooseTarget(const FontSystem& system) {
  FontTarget target;
  target.table = system.openMachineTable();
  target.folder = KnownFolder(CSIDL_FONTS);
  target.machine = static_cast<bool>(target.table) && !target.folder.empty();
  if (target.machine) return target;
  if (!system.userFontsKept()) return {};
  target.table = OpenFontTable(HKEY_CURRENT_USER);
  const std::wstring local = KnownFolder(CSIDL_LOCAL_APPDATA);
  if (local.empty()) return {};
  target.folder = local + L"Microsoft\\Windows\\Fonts\\";
  // Without its folder the user's fonts have nowhere to go.
  if (!fs::MakeFolderPath(sys::U(target.folder))) return {};
  return target;
}

bool FileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Larger than any face of the suite by far; a file beyond it is not read into memory.
constexpr size_t kLongestFace = 64 * 1024 * 1024;

// The face's bytes, read whole through a handle that keeps writers out; nullopt when the
// file cannot be held or read, or is beyond kLongestFace.
std::optional<std::string> ReadHeld(const std::u16string& path) {
  try {
    fs::HeldFile held(path);
    std::string bytes;
    char buffer[64 * 1024];
    while (const size_t n = held.Read(buffer, sizeof buffer)) {
      if (bytes.size() + n > kLongestFace) return std::nullopt;
      bytes.append(buffer, n);
    }
    return bytes;
  } catch (const Error&) {
    return std::nullopt;
  }
}

// Writes the face beside its place and moves it there in one step; false, with the face in
// place kept, when it cannot (a face the session uses cannot be replaced).
bool WriteFace(const std::wstring& file, const std::string& bytes) {
  std::u16string written;
  if (!fs::WriteNewBeside(sys::U(file), bytes, written)) return false;
  if (::MoveFileExW(sys::W(written).c_str(), file.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  fs::RemoveFile(written);
  return false;
}

}  // namespace

FontSystem SystemFontSystem() {
  return {[] { return OpenFontTable(HKEY_LOCAL_MACHINE); }, UserFontsKeptByThisWindows};
}

FontsResult InstallFonts(const std::u16string& modulesDir, const FontVouch& vouch,
                         const FontSystem& system) {
  FontsResult result;
  std::vector<std::u16string>& installed = result.installed;
  const FontTarget target = ChooseTarget(system);
  if (target.folder.empty()) {
    for (const char16_t* face : kFontFiles)
      if (FileExists(sys::W(modulesDir + face))) result.needsAdministrator = !system.userFontsKept();
    return result;
  }
  for (size_t i = 0; i < std::size(kFontFiles); ++i) {
    const std::u16string source = modulesDir + kFontFiles[i];
    if (!FileExists(sys::W(source))) continue;
    const std::optional<std::string> bytes = ReadHeld(source);
    if (!bytes || !vouch(source, *bytes)) {
      result.refused.push_back(source);
      continue;
    }
    const std::wstring file = target.folder + sys::W(kFontFiles[i]);
    // A face that the session already uses cannot be replaced; the one in place stays.
    if (!WriteFace(file, *bytes) && !FileExists(file)) continue;
    if (target.table) {
      const std::wstring data = target.machine ? sys::W(kFontFiles[i]) : file;
      ::RegSetValueExW(target.table.get(), kFaceValues[i], 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    }
    ::AddFontResourceW(file.c_str());
    installed.push_back(sys::U(file));
  }
  if (!installed.empty()) ::PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
  return result;
}

}  // namespace zorn::install
