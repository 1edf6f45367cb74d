#include "tls/tls_channel.h"

#define SECURITY_WIN32
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS
#include <windows.h>

#include <schannel.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tls/tls_certificate_text.h"
#include "tls/tls_host_address.h"
#include "tls/tls_revocation.h"
#include "win/error.h"
#include "win/handles.h"
#include "win/sspi.h"
#include "win/strings.h"
#include "win/winsock_session.h"

namespace net {
namespace {

static_assert(kCertExpired == static_cast<std::uint32_t>(CERT_E_EXPIRED));
static_assert(kCertNameMismatch == static_cast<std::uint32_t>(CERT_E_CN_NO_MATCH));
static_assert(kCertUntrustedRoot == static_cast<std::uint32_t>(CERT_E_UNTRUSTEDROOT));
static_assert(kCertNoChain == static_cast<std::uint32_t>(CERT_E_CHAINING));
static_assert(kCertRevoked == static_cast<std::uint32_t>(CERT_E_REVOKED));
static_assert(kCertListRevoked == static_cast<std::uint32_t>(CRYPT_E_REVOKED));
static_assert(kTrustIsRevoked == CERT_TRUST_IS_REVOKED);
static_assert(kTrustRevocationUnknown == CERT_TRUST_REVOCATION_STATUS_UNKNOWN);
static_assert(kTrustRevocationOffline == CERT_TRUST_IS_OFFLINE_REVOCATION);

using win::Sspi;

constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                ISC_REQ_CONFIDENTIALITY | ISC_REQ_EXTENDED_ERROR |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                ISC_REQ_MANUAL_CRED_VALIDATION;

// Encrypted bytes are received into a buffer this big, taking whatever the
// socket holds: under Wine each receive is a round trip to its server, so
// one receive should bring many records (a record is at most about 16 KiB).
constexpr size_t kReceiveBuffer = 1 << 20;
// The least room a receive is given: more than one whole record.
constexpr size_t kLeastRoom = 64 * 1024;
// The first byte of a TLS record that carries an alert (its content type).
constexpr unsigned char kAlertRecord = 21;

std::wstring StatusText(SECURITY_STATUS status) {
  return win::SystemErrorText(static_cast<DWORD>(status));
}

[[noreturn]] void ThrowTlsError(const std::string& host, SECURITY_STATUS status) {
  throw win::Error(L"Lỗi kết nối TLS với " + win::AnsiToWide(host) + L": " + StatusText(status));
}

struct CertContextTraits {
  using Type = PCCERT_CONTEXT;
  static Type Invalid() { return nullptr; }
  static void Close(Type c) { ::CertFreeCertificateContext(c); }
};
struct CertChainTraits {
  using Type = PCCERT_CHAIN_CONTEXT;
  static Type Invalid() { return nullptr; }
  static void Close(Type c) { ::CertFreeCertificateChain(c); }
};
struct AltNamesTraits {  // decoded with CRYPT_DECODE_ALLOC_FLAG
  using Type = CERT_ALT_NAME_INFO*;
  static Type Invalid() { return nullptr; }
  static void Close(Type n) { ::LocalFree(n); }
};

SecBuffer Buffer(unsigned long type, void* data = nullptr, size_t size = 0) {
  SecBuffer buffer;
  buffer.cbBuffer = static_cast<unsigned long>(size);
  buffer.BufferType = type;
  buffer.pvBuffer = data;
  return buffer;
}

// How long the revocation lists of one chain may take to fetch in all: a
// list server that swallows packets costs a handshake this much at most.
constexpr DWORD kRevocationFetchMs = 5000;

[[noreturn]] void ThrowCertificateError(const std::string& host, DWORD error) {
  throw win::Error(CertificateErrorText(host, error, win::SystemErrorText(error)));
}

// The chain of `certificate` as the machine's engine builds it for a TLS
// server, its revocation checked below the root when `checkRevocation`.
// Only the machine's roots count: a root that any user may add to their own
// store needs no administrator, and this process runs as one.
win::Unique<CertChainTraits> ServerChain(PCCERT_CONTEXT certificate, const std::string& host,
                                         bool checkRevocation) {
  CERT_CHAIN_PARA chainPara{};
  chainPara.cbSize = sizeof chainPara;
  char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
  LPSTR usages[] = {serverAuth};
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  chainPara.dwUrlRetrievalTimeout = kRevocationFetchMs;
  const DWORD flags = checkRevocation ? CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT |
                                            CERT_CHAIN_REVOCATION_ACCUMULATIVE_TIMEOUT
                                      : 0;
  win::Unique<CertChainTraits> chain;
  if (!::CertGetCertificateChain(HCCE_LOCAL_MACHINE, certificate, nullptr, certificate->hCertStore,
                                 &chainPara, flags, nullptr, chain.put()))
    ThrowCertificateError(host, ::GetLastError());
  return chain;
}

// The IP-address names of `certificate`'s subjectAltName, as raw bytes.
std::vector<std::string> IpAddressNames(PCCERT_CONTEXT certificate) {
  std::vector<std::string> addresses;
  const CERT_INFO* info = certificate->pCertInfo;
  const CERT_EXTENSION* extension =
      ::CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  win::Unique<AltNamesTraits> names;
  DWORD size = 0;
  if (!extension || !::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME,
                                           extension->Value.pbData, extension->Value.cbData,
                                           CRYPT_DECODE_ALLOC_FLAG, nullptr, names.put(), &size))
    return addresses;
  for (DWORD i = 0; i < names.get()->cAltEntry; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names.get()->rgAltEntry[i];
    if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS)
      addresses.emplace_back(reinterpret_cast<const char*>(entry.IPAddress.pbData),
                             entry.IPAddress.cbData);
  }
  return addresses;
}

