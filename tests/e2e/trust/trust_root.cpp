// trust_root add|remove CERT.der: adds a certificate to the machine's trusted root
// authorities (the "Root" system store, which the system's TLS checks chains against), or
// removes it again. Exit code 0 on success (removing one that is not there included). It
// writes a line before it does anything (a run that wrote nothing never started: the test
// harness starts it once more then), and the step that failed.
#include <cstdio>
#include <string>

#include "sys/win.h"

#include <wincrypt.h>  // after sys/win.h, which brings in <windows.h>

namespace {

void CloseStore(HCERTSTORE store) { ::CertCloseStore(store, 0); }
using unique_store = zorn::sys::unique_any<zorn::sys::null_traits<HCERTSTORE, CloseStore>>;
void FreeCertificate(PCCERT_CONTEXT cert) { ::CertFreeCertificateContext(cert); }
using unique_certificate =
    zorn::sys::unique_any<zorn::sys::null_traits<PCCERT_CONTEXT, FreeCertificate>>;

std::string ReadFile(const wchar_t* path) {
  zorn::sys::unique_file file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
  std::string data;
  if (!file) return data;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    data.append(buffer, got);
  return data;
}

// Runs the action; returns the step that failed, or nullptr.
const char* Run(const std::wstring& action, const wchar_t* path) {
  const std::string der = ReadFile(path);
  unique_certificate cert(::CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size())));
  if (!cert) return "the certificate cannot be read";
  unique_store root(::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                    CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
  if (!root) return "the Root store cannot be opened";
  if (action == L"add") {
    return ::CertAddCertificateContextToStore(root.get(), cert.get(),
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr)
               ? nullptr
               : "the certificate was not added";
  }
  // Wine's crypt32 leaves a certificate deleted from the store in the registry, where the
  // machine's root store keeps it (as Windows does) under its SHA-1 hash; the key goes.
  BYTE hash[20];
  DWORD size = sizeof hash;
  if (!::CertGetCertificateContextProperty(cert.get(), CERT_SHA1_HASH_PROP_ID, hash, &size))
    return "the certificate has no hash";
  std::wstring key = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";
  for (DWORD i = 0; i < size; ++i) {
    key += L"0123456789ABCDEF"[hash[i] >> 4];
    key += L"0123456789ABCDEF"[hash[i] & 15];
  }
  const LSTATUS status = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND
             ? nullptr
             : "the certificate's key was not removed";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::puts("trust_root: started");
  std::fflush(stdout);
  if (argc != 3 || (std::wstring(argv[1]) != L"add" && std::wstring(argv[1]) != L"remove")) {
    std::puts("usage: trust_root add|remove CERT.der");
    return 2;
  }
  if (const char* failed = Run(argv[1], argv[2])) {
    std::printf("trust_root: %s\n", failed);
    return 1;
  }
  return 0;
}
