// Speed figures of the transfer engine for scripts/bench.sh. Each call makes
// one measure in a process of its own, so the peak working set it prints
// belongs to that measure alone. Prints key=value lines; judges nothing.
//
//   download URL PATH              StartDownload shown in a real window
//   bare URL PATH                  a minimal GET over a socket, for reference
//   download-many BASEURL DIR N    N files f0000.bin... through StartDownload
//   bare-many BASEURL DIR N        the same files through the minimal GET
//   client URL PATH READ_MS        HttpClient::Get alone (where time goes)
//   md5 FILE                       FileMd5Hex of one file
//   md5-many DIR N LIST            FileMd5Hex of N files, digests into LIST
//   md5-parts FILE DIR N           reading, CryptoAPI set-up and hashing apart
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/download.h"
#include "net/file_probe.h"
#include "net/http_client.h"
#include "net/winsock_session.h"
#include "ui/main_form_design.h"
#include "ui/progress_bar.h"
#include "ui/static_text.h"
#include "ui/synchronize.h"
#include "win/handles.h"
#include "win/strings.h"

namespace {

constexpr size_t kBufferSize = 1 << 20;
constexpr UINT kWorkerDone = WM_APP + 7;

double Seconds() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / frequency;
}

double PeakWorkingSetMiB() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<double>(counters.PeakWorkingSetSize) / 1048576.0;
}

void Print(const char* key, double value) { std::printf("%s=%.6g\n", key, value); }
void Print(const char* key, const std::wstring& value) {
  std::printf("%s=%s\n", key, win::WideToUtf8(value).c_str());
}

std::wstring NameOf(int i) {
  wchar_t name[32];
  std::swprintf(name, 32, L"f%04d.bin", i);
  return name;
}

int64_t SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// ---------------------------------------------------------------------------
// The display: a real top-level window with the per-file bar and the two
// labels that the main window's download sets, fed through Synchronize.

class BenchWindow final : public net::DownloadDisplay {
 public:
  void Create(bool visible) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"VindoranTransferBench";
    ::RegisterClassW(&wc);
    RECT r{0, 0, ui::kFormWidth, ui::kFormHeight};
    ::AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    hwnd_ = ::CreateWindowExW(0, wc.lpszClassName, L"transfer_bench", WS_OVERLAPPEDWINDOW, 0, 0,
                              r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance,
                              nullptr);
    bar_.Create(hwnd_, ui::kBars[1], 96);
    percentText_.Create(hwnd_, ui::DesignOf(ui::LabelId::textPhanTram1), 96);
    speedText_.Create(hwnd_, ui::DesignOf(ui::LabelId::TextAllProgress), 96);
    if (visible) {
      ::ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
      ::UpdateWindow(hwnd_);
    }
  }

  // Runs `job` on a worker while this (the UI) thread runs the message loop.
  void RunWorker(const std::function<void()>& job) {
    std::thread worker([&] {
      job();
      ::PostMessageW(hwnd_, kWorkerDone, 0, 0);
    });
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    worker.join();
  }

  void ShowFileProgress(int percent, const std::optional<std::wstring>& speedLine) override {
    double start = Seconds();
    ui::Synchronize([&] {
      bar_.SetPosition(percent);
      percentText_.SetCaption(std::to_wstring(percent) + L"%");
      if (speedLine) speedText_.SetCaption(*speedLine);
    });
    handOverSeconds_ += Seconds() - start;
    ++handOvers_;
  }

  // No modal box in a benchmark: the message is kept and printed.
  void ShowMessage(const std::wstring& text) override {
    ui::Synchronize([&] { messages_.push_back(text); });
  }

  void PrintFigures() const {
    Print("handovers", static_cast<double>(handOvers_));
    Print("handover_ms", handOverSeconds_ * 1000);
    Print("bar_position", static_cast<double>(bar_.Position()));
    Print("speed_label", speedText_.Caption());
    for (const auto& m : messages_) Print("message", m);
  }
  size_t MessageCount() const { return messages_.size(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kWorkerDone) {
      ::PostQuitMessage(0);
      return 0;
    }
    if (message == WM_CLOSE) return 0;  // the worker decides when it ends
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }

  HWND hwnd_ = nullptr;  // left to process exit: destroying a shown window stalls under Wine
  ui::ProgressBar bar_;
  ui::StaticText percentText_;
  ui::StaticText speedText_;
  int64_t handOvers_ = 0;
  double handOverSeconds_ = 0;
  std::vector<std::wstring> messages_;
};