// SECURITY_FLAG_IGNORE_CERT_CN_INVALID, which wininet.h holds.
constexpr DWORD kIgnoreCertificateName = 0x00001000;

// The SSL policy's verdict on `chain` for a server named `host` (0 when it
// passes), leaving the name out when `ignoreName`.
DWORD PolicyError(PCCERT_CHAIN_CONTEXT chain, const std::string& host, bool ignoreName) {
  std::wstring serverName = win::AnsiToWide(host);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = ignoreName ? kIgnoreCertificateName : 0;
  ssl.pwszServerName = serverName.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS verdict{};
  verdict.cbSize = sizeof verdict;
  if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &verdict))
    return ::GetLastError();
  return verdict.dwError;
}

// The server's certificate judged by the machine's chain engine for a TLS
// server named `host`; a refusal throws with the host and the reason.
//
// A certificate on its CA's revocation list is refused: the policy sees it
// in the chain that checked the lists. Where a list cannot be had (its
// server unreachable, or a certificate names none) the chain is judged as
// if none had been asked for, so a player cut off from the CA still
// updates. Not every SSL policy can be told to overlook an unknown
// revocation (Wine's reports it in place of a wrong name), hence a second
// chain rather than the policy's flags.
void VerifyServerCertificate(PCtxtHandle context, const std::string& host) {
  win::Unique<CertContextTraits> certificate;
  SECURITY_STATUS status =
      Sspi()->QueryContextAttributesW(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, certificate.put());
  if (status != SEC_E_OK || !certificate)
    throw win::Error(
        CertificateErrorText(host, static_cast<std::uint32_t>(status), StatusText(status)));

  win::Unique<CertChainTraits> chain = ServerChain(certificate.get(), host, true);
  const Revocation revocation = RevocationOf(chain.get()->TrustStatus.dwErrorStatus);
  if (revocation == Revocation::kUnknown) chain = ServerChain(certificate.get(), host, false);

  DWORD error = PolicyError(chain.get(), host, false);
  // Windows' policy matches a server given by its address to the
  // certificate's IP-address names; Wine's only to DNS names, so the address
  // is matched here and the policy asked again for all but the name.
  if (error == static_cast<DWORD>(CERT_E_CN_NO_MATCH) &&
      NamesIpv4Host(host, IpAddressNames(certificate.get())))
    error = PolicyError(chain.get(), host, true);
  // Wine's SSL policy passes a chain that never reached a root at all.
  if (error == 0 && (chain.get()->TrustStatus.dwErrorStatus & CERT_TRUST_IS_PARTIAL_CHAIN))
    error = static_cast<DWORD>(CERT_E_CHAINING);
  if (error != 0) ThrowCertificateError(host, error);
}

}  // namespace

