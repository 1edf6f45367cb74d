#include "proxy/system_proxy.h"

#include <windows.h>

#include <winhttp.h>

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
  decltype(&::WinHttpDetectAutoProxyConfigUrl) detect = nullptr;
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
    win::FindFunction(module, "WinHttpDetectAutoProxyConfigUrl", functions.detect);
    if (!functions.getUserConfig || !functions.open || !functions.getProxyForUrl ||
        !functions.closeHandle || !functions.detect)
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

const char* SchemeOf(const Url& url) { return url.secure ? "https" : "http"; }

// Asks WinHTTP what the script at `scriptUrl` names for `address`. True
// when it answered, with `*answer` the proxy or none for a direct connection.
bool AskScript(const WinHttp& api, const std::wstring& address, const Url& url,
               const std::wstring& scriptUrl, std::optional<ProxyServer>* answer) {
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
  options.lpszAutoConfigUrl = scriptUrl.c_str();
  // The script's server is whoever answers on the network: it gets no logon.
  // Wine's WinHTTP fetches it with no logon whatever this asks: no row here can tell.
  options.fAutoLogonIfChallenged = FALSE;
  Internet session(api.open(L"AutoupdateVindoran", WINHTTP_ACCESS_TYPE_NO_PROXY,
                            WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  WINHTTP_PROXY_INFO info{};
  if (!session.get() || !api.getProxyForUrl(session.get(), address.c_str(), &options, &info))
    return false;
  WinHttpText proxy(info.lpszProxy), bypass(info.lpszProxyBypass);
  answer->reset();
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && proxy)
    *answer =
        ChooseProxy(Narrow(proxy.get()), Narrow(bypass.get()), SchemeOf(url), url.host, url.port);
  return true;
}

std::optional<ChosenProxy> Automatic(const std::optional<ProxyServer>& proxy) {
  if (!proxy) return std::nullopt;
  return ChosenProxy{*proxy, false};
}

}  // namespace

std::optional<std::wstring> DetectProxyScript() {
  const WinHttp* api = LoadWinHttp();
  if (!api) return std::nullopt;
  wchar_t* found = nullptr;
  if (!api->detect(WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A, &found))
    return std::nullopt;
  WinHttpText url(found);
  if (!url || !*url) return std::nullopt;
  return std::wstring(url.get());
}

ProxyDetection& ProcessProxyDetection() {
  static ProxyDetection detection(DetectProxyScript);
  return detection;
}

std::optional<ChosenProxy> SystemProxy::For(const std::wstring& address, const Url& url) {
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
    automatic_ = detect_ || !scriptUrl_.empty();
  }

  if (automatic_) {
    // Detection first, then the script, as Windows' settings order them.
    std::optional<ProxyServer> answer;
    if (detect_) {
      const std::optional<std::wstring> detected = detection_.ScriptUrl();
      if (detected && AskScript(*api, address, url, *detected, &answer)) return Automatic(answer);
    }
    if (!scriptUrl_.empty() && AskScript(*api, address, url, scriptUrl_, &answer))
      return Automatic(answer);
    // Nothing found automatically: nor will it be for the next address.
    // The fixed setting, if any, is what Windows' own stack falls back to.
    automatic_ = false;
  }
  const std::optional<ProxyServer> fixed =
      ChooseProxy(list_, bypass_, SchemeOf(url), url.host, url.port);
  if (!fixed) return std::nullopt;
  return ChosenProxy{*fixed, true};
}

}  // namespace net
