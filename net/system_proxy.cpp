#include "net/system_proxy.h"

#include <windows.h>

#include <winhttp.h>

#include <atomic>
#include <memory>

#include "win/handles.h"
#include "win/strings.h"
#include "win/system_function.h"

namespace net {
namespace {

// Loaded at the first question, so a process that never asks does not load
// winhttp.dll and what comes with it.
struct WinHttp {
  decltype(&::WinHttpGetIEProxyConfigForCurrentUser) getUserConfig = nullptr;
  decltype(&::WinHttpOpen) open = nullptr;
  decltype(&::WinHttpGetProxyForUrl) getProxyForUrl = nullptr;
  decltype(&::WinHttpCloseHandle) closeHandle = nullptr;
};

// The functions, or nullptr when the system has no usable winhttp.dll. The
// library stays loaded for the process.
const WinHttp* LoadWinHttp() {
  static const WinHttp* const loaded = []() -> const WinHttp* {
    HMODULE module = win::LoadSystemLibrary(L"winhttp.dll");
    if (!module) return nullptr;
    static WinHttp functions;
    win::FindFunction(module, "WinHttpGetIEProxyConfigForCurrentUser", functions.getUserConfig);
    win::FindFunction(module, "WinHttpOpen", functions.open);
    win::FindFunction(module, "WinHttpGetProxyForUrl", functions.getProxyForUrl);
    win::FindFunction(module, "WinHttpCloseHandle", functions.closeHandle);
    if (!functions.getUserConfig || !functions.open || !functions.getProxyForUrl ||
        !functions.closeHandle)
      return nullptr;
    return &functions;
  }();
  return loaded;
}

// Strings WinHTTP hands over are the caller's to free with GlobalFree.
struct GlobalFreer {
  void operator()(wchar_t* text) const { ::GlobalFree(text); }
};
using WinHttpText = std::unique_ptr<wchar_t, GlobalFreer>;

std::string Narrow(const wchar_t* text) { return text ? win::WideToUtf8(text) : std::string(); }

// Only ever made after LoadWinHttp succeeded.
struct InternetTraits {
  using Type = HINTERNET;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { LoadWinHttp()->closeHandle(h); }
};
using Internet = win::Unique<InternetTraits>;

// Detection (WPAD) that found nothing can take seconds on a network without
// it; one failure holds for the rest of the process.
std::atomic<bool> detectionFailed{false};

}  // namespace

namespace {
const char* SchemeOf(const Url& url) { return url.secure ? "https" : "http"; }
}  // namespace

std::optional<ProxyServer> SystemProxy::For(const std::wstring& address, const Url& url) {
  const WinHttp* api = LoadWinHttp();
  if (!api) return std::nullopt;
  if (!read_) {
    read_ = true;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!api->getUserConfig(&config)) return std::nullopt;
    WinHttpText proxy(config.lpszProxy), bypass(config.lpszProxyBypass),
        script(config.lpszAutoConfigUrl);
    list_ = Narrow(proxy.get());
    bypass_ = Narrow(bypass.get());
    if (script) scriptUrl_ = script.get();
    detect_ = config.fAutoDetect != FALSE;
    if (detect_ && scriptUrl_.empty() && detectionFailed) detect_ = false;
    automatic_ = detect_ || !scriptUrl_.empty();
  }

  if (automatic_) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (detect_) {
      options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!scriptUrl_.empty()) {
      options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
      options.lpszAutoConfigUrl = scriptUrl_.c_str();
    }
    options.fAutoLogonIfChallenged = TRUE;
    Internet session(api->open(L"AutoupdateVindoran", WINHTTP_ACCESS_TYPE_NO_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    WINHTTP_PROXY_INFO info{};
    if (session.get() && api->getProxyForUrl(session.get(), address.c_str(), &options, &info)) {
      WinHttpText proxy(info.lpszProxy), bypass(info.lpszProxyBypass);
      if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !proxy) return std::nullopt;
      return ChooseProxy(Narrow(proxy.get()), Narrow(bypass.get()), SchemeOf(url), url.host,
                         url.port);
    }
    // Nothing found automatically: nor will it be for the next address.
    // The fixed setting, if any, is what Windows' own stack falls back to.
    if (scriptUrl_.empty()) detectionFailed = true;
    automatic_ = false;
  }
  return ChooseProxy(list_, bypass_, SchemeOf(url), url.host, url.port);
}

}  // namespace net