struct TlsChannel::State {
  SOCKET socket = INVALID_SOCKET;
  std::string host;
  std::wstring serverName;
  win::SspiCredentials credentials;
  win::SspiContext context;  // made with the credentials: ends before them
  SecPkgContext_StreamSizes sizes{};
  // Encrypted bytes received; [inStart, inEnd) are not yet decrypted.
  std::vector<char> in;
  size_t inStart = 0;
  size_t inEnd = 0;
  // Decrypted bytes that did not fit the caller's buffer.
  std::string plain;
  size_t plainStart = 0;
  bool ended = false;          // the server ended the session or the connection
  bool closeNotified = false;  // by its closing alert

  void AcquireCredentials() {
    // TLS 1.3 where the system accepts it, TLS 1.2 alone where it refuses the pair.
    for (DWORD protocols :
         {DWORD{SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT}, DWORD{SP_PROT_TLS1_2_CLIENT}}) {
      SCHANNEL_CRED cred{};
      cred.dwVersion = SCHANNEL_CRED_VERSION;
      cred.grbitEnabledProtocols = protocols;
      cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
      TimeStamp expiry;
      SECURITY_STATUS status = Sspi()->AcquireCredentialsHandleW(
          nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &cred,
          nullptr, nullptr, credentials.put(), &expiry);
      if (status == SEC_E_OK) {
        credentials.hold();
        return;
      }
      if (protocols == SP_PROT_TLS1_2_CLIENT) ThrowTlsError(host, status);
    }
  }

  // Receives more encrypted bytes after [inStart, inEnd); 0 or the Winsock
  // error code, `*received` 0 when the connection is closed.
  int ReceiveMore(size_t* received) {
    if (inStart == inEnd) inStart = inEnd = 0;
    if (in.size() < kReceiveBuffer) in.resize(kReceiveBuffer);
    if (in.size() - inEnd < kLeastRoom) {
      std::memmove(in.data(), in.data() + inStart, inEnd - inStart);
      inEnd -= inStart;
      inStart = 0;
      if (in.size() - inEnd < kLeastRoom) in.resize(inEnd + kLeastRoom);
    }
    int n = ::recv(socket, in.data() + inEnd, static_cast<int>(in.size() - inEnd), 0);
    if (n == SOCKET_ERROR) return ::WSAGetLastError();
    inEnd += static_cast<size_t>(n);
    *received = static_cast<size_t>(n);
    return 0;
  }

  void ReceiveDuringHandshake() {
    size_t n = 0;
    if (int error = ReceiveMore(&n)) ThrowSocketError(error);
    if (n == 0) ThrowSocketError(WSAECONNRESET);
  }

