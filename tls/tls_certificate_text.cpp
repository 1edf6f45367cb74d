/*
 * Turns a refusal code into one message: a fixed prefix with the host, then a reason from a switch
 * that folds six codes into four texts.
 */
#include "tls/tls_certificate_text.h"

namespace net {

std::wstring CertificateErrorText(std::string_view host, std::uint32_t code,
                                  std::wstring_view systemText) {
  std::wstring text = L"Lỗi chứng chỉ TLS của ";
  text.append(host.begin(), host.end());  // hosts are ASCII by the time they reach here
  text += L": ";
  switch (code) {
    case kCertExpired:
      return text + L"chứng chỉ đã hết hạn";
    case kCertNameMismatch:
      return text + L"không đúng tên máy chủ";
    case kCertUntrustedRoot:
    case kCertNoChain:
      return text + L"không rõ nơi cấp";
    case kCertRevoked:
    case kCertListRevoked:
      return text + L"chứng chỉ đã bị nơi cấp thu hồi";
    // Codes without a text of their own end with systemText as given, even if empty.
    default:
      return text.append(systemText);
  }
}

}  // namespace net
