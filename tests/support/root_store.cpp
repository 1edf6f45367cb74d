#include "root_store.h"

#include <windows.h>

#include <wincrypt.h>

#include <memory>

#include "win/error.h"
#include "win/files.h"

namespace testfiles {

std::wstring TrustRootCertificate(const std::string& pem, RootStore store) {
  DWORD size = 0;
  if (!::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr))
    return L"no PEM certificate";
  std::string der(size, '\0');
  if (!::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr))
    return L"no PEM certificate";
  struct StoreCloser {
    void operator()(void* store) const { ::CertCloseStore(store, 0); }
  };
  const bool machine = store == RootStore::kMachine;
  const std::unique_ptr<void, StoreCloser> root(::CertOpenStore(
      CERT_STORE_PROV_SYSTEM_W, 0, 0,
      machine ? CERT_SYSTEM_STORE_LOCAL_MACHINE : CERT_SYSTEM_STORE_CURRENT_USER, L"Root"));
  if (!root)
    return machine ? L"cannot open the machine's root store" : L"cannot open the user's root store";
  if (!::CertAddEncodedCertificateToStore(root.get(), X509_ASN_ENCODING,
                                          reinterpret_cast<const BYTE*>(der.data()), size,
                                          CERT_STORE_ADD_USE_EXISTING, nullptr))
    return L"cannot add the certificate: " + win::SystemErrorText(::GetLastError());
  return L"";
}

std::wstring ForgetRevocationVerdicts() {
  wchar_t profile[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return L"no USERPROFILE";
  const std::wstring cache =
      std::wstring(profile, n) + L"\\AppData\\LocalLow\\Microsoft\\CryptnetUrlCache";
  if (!win::DirectoryExists(cache) || win::DeleteTree(cache)) return L"";
  return L"cannot delete " + cache;
}

}  // namespace testfiles