  // One InitializeSecurityContext step on what has been received; sends the
  // token it makes. Leaves in [inStart, inEnd) what the step did not take.
  SECURITY_STATUS Step(bool first) {
    SecBuffer input[2] = {Buffer(SECBUFFER_TOKEN, in.data() + inStart, inEnd - inStart),
                          Buffer(SECBUFFER_EMPTY)};
    SecBufferDesc inputDesc{SECBUFFER_VERSION, 2, input};
    SecBuffer output[1] = {Buffer(SECBUFFER_TOKEN)};
    SecBufferDesc outputDesc{SECBUFFER_VERSION, 1, output};
    ULONG attributes = 0;
    SECURITY_STATUS status = Sspi()->InitializeSecurityContextW(
        credentials.get(), first ? nullptr : context.get(), serverName.data(), kContextFlags, 0, 0,
        first ? nullptr : &inputDesc, 0, first ? context.put() : nullptr, &outputDesc, &attributes,
        nullptr);
    win::SspiBuffer token(output[0].pvBuffer);
    if (first && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)) context.hold();
    if (status == SEC_E_INCOMPLETE_MESSAGE || status == SEC_I_INCOMPLETE_CREDENTIALS) return status;
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) return status;
    if (token && output[0].cbBuffer != 0) {
      if (int error = SendBytes(socket, static_cast<const char*>(token.get()), output[0].cbBuffer))
        ThrowSocketError(error);
    }
    if (!first)
      inStart = input[1].BufferType == SECBUFFER_EXTRA ? inEnd - input[1].cbBuffer : inEnd;
    return status;
  }

  void Handshake() {
    bool askedForCertificate = false;
    SECURITY_STATUS status = Step(true);
    while (status != SEC_E_OK) {
      switch (status) {
        case SEC_I_CONTINUE_NEEDED:
          if (inStart == inEnd) ReceiveDuringHandshake();
          break;
        case SEC_E_INCOMPLETE_MESSAGE:
          ReceiveDuringHandshake();
          break;
        case SEC_I_INCOMPLETE_CREDENTIALS:
          // The server asked for a client certificate: go on without one,
          // once. Wine's SChannel never asks (GnuTLS answers the request
          // with no certificate itself), so no test here reaches this.
          if (!askedForCertificate) {
            askedForCertificate = true;
            break;
          }
          [[fallthrough]];
        default:
          ThrowTlsError(host, status);
      }
      status = Step(false);
    }
    status = Sspi()->QueryContextAttributesW(context.get(), SECPKG_ATTR_STREAM_SIZES, &sizes);
    if (status != SEC_E_OK) ThrowTlsError(host, status);
  }

  // Decrypts the record at inStart into `out` (up to `room` bytes, the rest
  // kept in `plain`); returns the bytes written, or false in `*complete`
  // when the record has not fully arrived.
  size_t DecryptOne(char* out, size_t room, bool* complete) {
    const bool alertRecord = static_cast<unsigned char>(in[inStart]) == kAlertRecord;
    SecBuffer buffers[4] = {Buffer(SECBUFFER_DATA, in.data() + inStart, inEnd - inStart),
                            Buffer(SECBUFFER_EMPTY), Buffer(SECBUFFER_EMPTY),
                            Buffer(SECBUFFER_EMPTY)};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    SECURITY_STATUS status = Sspi()->DecryptMessage(context.get(), &desc, 0, nullptr);
    *complete = status != SEC_E_INCOMPLETE_MESSAGE;
    if (!*complete) return 0;
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED)
      ThrowTlsError(host, status);
    const SecBuffer* data = nullptr;
    const SecBuffer* extra = nullptr;
    for (const SecBuffer& b : buffers) {
      if (b.BufferType == SECBUFFER_DATA) data = &b;
      if (b.BufferType == SECBUFFER_EXTRA) extra = &b;
    }
    size_t written = 0;
    if (data && data->cbBuffer != 0) {
      const char* bytes = static_cast<const char*>(data->pvBuffer);
      written = std::min<size_t>(data->cbBuffer, room);
      std::memcpy(out, bytes, written);
      plain.assign(bytes + written, data->cbBuffer - written);
      plainStart = 0;
    }
    inStart = extra ? inEnd - extra->cbBuffer : inEnd;
    // A closing alert ends the session. Wine's SChannel hands it back as an
    // empty record that decrypted well; the record's type, in the clear
    // below TLS 1.3 (all that Wine 8 offers), tells it from empty data.
    const bool empty = !data || data->cbBuffer == 0;
    if (status == SEC_I_CONTEXT_EXPIRED || (status == SEC_E_OK && empty && alertRecord))
      closeNotified = ended = true;
    // So does a request to renegotiate, except where it only carries the
    // server's news after a TLS 1.3 handshake (Windows hands its session
    // tickets over this way), which the context takes in and the session
    // goes on. Under Wine that news never comes here: Wine 8's SChannel
    // offers no TLS 1.3 (a credential for TLS 1.3 alone fails every
    // handshake), so there are no tickets and no test here can reach
    // TakePostHandshake.
    if (status == SEC_I_RENEGOTIATE && !TakePostHandshake()) ended = true;
    return written;
  }

  // The same step as the handshake's, on what follows the server's news; a
  // failure of any kind ends the session.
  bool TakePostHandshake() {
    try {
      return Step(false) == SEC_E_OK;
    } catch (const win::Error&) {
      return false;
    }
  }
};

