// Checks a control's files against the run's own before anything of them is loaded.
#include "run/ControlLibraries.h"

#include <algorithm>

#include "base/utf.h"
#include "pe/PeImports.h"
#include "run/ContentDigest.h"

namespace zorn::run {
namespace {

using zorn::sys::U;

// No library of a control is this large; a larger file is not read into memory.
constexpr uint64_t kMaxLibraryBytes = 512ull << 20;

// The system's reason for the last failure, and the file it concerns.
Error SystemError(const std::u16string& path) {
  return Error(U(zorn::sys::SystemMessage(::GetLastError())) + u": " + path);
}

std::u16string FolderOf(const std::u16string& path) {
  return path.substr(0, path.find_last_of(u'\\') + 1);
}

// Opened for reading, sharing only reading: from now on nobody writes, renames or removes
// it until the handle closes. A link is opened as itself, not followed: its bytes are not a
// library the run wrote.
zorn::sys::unique_file Hold(const std::u16string& path) {
  zorn::sys::unique_file file(::CreateFileW(zorn::sys::WP(path), GENERIC_READ, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                            nullptr));
  if (!file) throw SystemError(path);
  return file;
}

std::vector<uint8_t> ReadWhole(HANDLE file, const std::u16string& path) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size)) throw SystemError(path);
  if (static_cast<uint64_t>(size.QuadPart) > kMaxLibraryBytes)
    throw ForeignLibrary(path, u"library too large to be checked: " + path);
  std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (!::ReadFile(file, bytes.data() + done, ask, &n, nullptr)) throw SystemError(path);
    if (n == 0) break;
    done += n;
  }
  bytes.resize(done);
  return bytes;
}

bool IsFile(const std::u16string& path) {
  const DWORD attributes = ::GetFileAttributesW(zorn::sys::WP(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The file name the loader looks for: ".dll" added to a name without an extension.
std::u16string LibraryFileName(const std::string& imported) {
  std::u16string name(imported.begin(), imported.end());
  if (name.find(u'.') == std::u16string::npos) name += u".dll";
  return name;
}

}  // namespace

ControlLibraries::ControlLibraries(const std::u16string& control, const std::u16string& modulesDir,
                                   const UnpackedFiles& brought)
    : brought_(brought), controlDir_(FolderOf(control)), modulesDir_(modulesDir) {
  if (!modulesDir_.empty() && modulesDir_.back() != u'\\') modulesDir_ += u'\\';
  Visit(control);
}

// Depth first: a file's libraries are held (and ordered) before the file itself.
void ControlLibraries::Visit(const std::u16string& path) {
  if (visited_.Contains(path)) return;
  visited_.Add(path, std::nullopt);
  zorn::sys::unique_file file = Hold(path);
  const std::vector<uint8_t> bytes = ReadWhole(file.get(), path);
  const std::optional<zip::TZXContent> written = brought_.ContentOf(path);
  if (!written) throw ForeignLibrary(path, u"library not brought by this installation: " + path);
  if (ContentOf(bytes) != *written)
    throw ForeignLibrary(path, u"library changed since this installation wrote it: " + path);
  const pe::ImportedLibraries imports = pe::ReadImportedLibraries(bytes);
  // Bytes that are no image at all the loader refuses by itself, with its own reason.
  if (!imports.ok() && !imports.NotAnImage())
    throw Error(u"damaged library: " + path + u": " + Utf8ToUtf16(pe::PeErrorText(imports.error)));
  for (const std::string& imported : imports.names) {
    const std::u16string name = LibraryFileName(imported);
    if (name.find_first_of(u"\\/:") != std::u16string::npos)
      throw Error(u"library imported by a path: " + name + u" (" + path + u")");
    if (const std::u16string found = Find(name); !found.empty()) Visit(found);
  }
  order_.push_back(path);
  held_.push_back(std::move(file));
}

// The file the loader would take for a library name from the folders it searches before the
// system folder: the control's own folder first, then the modules folder; empty when neither
// holds it.
std::u16string ControlLibraries::Find(const std::u16string& name) const {
  for (const std::u16string* folder : {&controlDir_, &modulesDir_}) {
    if (folder->empty()) continue;
    const std::u16string path = *folder + name;
    if (IsFile(path)) return path;
  }
  return {};
}

}  // namespace zorn::run
