#include "tls/tls_certificate_text.h"

#include <gtest/gtest.h>

namespace {

TEST(TlsCertificateText, NamesTheHostAndTheReasonInOurWordsOrTheSystems) {
  struct Case {
    std::uint32_t code;
    const wchar_t* reason;
  } cases[] = {
      {net::kCertExpired, L"chứng chỉ đã hết hạn"},
      {net::kCertNameMismatch, L"không đúng tên máy chủ"},
      {net::kCertUntrustedRoot, L"không rõ nơi cấp"},
      {net::kCertNoChain, L"không rõ nơi cấp"},
      {net::kCertRevoked, L"chứng chỉ đã bị nơi cấp thu hồi"},
      {net::kCertListRevoked, L"chứng chỉ đã bị nơi cấp thu hồi"},
      {0x800B0110, L"the system's words"},  // the wrong usage: no words of our own
  };
  for (const Case& c : cases)
    EXPECT_EQ(net::CertificateErrorText("update.example.vn", c.code, L"the system's words"),
              std::wstring(L"Lỗi chứng chỉ TLS của update.example.vn: ") + c.reason)
        << std::hex << c.code;
}

}  // namespace