TlsChannel::TlsChannel(SOCKET s, const std::string& host) : state_(new State) {
  if (!Sspi())
    throw win::Error(L"Lỗi kết nối TLS với " + win::AnsiToWide(host) + L": " +
                     win::SystemErrorText(ERROR_MOD_NOT_FOUND));
  state_->socket = s;
  state_->host = host;
  state_->serverName = win::AnsiToWide(host);
  state_->AcquireCredentials();
  state_->Handshake();
  VerifyServerCertificate(state_->context.get(), host);
}

TlsChannel::~TlsChannel() = default;

bool TlsChannel::EndedByAlert() const { return state_->closeNotified; }

int TlsChannel::Send(const std::string& bytes) {
  State& st = *state_;
  const size_t header = st.sizes.cbHeader;
  const size_t most = st.sizes.cbMaximumMessage;
  std::vector<char> record(header + most + st.sizes.cbTrailer);
  for (size_t done = 0; done < bytes.size();) {
    const size_t n = std::min(bytes.size() - done, most);
    std::memcpy(record.data() + header, bytes.data() + done, n);
    SecBuffer buffers[4] = {
        Buffer(SECBUFFER_STREAM_HEADER, record.data(), header),
        Buffer(SECBUFFER_DATA, record.data() + header, n),
        Buffer(SECBUFFER_STREAM_TRAILER, record.data() + header + n, st.sizes.cbTrailer),
        Buffer(SECBUFFER_EMPTY)};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    SECURITY_STATUS status = Sspi()->EncryptMessage(st.context.get(), 0, &desc, 0);
    if (status != SEC_E_OK) ThrowTlsError(st.host, status);
    const size_t total = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
    if (int error = SendBytes(st.socket, record.data(), total)) return error;
    done += n;
  }
  return 0;
}

bool TlsChannel::HoldsInput() const {
  const State& st = *state_;
  return st.ended || st.plainStart < st.plain.size() || st.inStart < st.inEnd;
}

int TlsChannel::Receive(char* buffer, size_t size, size_t* received) {
  State& st = *state_;
  size_t filled = 0;
  while (filled < size) {
    if (st.plainStart < st.plain.size()) {
      const size_t n = std::min(st.plain.size() - st.plainStart, size - filled);
      std::memcpy(buffer + filled, st.plain.data() + st.plainStart, n);
      st.plainStart += n;
      filled += n;
      continue;
    }
    if (st.ended) break;
    bool complete = false;
    if (st.inStart < st.inEnd) {
      filled += st.DecryptOne(buffer + filled, size - filled, &complete);
      if (complete) continue;
    }
    // Only wait for the network when nothing can be handed over yet.
    if (filled > 0) break;
    size_t n = 0;
    if (int error = st.ReceiveMore(&n)) return error;
    if (n == 0) st.ended = true;
  }
  *received = filled;
  return 0;
}

}  // namespace net
