#include "proxy/sspi_logon.h"

#include "win/strings.h"

namespace net {
namespace {

// The token comes back in a buffer SSPI allocates; no confidentiality or
// integrity is asked for, since only the logon travels through SSPI.
constexpr ULONG kContextFlags = ISC_REQ_CONNECTION | ISC_REQ_ALLOCATE_MEMORY;

}  // namespace

SspiLogon::SspiLogon(LogonScheme scheme, const std::string& proxyHost)
    : scheme_(scheme), target_(L"HTTP/" + win::AnsiToWide(proxyHost)) {}

std::optional<std::string> SspiLogon::Step(const std::string& serverToken) {
  if (over_) return std::nullopt;
  over_ = true;  // until this step has succeeded
  PSecurityFunctionTableW sspi = win::Sspi();
  if (!sspi) return std::nullopt;
  const bool first = !context_;
  if (first) {
    std::wstring package = win::AnsiToWide(SchemeName(scheme_));
    TimeStamp expiry;
    // No identity: the logged-on user's own credentials.
    if (sspi->AcquireCredentialsHandleW(nullptr, package.data(), SECPKG_CRED_OUTBOUND, nullptr,
                                        nullptr, nullptr, nullptr, credentials_.put(),
                                        &expiry) != SEC_E_OK)
      return std::nullopt;
    credentials_.hold();
  } else if (serverToken.empty()) {
    return std::nullopt;
  }

  std::string input = serverToken;
  SecBuffer inBuffer{static_cast<unsigned long>(input.size()), SECBUFFER_TOKEN, input.data()};
  SecBufferDesc inDesc{SECBUFFER_VERSION, 1, &inBuffer};
  SecBuffer outBuffer{0, SECBUFFER_TOKEN, nullptr};
  SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &outBuffer};
  ULONG attributes = 0;
  TimeStamp expiry;
  SECURITY_STATUS status = sspi->InitializeSecurityContextW(
      credentials_.get(), first ? nullptr : context_.get(), target_.data(), kContextFlags, 0,
      SECURITY_NATIVE_DREP, first ? nullptr : &inDesc, 0,
      // Later rounds go on in the same handle; SSPI wants it passed as the new one too.
      first ? context_.put() : context_.get(), &outDesc, &attributes, &expiry);
  win::SspiBuffer token(outBuffer.pvBuffer);
  const bool made = status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED ||
                    status == SEC_I_COMPLETE_NEEDED || status == SEC_I_COMPLETE_AND_CONTINUE;
  if (first && made) context_.hold();
  if (!made) return std::nullopt;
  if ((status == SEC_I_COMPLETE_NEEDED || status == SEC_I_COMPLETE_AND_CONTINUE) &&
      sspi->CompleteAuthToken(context_.get(), &outDesc) != SEC_E_OK)
    return std::nullopt;
  if (!token || outBuffer.cbBuffer == 0) return std::nullopt;
  // A finished context answers no further round.
  over_ = status == SEC_E_OK || status == SEC_I_COMPLETE_NEEDED;
  return std::string(static_cast<const char*>(token.get()), outBuffer.cbBuffer);
}

}  // namespace net
