// trust_root add|remove CERT.der: adds a certificate to the machine's trusted root
// authorities (the "Root" system store, which the system's TLS checks chains against), or
// removes it again. Exit code 0 on success (removing one that is not there included).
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const std::wstring action = argv[1];
  const std::string der = ReadFile(argv[2]);
  unique_certificate cert(::CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size())));
  if (!cert) return 3;
  unique_store root(::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                    CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
  if (!root) return 4;
  if (action == L"add") {
    return ::CertAddCertificateContextToStore(root.get(), cert.get(),
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr)
               ? 0
               : 5;
  }
  if (action == L"remove") {
    // Wine's crypt32 leaves a certificate deleted from the store in the registry, where the
    // machine's root store keeps it (as Windows does) under its SHA-1 hash; the key goes.
    BYTE hash[20];
    DWORD size = sizeof hash;
    if (!::CertGetCertificateContextProperty(cert.get(), CERT_SHA1_HASH_PROP_ID, hash, &size))
      return 6;
    std::wstring key = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";
    for (DWORD i = 0; i < size; ++i) {
      key += L"0123456789ABCDEF"[hash[i] >> 4];
      key += L"0123456789ABCDEF"[hash[i] & 15];
    }
    const LSTATUS status = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? 0 : 7;
  }
  return 2;
}
