// The only header that includes <windows.h>. Brings RAII owners for the handle kinds the
// program uses, a scope guard, and the checked conversion between std::wstring (what the
// API takes) and std::u16string (what the portable code holds).
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <bcrypt.h>

#include <cwchar>
#include <string>
#include <string_view>
#include <utility>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected");

namespace zorn::sys {

// A move-only owner of one handle. Traits give the handle type, its invalid value and
// how to close it.
template <typename Traits>
class unique_any {
 public:
  using T = typename Traits::type;

  unique_any() = default;
  explicit unique_any(T h) : h_(h) {}
  unique_any(const unique_any&) = delete;
  unique_any& operator=(const unique_any&) = delete;
  unique_any(unique_any&& o) noexcept : h_(std::exchange(o.h_, Traits::Invalid())) {}
  unique_any& operator=(unique_any&& o) noexcept {
    if (this != &o) reset(std::exchange(o.h_, Traits::Invalid()));
    return *this;
  }
  ~unique_any() { reset(); }

  T get() const { return h_; }
  explicit operator bool() const { return h_ != Traits::Invalid(); }
  T release() { return std::exchange(h_, Traits::Invalid()); }
  void reset(T h = Traits::Invalid()) {
    if (h_ != Traits::Invalid()) Traits::Close(h_);
    h_ = h;
  }
  // For APIs that return the handle through an out parameter.
  T* put() {
    reset();
    return &h_;
  }

 private:
  T h_ = Traits::Invalid();
};

// Traits for a handle whose invalid value is zero (or null).
template <typename H, auto CloseFn>
struct null_traits {
  using type = H;
  static constexpr H Invalid() { return H{}; }
  static void Close(H h) { CloseFn(h); }
};

namespace detail {
inline void CloseHandleFn(HANDLE h) { ::CloseHandle(h); }
inline void RegCloseKeyFn(HKEY h) { ::RegCloseKey(h); }
inline void FreeLibraryFn(HMODULE h) { ::FreeLibrary(h); }
inline void DeleteObjectFn(HGDIOBJ h) { ::DeleteObject(h); }
inline void DeleteDcFn(HDC h) { ::DeleteDC(h); }
inline void DestroyWindowFn(HWND h) { ::DestroyWindow(h); }
inline void DestroyIconFn(HICON h) { ::DestroyIcon(h); }
inline void RemoveFontMemFn(HANDLE h) { ::RemoveFontMemResourceEx(h); }
inline void GlobalDeleteAtomFn(ATOM a) { ::GlobalDeleteAtom(a); }
inline void CoTaskMemFreeFn(LPITEMIDLIST p) { ::CoTaskMemFree(p); }
inline void BCryptCloseAlgorithmFn(BCRYPT_ALG_HANDLE h) { ::BCryptCloseAlgorithmProvider(h, 0); }
inline void BCryptDestroyHashFn(BCRYPT_HASH_HANDLE h) { ::BCryptDestroyHash(h); }
inline void BCryptDestroyKeyFn(BCRYPT_KEY_HANDLE h) { ::BCryptDestroyKey(h); }

struct file_traits {
  using type = HANDLE;
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { ::CloseHandle(h); }
};
struct find_traits {
  using type = HANDLE;
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { ::FindClose(h); }
};
struct socket_traits {
  using type = SOCKET;
  static constexpr SOCKET Invalid() { return INVALID_SOCKET; }
  static void Close(SOCKET s) { ::closesocket(s); }
};
}  // namespace detail

using unique_handle = unique_any<null_traits<HANDLE, detail::CloseHandleFn>>;
using unique_file = unique_any<detail::file_traits>;
using unique_find = unique_any<detail::find_traits>;
using unique_hkey = unique_any<null_traits<HKEY, detail::RegCloseKeyFn>>;
using unique_hmodule = unique_any<null_traits<HMODULE, detail::FreeLibraryFn>>;
using unique_hfont = unique_any<null_traits<HFONT, detail::DeleteObjectFn>>;
using unique_hbitmap = unique_any<null_traits<HBITMAP, detail::DeleteObjectFn>>;
using unique_hbrush = unique_any<null_traits<HBRUSH, detail::DeleteObjectFn>>;
using unique_hpen = unique_any<null_traits<HPEN, detail::DeleteObjectFn>>;
using unique_hdc = unique_any<null_traits<HDC, detail::DeleteDcFn>>;
using unique_hwnd = unique_any<null_traits<HWND, detail::DestroyWindowFn>>;
using unique_hicon = unique_any<null_traits<HICON, detail::DestroyIconFn>>;
using unique_socket = unique_any<detail::socket_traits>;
using unique_font_resource = unique_any<null_traits<HANDLE, detail::RemoveFontMemFn>>;
using unique_global_atom = unique_any<null_traits<ATOM, detail::GlobalDeleteAtomFn>>;
// A shell item list that the shell allocated for the caller.
using unique_pidl = unique_any<null_traits<LPITEMIDLIST, detail::CoTaskMemFreeFn>>;
// CNG objects: an algorithm provider, a hash in progress, an imported key.
using unique_bcrypt_algorithm =
    unique_any<null_traits<BCRYPT_ALG_HANDLE, detail::BCryptCloseAlgorithmFn>>;
using unique_bcrypt_hash = unique_any<null_traits<BCRYPT_HASH_HANDLE, detail::BCryptDestroyHashFn>>;
using unique_bcrypt_key = unique_any<null_traits<BCRYPT_KEY_HANDLE, detail::BCryptDestroyKeyFn>>;

// COM on the calling thread in a single-threaded apartment, as the shell's objects need
// it; undone at the end of the scope when this owner was the one that set it up.
class com_apartment {
 public:
  com_apartment() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  com_apartment(const com_apartment&) = delete;
  com_apartment& operator=(const com_apartment&) = delete;
  ~com_apartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  HRESULT Result() const { return result_; }

