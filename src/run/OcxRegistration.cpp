// Registration of the ActiveX controls (".ocx") that the run unpacked in a folder tree,
// through each control's own DllRegisterServer, depth first in the file system's listing
// order. The libraries a control imports from its own folder and the modules folder must be
// files the run wrote (ControlLibraries); the others come from the system folder.
#include <cwctype>

#include "run/OcxRegistration.h"

#include <vector>

#include "base/Error.h"
#include "deploy/InstallLog.h"
#include "run/ControlLibraries.h"
#include "sys/win.h"
#include "util/ActivityLog.h"

namespace zorn::run {
namespace {

using zorn::sys::U;

// A junction or symbolic link: the walk neither follows nor loads it, so a link that leads
// out of the tree (or back into it) is left alone.
bool IsLink(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsFolder(const WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Loads the control, without the system's boxes about files that cannot be opened, and
// calls its DllRegisterServer (or DllUnregisterServer: `server`). First its files in the program's folders are checked as this
// run's own and held (ControlLibraries), and loaded by their full paths, each after the
// libraries it imports from there; the control then finds those already loaded and every other
// library in the system folder only, so no file put into the folders meanwhile is taken.
// Where the system cannot limit the search so, the classic order with the control's folder
// first and the modules folder in the place of the current folder. The libraries are unloaded
// on every path.
void CallControlServer(const std::u16string& path, const std::u16string& modulesDir,
                       const UnpackedFiles& brought, const char* server) {
  const ControlLibraries files(path, modulesDir, brought);
  std::vector<zorn::sys::unique_hmodule> loaded;
  {
    zorn::sys::error_mode_scope quiet(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    zorn::sys::dll_directory_scope modules(zorn::sys::WP(modulesDir));
    const DWORD search =
        modules.added() ? LOAD_LIBRARY_SEARCH_SYSTEM32 : LOAD_WITH_ALTERED_SEARCH_PATH;
    for (const std::u16string& file : files.LoadOrder()) {
      loaded.emplace_back(::LoadLibraryExW(zorn::sys::WP(file), nullptr, search));
      if (!loaded.back())
        throw zorn::Error(U(zorn::sys::SystemMessage(::GetLastError())) + u": " + file);
    }
  }
  using RegisterServer = HRESULT(STDAPICALLTYPE*)();
  auto registerServer = reinterpret_cast<RegisterServer>(
      reinterpret_cast<void*>(::GetProcAddress(loaded.back().get(), server)));
  if (!registerServer) throw zorn::Error(U(zorn::sys::SystemMessage(::GetLastError())));
  const HRESULT result = registerServer();
  if (FAILED(result)) throw zorn::Error(U(zorn::sys::OleErrorMessage(result)));
}

// A file that another user put where a control would load it, or changed since the run wrote
// it: the control is not loaded; the activity log names the file as the run's log does.
void NoteForeignLibrary(const ForeignLibrary& foreign, const std::u16string& control) {
  try {
    zorn::util::WriteLog(u"등록하지 않은 컨트롤(이번 설치가 쓰지 않은 라이브러리 " +
                         foreign.Path() + u") : " + control);
  } catch (const zorn::Error&) {
  }
}

// A control that this run did not unpack (one placed in the folder by someone else) is not
// loaded; the log keeps its path. A log that cannot be written does not stop the run.
void NoteForeignControl(const std::u16string& path) {
  zorn::deploy::LogStep(u"control not registered (no archive of this run brought it): " + path);
  try {
    zorn::util::WriteLog(u"등록하지 않은 컨트롤(이번 설치 파일에 없음) : " + path);
  } catch (const zorn::Error&) {
  }
}

}  // namespace

bool IsControlFile(const std::u16string& name) {
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos) return false;
  std::u16string extension = name.substr(dot);
  for (char16_t& c : extension) c = static_cast<char16_t>(std::towupper(c));
  return extension == u".OCX";
}

void UnregisterControl(const std::u16string& path, const std::u16string& modulesDir,
                       const UnpackedFiles& recorded) {
  CallControlServer(path, modulesDir, recorded, "DllUnregisterServer");
}

void RegisterOcxFiles(const std::u16string& folder, const UnpackedFiles& brought,
                      const std::u16string& modulesDir) {
  WIN32_FIND_DATAW entry{};
  zorn::sys::unique_find listing(::FindFirstFileW(zorn::sys::WP(folder + u"*.*"), &entry));
  if (!listing) return;
  do {
    const std::u16string name = U(entry.cFileName);
    if (IsLink(entry)) continue;
    if (IsFolder(entry)) {
      if (!name.starts_with(u'.')) RegisterOcxFiles(folder + name + u"\\", brought, modulesDir);
    } else if (IsControlFile(name)) {
      const std::u16string path = folder + name;
      if (!brought.Contains(path)) {
        NoteForeignControl(path);
        continue;
      }
      try {
        CallControlServer(path, modulesDir, brought, "DllRegisterServer");
        zorn::deploy::LogStep(u"control registered: " + path);
      } catch (const ForeignLibrary& e) {
        zorn::deploy::LogStep(u"control not registered (a file it would load is not this run's): " +
                              path + u": " + e.Message());
        NoteForeignLibrary(e, path);
        throw;
      } catch (const zorn::Error& e) {
        zorn::deploy::LogStep(u"control refused: " + path + u": " + e.Message());
        throw;
      }
    }
  } while (::FindNextFileW(listing.get(), &entry));
}

}  // namespace zorn::run