std::unique_ptr<BenchWindow> MakeWindow() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  ui::InitUiThread();
  auto window = std::make_unique<BenchWindow>();
  wchar_t hidden[8];
  window->Create(::GetEnvironmentVariableW(L"BENCH_HIDDEN", hidden, 8) == 0);
  return window;
}

int Download(const std::wstring& url, const std::wstring& path) {
  Print("peak_ws_start_mib", PeakWorkingSetMiB());
  auto window = MakeWindow();
  net::TransferProgress progress;
  bool ok = false;
  double seconds = 0;
  window->RunWorker([&] {
    double start = Seconds();
    ok = net::StartDownload(path, url, 0, progress, *window);
    seconds = Seconds() - start;
  });
  int64_t bytes = SizeOf(path);
  Print("ok", ok);
  Print("seconds", seconds);
  Print("bytes", static_cast<double>(bytes));
  Print("mbps", bytes / 1e6 / seconds);
  window->PrintFigures();
  Print("peak_ws_mib", PeakWorkingSetMiB());
  return ok ? 0 : 1;
}

int DownloadMany(const std::wstring& base, const std::wstring& dir, int count) {
  auto window = MakeWindow();
  net::TransferProgress progress;
  int failures = 0;
  double seconds = 0;
  window->RunWorker([&] {
    double start = Seconds();
    for (int i = 0; i < count; ++i) {
      if (!net::StartDownload(dir + L"\\" + NameOf(i), base + NameOf(i), 0, progress, *window))
        ++failures;
    }
    seconds = Seconds() - start;
  });
  Print("files", count);
  Print("failures", failures);
  Print("seconds", seconds);
  Print("files_per_s", count / seconds);
  window->PrintFigures();
  Print("peak_ws_mib", PeakWorkingSetMiB());
  return failures == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------
// The reference: what a plain loop over Winsock reaches on this machine.

struct Target {
  sockaddr_in address{};
  std::string request;
};

Target ParseTarget(const std::wstring& url) {
  std::string u = win::WideToUtf8(url);
  const std::string scheme = "http://";
  if (u.compare(0, scheme.size(), scheme) == 0) u.erase(0, scheme.size());
  size_t slash = u.find('/');
  std::string hostPort = u.substr(0, slash);
  std::string path = slash == std::string::npos ? "/" : u.substr(slash);
  size_t colon = hostPort.find(':');
  Target t;
  t.address.sin_family = AF_INET;
  t.address.sin_port = ::htons(static_cast<u_short>(
      colon == std::string::npos ? 80 : std::stoi(hostPort.substr(colon + 1))));
  t.address.sin_addr.s_addr = ::inet_addr(hostPort.substr(0, colon).c_str());
  t.request = "GET " + path + " HTTP/1.1\r\nHost: " + hostPort + "\r\nConnection: close\r\n\r\n";
  return t;
}

struct BareStats {
  int64_t bytes = 0;
  int64_t receives = 0;
};

bool WriteAll(HANDLE file, const char* data, size_t size) {
  DWORD written = 0;
  return size == 0 || (::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) &&
                       written == size);
}