 private:
  HRESULT result_;
};

// The thread's error mode for the scope (e.g. no box when a file cannot be opened).
class error_mode_scope {
 public:
  explicit error_mode_scope(UINT mode) : old_(::SetErrorMode(mode)) {}
  error_mode_scope(const error_mode_scope&) = delete;
  error_mode_scope& operator=(const error_mode_scope&) = delete;
  ~error_mode_scope() { ::SetErrorMode(old_); }

 private:
  UINT old_;
};

// Selects an object into a device context and restores the old one on scope exit.
class SelectGuard {
 public:
  SelectGuard(HDC dc, HGDIOBJ obj) : dc_(dc), old_(::SelectObject(dc, obj)) {}
  SelectGuard(const SelectGuard&) = delete;
  SelectGuard& operator=(const SelectGuard&) = delete;
  ~SelectGuard() { ::SelectObject(dc_, old_); }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// A COM interface pointer that releases in its destructor.
template <typename I>
class com_ptr {
 public:
  com_ptr() = default;
  com_ptr(const com_ptr&) = delete;
  com_ptr& operator=(const com_ptr&) = delete;
  com_ptr(com_ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~com_ptr() { reset(); }
  I* get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  I** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

 private:
  I* p_ = nullptr;
};

// Runs a function when the scope ends (a one-off restore: the cursor, a variable).
template <typename F>
class scope_exit {
 public:
  explicit scope_exit(F f) : f_(std::move(f)) {}
  scope_exit(const scope_exit&) = delete;
  scope_exit& operator=(const scope_exit&) = delete;
  ~scope_exit() { f_(); }

 private:
  F f_;
};

// A folder added to the DLL search of this process for the owner's lifetime: searched by
// loads that ask for the added folders (LOAD_LIBRARY_SEARCH_USER_DIRS), where a library
// finds the libraries it imports. A system without AddDllDirectory (Windows 7 without its
// update) gets the folder through SetDllDirectory instead, in the place of the current
// folder, which stays out of the search either way; added() is false then.
class dll_directory_scope {
 public:
  explicit dll_directory_scope(const wchar_t* folder) {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    using AddFn = DLL_DIRECTORY_COOKIE(WINAPI*)(PCWSTR);
    const auto add = reinterpret_cast<AddFn>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "AddDllDirectory")));
    remove_ = reinterpret_cast<RemoveFn>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "RemoveDllDirectory")));
    if (add && remove_) cookie_ = add(folder);
    if (!cookie_) ::SetDllDirectoryW(folder);
  }
  dll_directory_scope(const dll_directory_scope&) = delete;
  dll_directory_scope& operator=(const dll_directory_scope&) = delete;
  ~dll_directory_scope() {
    if (cookie_) {
      remove_(cookie_);
    } else {
      ::SetDllDirectoryW(L"");  // the current folder stays out of the search
    }
  }
  bool added() const { return cookie_ != nullptr; }

 private:
  using RemoveFn = BOOL(WINAPI*)(DLL_DIRECTORY_COOKIE);
  RemoveFn remove_ = nullptr;
  DLL_DIRECTORY_COOKIE cookie_ = nullptr;
};

// std::u16string <-> std::wstring: both are UTF-16 on Windows.
inline std::wstring W(std::u16string_view s) { return {s.begin(), s.end()}; }
inline std::u16string U(std::wstring_view s) { return {s.begin(), s.end()}; }
inline const wchar_t* WP(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

// The system's text for a message code without the trailing line break; empty when the
// system has none.
inline std::wstring SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  return text;
}

// The system's text for an error code.
inline std::wstring SystemMessage(DWORD code) {
  std::wstring text = SystemText(code);
  return text.empty() ? L"System error " + std::to_wstring(code) : text;
}

// The text of a COM result: the system's message for it, or "OLE error XXXXXXXX" when the
// system has none.
inline std::wstring OleErrorMessage(HRESULT result) {
  std::wstring text = SystemText(static_cast<DWORD>(result));
  if (!text.empty()) return text;
  wchar_t hex[9] = {};
  ::swprintf(hex, 9, L"%08X", static_cast<unsigned>(result));
  return L"OLE error " + std::wstring(hex);
}

}  // namespace zorn::sys
