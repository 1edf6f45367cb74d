#include "root_store.h"

#include <windows.h>

#include <wincrypt.h>

#include <memory>

#include "win/error.h"

namespace testfiles {

std::wstring TrustRootCertificate(const std::string& pem) {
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
  const std::unique_ptr<void, StoreCloser> root(
      ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
  if (!root) return L"cannot open the machine's root store";
  if (!::CertAddEncodedCertificateToStore(root.get(), X509_ASN_ENCODING,
                                          reinterpret_cast<const BYTE*>(der.data()), size,
                                          CERT_STORE_ADD_USE_EXISTING, nullptr))
    return L"cannot add the certificate: " + win::SystemErrorText(::GetLastError());
  return L"";
}

}  // namespace testfiles