// One GET to one file; true when the whole announced body is on disk.
bool BareGet(const Target& target, const std::wstring& path, char* buffer, BareStats& stats) {
  net::Socket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!s) return false;
  if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&target.address),
                sizeof target.address) != 0)
    return false;
  if (::send(s.get(), target.request.data(), static_cast<int>(target.request.size()), 0) !=
      static_cast<int>(target.request.size()))
    return false;

  size_t have = 0;
  std::string head;
  size_t headEnd = std::string::npos;
  while (headEnd == std::string::npos) {
    int n = ::recv(s.get(), buffer + have, static_cast<int>(kBufferSize - have), 0);
    if (n <= 0) return false;
    ++stats.receives;
    have += static_cast<size_t>(n);
    head.assign(buffer, have);
    headEnd = head.find("\r\n\r\n");
  }
  head.resize(headEnd + 2);
  std::transform(head.begin(), head.end(), head.begin(),
                 [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  if (head.compare(0, 12, "http/1.1 200") != 0) return false;
  size_t at = head.find("\r\ncontent-length:");
  if (at == std::string::npos) return false;
  const int64_t length = std::stoll(head.substr(at + 17));

  win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  int64_t body = static_cast<int64_t>(have - (headEnd + 4));
  if (!WriteAll(file.get(), buffer + headEnd + 4, static_cast<size_t>(body))) return false;
  while (body < length) {
    int n = ::recv(s.get(), buffer, static_cast<int>(kBufferSize), 0);
    if (n <= 0) break;
    ++stats.receives;
    if (!WriteAll(file.get(), buffer, static_cast<size_t>(n))) return false;
    body += n;
  }
  stats.bytes += body;
  return body == length;
}

int Bare(const std::wstring& url, const std::wstring& path) {
  Print("peak_ws_start_mib", PeakWorkingSetMiB());
  net::EnsureWinsock();
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  Target target = ParseTarget(url);
  BareStats stats;
  double start = Seconds();
  bool ok = BareGet(target, path, buffer.get(), stats);
  double seconds = Seconds() - start;
  Print("ok", ok);
  Print("seconds", seconds);
  Print("bytes", static_cast<double>(stats.bytes));
  Print("mbps", stats.bytes / 1e6 / seconds);
  Print("receives", static_cast<double>(stats.receives));
  Print("bytes_per_receive", static_cast<double>(stats.bytes) / std::max<int64_t>(stats.receives, 1));
  Print("peak_ws_mib", PeakWorkingSetMiB());
  return ok ? 0 : 1;
}

int BareMany(const std::wstring& base, const std::wstring& dir, int count) {
  net::EnsureWinsock();
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  std::vector<Target> targets;
  for (int i = 0; i < count; ++i) targets.push_back(ParseTarget(base + NameOf(i)));
  BareStats stats;
  int failures = 0;
  double start = Seconds();
  for (int i = 0; i < count; ++i) {
    if (!BareGet(targets[i], dir + L"\\" + NameOf(i), buffer.get(), stats)) ++failures;
  }
  double seconds = Seconds() - start;
  Print("files", count);
  Print("failures", failures);
  Print("seconds", seconds);
  Print("files_per_s", count / seconds);
  Print("receives", static_cast<double>(stats.receives));
  return failures == 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Where the time goes.

struct FileSink final : net::BodySink {
  HANDLE file;
  explicit FileSink(HANDLE f) : file(f) {}
  void Write(const char* data, size_t n) override {
    if (!WriteAll(file, data, n)) win::ThrowLastError();
  }
};

// The project's client alone: no HEAD, no progress, no window. A read
// time-out other than 0 makes the client wait in select before each receive.
int Client(const std::wstring& url, const std::wstring& path, DWORD readMs) {
  auto client = net::MakeHttpClient();
  client->SetConnectTimeout(15000);
  client->SetReadTimeout(readMs);
  int64_t works = 0;
  client->OnWork([&](int64_t) { ++works; });
  double seconds = 0;
  {
    win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 1;
    FileSink sink(file.get());
    double start = Seconds();
    client->Get(url, sink);
    seconds = Seconds() - start;
  }
  int64_t bytes = SizeOf(path);
  Print("seconds", seconds);
  Print("mbps", bytes / 1e6 / seconds);
  Print("work_events", static_cast<double>(works));
  Print("bytes_per_work_event", static_cast<double>(bytes) / std::max<int64_t>(works, 1));
  return 0;
}

int Md5(const std::wstring& path) {
  double start = Seconds();
  std::wstring digest = net::FileMd5Hex(path);
  double seconds = Seconds() - start;
  Print("digest", digest);
  Print("seconds", seconds);
  Print("mbps", SizeOf(path) / 1e6 / seconds);
  Print("peak_ws_mib", PeakWorkingSetMiB());
  return digest.empty() ? 1 : 0;
}

int Md5Many(const std::wstring& dir, int count, const std::wstring& list) {
  std::vector<std::wstring> names, digests(count);
  for (int i = 0; i < count; ++i) names.push_back(NameOf(i));
  double start = Seconds();
  for (int i = 0; i < count; ++i) digests[i] = net::FileMd5Hex(dir + L"\\" + names[i]);
  double seconds = Seconds() - start;
  int64_t bytes = 0;
  FILE* out = ::_wfopen(list.c_str(), L"wb");
  if (!out) return 1;
  for (int i = 0; i < count; ++i) {
    bytes += SizeOf(dir + L"\\" + names[i]);
    std::fprintf(out, "%s  %s\n", win::WideToUtf8(digests[i]).c_str(),
                 win::WideToUtf8(names[i]).c_str());
  }
  std::fclose(out);
  Print("files", count);
  Print("seconds", seconds);
  Print("files_per_s", count / seconds);
  Print("mbps", bytes / 1e6 / seconds);
  return 0;
}

// Reads a file through the 1 MiB buffer the way FileMd5Hex does, hashing
// with `hash` (or not at all when it is 0).
int64_t ReadThrough(const std::wstring& path, BYTE* buffer, HCRYPTHASH hash) {
  win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return -1;
  int64_t total = 0;
  DWORD read = 0;
  while (::ReadFile(file.get(), buffer, static_cast<DWORD>(kBufferSize), &read, nullptr) &&
         read > 0) {
    if (hash && !::CryptHashData(hash, buffer, read, 0)) return -1;
    total += read;
  }
  return total;
}

int Md5Parts(const std::wstring& big, const std::wstring& dir, int count) {
  std::unique_ptr<BYTE[]> buffer(new BYTE[kBufferSize]);
  HCRYPTPROV provider = 0;
  if (!::CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
    return 1;

  // Hashing alone, over memory: CryptoAPI's MD5 speed.
  std::fill(buffer.get(), buffer.get() + kBufferSize, BYTE{0x5a});
  HCRYPTHASH hash = 0;
  ::CryptCreateHash(provider, CALG_MD5, 0, 0, &hash);
  double start = Seconds();
  for (int i = 0; i < 256; ++i) ::CryptHashData(hash, buffer.get(), static_cast<DWORD>(kBufferSize), 0);
  double hashSeconds = Seconds() - start;
  ::CryptDestroyHash(hash);
  Print("cryptoapi_md5_memory_mbps", 256.0 * kBufferSize / 1e6 / hashSeconds);

  // Reading alone, the big file.
  start = Seconds();
  int64_t bytes = ReadThrough(big, buffer.get(), 0);
  double readSeconds = Seconds() - start;
  Print("read_big_mbps", bytes / 1e6 / readSeconds);

  // The small files: opening and reading alone, then one context per file.
  start = Seconds();
  for (int i = 0; i < count; ++i) ReadThrough(dir + L"\\" + NameOf(i), buffer.get(), 0);
  Print("read_small_us_per_file", (Seconds() - start) * 1e6 / count);
  start = Seconds();
  for (int i = 0; i < count; ++i) {
    HCRYPTPROV p = 0;
    HCRYPTHASH h = 0;
    ::CryptAcquireContextW(&p, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
    ::CryptCreateHash(p, CALG_MD5, 0, 0, &h);
    ::CryptDestroyHash(h);
    ::CryptReleaseContext(p, 0);
  }
  Print("context_us_per_file", (Seconds() - start) * 1e6 / count);
  ::CryptReleaseContext(provider, 0);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> a(argv, argv + argc);
  auto usage = [] {
    std::fprintf(stderr, "usage: see the head of bench/transfer_bench.cpp\n");
    return 2;
  };
  if (argc < 3) return usage();
  const std::wstring& mode = a[1];
  int rc = 2;
  try {
    if (mode == L"download" && argc == 4) rc = Download(a[2], a[3]);
    else if (mode == L"bare" && argc == 4) rc = Bare(a[2], a[3]);
    else if (mode == L"download-many" && argc == 5) rc = DownloadMany(a[2], a[3], std::stoi(a[4]));
    else if (mode == L"bare-many" && argc == 5) rc = BareMany(a[2], a[3], std::stoi(a[4]));
    else if (mode == L"client" && argc == 5) rc = Client(a[2], a[3], static_cast<DWORD>(std::stoul(a[4])));
    else if (mode == L"md5" && argc == 3) rc = Md5(a[2]);
    else if (mode == L"md5-many" && argc == 5) rc = Md5Many(a[2], std::stoi(a[3]), a[4]);
    else if (mode == L"md5-parts" && argc == 5) rc = Md5Parts(a[2], a[3], std::stoi(a[4]));
    else return usage();
  } catch (const win::Error& e) {
    std::fprintf(stderr, "error: %s\n", win::WideToUtf8(e.text()).c_str());
    rc = 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    rc = 1;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // Straight out: tearing down a shown window stalls under Wine without a
  // window manager, and the figures are out already.
  ::ExitProcess(static_cast<UINT>(rc));
}
