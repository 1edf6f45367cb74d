// Speed figures of the transfer engine for scripts/bench.sh. Each call makes
// one measure in a process of its own, so the peak working set it prints
// belongs to that measure alone. Prints key=value lines; judges nothing.
//
// Transfers print cpu_seconds: the process's user + kernel time during them.
//
//   download URL PATH              StartDownload shown in a real window
//   download-for URL PATH SECONDS  the same, ended after SECONDS when not done by then:
//                                  prints what reached the disk (a slow link's goodput)
//   download-blocks-for URL PATH SECONDS INDEX_URL INDEX_SIZE INDEX_SHA256 MD5 PARTIAL
//                                  the same with the file's block index, so its ranges may
//                                  go over further connections; until the file is whole
//                                  its bytes are in PARTIAL, which the caller measures
//   bare URL PATH                  a minimal GET over a socket, for reference
//   bare-select, bare-rcvtimeo, bare-select-if-dry URL PATH
//                                  the same, each receive bounded in time another way
//   download-many BASEURL DIR N    N files f0000.bin... through StartDownload
//   bare-many BASEURL DIR N        the same files through the minimal GET
//   download-capped URL PATH KIB   the same under a speed cap of KIB KiB/s: prints also the
//                                  fastest and slowest 100 ms of the transfer
//   download-nowait, download-many-nowait
//                                  as download(-many), progress posted without waiting
//   download-everybar URL PATH     as download, every change of the bar handed over
//   download-md5 URL PATH MD5      as download, the body checked against MD5 on the way,
//                                  as the game update run fetches a file of its manifest
//   client URL PATH READ_MS        HttpClient::Get alone (where time goes)
//   client-flush URL PATH READ_MS  the same, then FlushFileBuffers as StartDownload does
//   client-range URL PATH READ_MS LENGTH
//                                  the same as one range request of the first LENGTH bytes
//   client-many BASEURL N MS       HttpClient HEAD + GET of N files into memory
//   md5 FILE                       FileMd5Hex of one file
//   md5-many DIR N LIST            FileMd5Hex of N files, digests into LIST
//   md5-parts FILE DIR N           reading, CryptoAPI set-up and hashing apart
//   md5-candidate FILE, md5-candidate-many DIR N LIST
//                                  the same with a plain MD5 of our own instead of CryptoAPI
//   ui-parts N                     the cost of one hand-over, empty and with each control
//   trust-ca PEM                   puts a test CA into the prefix's root store (https rounds)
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

#include "client/http_client.h"
#include "client/speed_cap.h"
#include "root_store.h"
#include "test_files.h"
#include "transfer/download.h"
#include "transfer/download_connection.h"
#include "transfer/file_probe.h"
#include "ui/main_form_design.h"
#include "ui/progress_bar.h"
#include "ui/static_text.h"
#include "ui/synchronize.h"
#include "win/handles.h"
#include "win/strings.h"
#include "win/winsock_session.h"

namespace bench {  // md5_candidate.cpp
std::string CandidateMd5Hex(size_t (*read)(void* context, unsigned char* buffer, size_t size),
                            void* context, unsigned char* buffer, size_t bufferSize);
}

namespace {

constexpr size_t kBufferSize = 1 << 20;
constexpr UINT kWorkerDone = WM_APP + 7;
constexpr UINT kProgress = WM_APP + 8;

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

// User + kernel time of this process so far: the transfer's own CPU cost,
// steadier than wall time on a busy machine.
double CpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
           1e7;
  };
  return seconds(kernel) + seconds(user);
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
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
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

  // Off: progress is posted to the UI thread without waiting for it, to
  // measure what the waits cost. The window's own display always waits.
  void SetWaitForProgress(bool wait) { waitForProgress_ = wait; }

  void ShowFileProgress(int percent, const std::optional<std::wstring>& speedLine) override {
    double start = Seconds();
    if (waitForProgress_) {
      ui::Synchronize([&] { Apply(percent, speedLine); });
    } else {
      auto* update = new Update{percent, speedLine};
      if (!::PostMessageW(hwnd_, kProgress, 0, reinterpret_cast<LPARAM>(update))) delete update;
    }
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

  // Microseconds per hand-over of `n` calls of `work` (worker side).
  static double TimeHandOvers(int n, const std::function<void(int)>& work) {
    double start = Seconds();
    for (int i = 0; i < n; ++i) ui::Synchronize([&] { work(i); });
    return (Seconds() - start) * 1e6 / n;
  }
  ui::ProgressBar& bar() { return bar_; }
  ui::StaticText& percentText() { return percentText_; }
  ui::StaticText& speedText() { return speedText_; }

 private:
  struct Update {
    int percent;
    std::optional<std::wstring> speedLine;
  };

  void Apply(int percent, const std::optional<std::wstring>& speedLine) {
    bar_.SetPosition(percent);
    percentText_.SetCaption(std::to_wstring(percent) + L"%");
    if (speedLine) speedText_.SetCaption(*speedLine);
  }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kProgress) {
      std::unique_ptr<Update> update(reinterpret_cast<Update*>(lParam));
      auto* self = reinterpret_cast<BenchWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      self->Apply(update->percent, update->speedLine);
      return 0;
    }
    if (message == kWorkerDone) {
      ::PostQuitMessage(0);
      return 0;
    }
    if (message == WM_CLOSE) return 0;  // the worker decides when it ends
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }

  bool waitForProgress_ = true;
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

// Ends the process `seconds` after it is armed, unless disarmed first, with
// the figures of what reached the disk by then: on a slow link a whole file
// could take an hour.
class Deadline {
 public:
  Deadline(std::wstring path, double seconds) : path_(std::move(path)), seconds_(seconds) {}
  ~Deadline() {
    if (thread_.joinable()) {
      ::SetEvent(done_.get());
      thread_.join();
    }
  }
  void Arm() {
    if (seconds_ <= 0) return;
    double start = Seconds();
    thread_ = std::thread([this, start] {
      if (::WaitForSingleObject(done_.get(), static_cast<DWORD>(seconds_ * 1000)) == WAIT_OBJECT_0)
        return;
      double seconds = Seconds() - start;
      // The download writes into PATH.tmp until it is complete.
      int64_t bytes = std::max<int64_t>(SizeOf(path_ + L".tmp"), 0);
      Print("ok", 0.0);
      Print("ended", std::wstring(L"deadline"));
      Print("seconds", seconds);
      Print("bytes", static_cast<double>(bytes));
      Print("mbps", bytes / 1e6 / seconds);
      std::fflush(stdout);
      ::ExitProcess(0);
    });
  }

 private:
  std::wstring path_;
  double seconds_;
  win::Handle done_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::thread thread_;
};

// While a download runs, reads how far its PATH.tmp has grown every 100 ms:
// how steady the line is under a speed cap.
class Pace {
 public:
  explicit Pace(const std::wstring& tmp) : tmp_(tmp) {
    thread_ = std::thread([this] {
      while (::WaitForSingleObject(done_.get(), 100) == WAIT_TIMEOUT)
        samples_.push_back(std::max<int64_t>(SizeOf(tmp_), 0));
    });
  }
  ~Pace() { Stop(); }
  void Stop() {
    if (!thread_.joinable()) return;
    ::SetEvent(done_.get());
    thread_.join();
  }
  // The fastest and slowest 100 ms, in MB/s, of those wholly within the
  // transfer (the first and the last may hold its start and end).
  void Report() {
    Stop();
    std::vector<double> rates;
    for (size_t i = 2; i + 1 < samples_.size(); ++i)
      if (samples_[i - 1] > 0) rates.push_back((samples_[i] - samples_[i - 1]) / 1e6 / 0.1);
    if (rates.empty()) return;
    ::Print("fastest_100ms_mbps", *std::max_element(rates.begin(), rates.end()));
    ::Print("slowest_100ms_mbps", *std::min_element(rates.begin(), rates.end()));
  }

 private:
  std::wstring tmp_;
  std::vector<int64_t> samples_;
  win::Handle done_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::thread thread_;
};

int Download(const std::wstring& url, const std::wstring& path, bool wait, double limit = 0,
             int64_t barGapNs = net::kBarHandOverGapNs, const std::wstring& md5 = L"",
             uint32_t capKiB = 0, const std::optional<net::BlockSource>& blocks = std::nullopt) {
  Print("peak_ws_start_mib", PeakWorkingSetMiB());
  auto window = MakeWindow();
  window->SetWaitForProgress(wait);
  net::TransferProgress progress(net::UserNumberFormat(), barGapNs);
  bool ok = false;
  double seconds = 0;
  double cpu = CpuSeconds();
  Deadline deadline(path, limit);
  net::SetSpeedCap(capKiB);
  const std::wstring tmp = path + L".tmp";
  std::optional<Pace> pace;
  window->RunWorker([&] {
    deadline.Arm();
    if (capKiB != 0) pace.emplace(tmp);
    double start = Seconds();
    net::DownloadOptions options;
    options.md5 = md5;
    options.blocks = blocks;
    ok = net::StartDownload(path, url, 0, progress, *window, nullptr, options);
    seconds = Seconds() - start;
    if (pace) pace->Stop();
  });
  cpu = CpuSeconds() - cpu;
  if (pace) pace->Report();
  int64_t bytes = SizeOf(path);
  Print("ok", ok);
  Print("seconds", seconds);
  Print("cpu_seconds", cpu);
  Print("bytes", static_cast<double>(bytes));
  Print("mbps", bytes / 1e6 / seconds);
  window->PrintFigures();
  Print("peak_ws_mib", PeakWorkingSetMiB());
  return ok ? 0 : 1;
}

int UiParts(int n) {
  auto w = MakeWindow();
  w->RunWorker([&] {
    Print("handover_empty_us", BenchWindow::TimeHandOvers(n, [](int) {}));
    Print("handover_bar_us",
          BenchWindow::TimeHandOvers(n, [&](int i) { w->bar().SetPosition(i % 101); }));
    Print("handover_percent_label_us", BenchWindow::TimeHandOvers(n, [&](int i) {
            w->percentText().SetCaption(std::to_wstring(i % 101) + L"%");
          }));
    Print("handover_speed_label_us", BenchWindow::TimeHandOvers(n, [&](int i) {
            w->speedText().SetCaption(L"Tốc độ: " + std::to_wstring(i) + L" MB/s | 1/1,024.00 MB");
          }));
  });
  return 0;
}

int DownloadMany(const std::wstring& base, const std::wstring& dir, int count, bool wait) {
  auto window = MakeWindow();
  window->SetWaitForProgress(wait);
  net::TransferProgress progress;
  // Handed from file to file, as the window does.
  net::DownloadConnection connection;
  net::DownloadOptions options;
  options.connection = &connection;
  int failures = 0;
  double seconds = 0;
  window->RunWorker([&] {
    double start = Seconds();
    for (int i = 0; i < count; ++i) {
      if (!net::StartDownload(dir + L"\\" + NameOf(i), base + NameOf(i), 0, progress, *window,
                              nullptr, options))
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

// How the loop bounds each receive in time. The client waits in select
// before every receive; the others are what it could do instead.
enum class Wait {
  kNone,         // blocking recv, no bound
  kSelect,       // select with a 15 s time-out before every recv
  kRecvTimeout,  // SO_RCVTIMEO of 15 s, no select
  kSelectIfDry,  // non-blocking recv; select only when nothing is there yet
};
constexpr DWORD kReadTimeoutMs = 15000;

struct BareStats {
  int64_t bytes = 0;
  int64_t receives = 0;
  int64_t selects = 0;
  double selectSeconds = 0;
};

bool WaitReadable(SOCKET s, BareStats& stats) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  timeval tv{static_cast<long>(kReadTimeoutMs / 1000), 0};
  double start = Seconds();
  int ready = ::select(0, &readable, nullptr, nullptr, &tv);
  stats.selectSeconds += Seconds() - start;
  ++stats.selects;
  return ready == 1;
}

// Like recv: bytes received, 0 at the peer's end, -1 on failure.
int Receive(SOCKET s, char* buffer, int size, Wait wait, BareStats& stats) {
  if (wait == Wait::kSelect && !WaitReadable(s, stats)) return -1;
  int n = ::recv(s, buffer, size, 0);
  if (n == SOCKET_ERROR && wait == Wait::kSelectIfDry && ::WSAGetLastError() == WSAEWOULDBLOCK) {
    if (!WaitReadable(s, stats)) return -1;
    n = ::recv(s, buffer, size, 0);
  }
  if (n > 0) ++stats.receives;
  return n;
}

bool WriteAll(HANDLE file, const char* data, size_t size) {
  DWORD written = 0;
  return size == 0 ||
         (::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size);
}

// One GET to one file; true when the whole announced body is on disk.
bool BareGet(const Target& target, const std::wstring& path, char* buffer, BareStats& stats,
             Wait wait = Wait::kNone) {
  net::Socket s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!s) return false;
  if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&target.address),
                sizeof target.address) != 0)
    return false;
  if (wait == Wait::kRecvTimeout) {
    DWORD ms = kReadTimeoutMs;
    ::setsockopt(s.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  }
  if (wait == Wait::kSelectIfDry) {
    u_long nonBlocking = 1;
    ::ioctlsocket(s.get(), FIONBIO, &nonBlocking);
  }
  if (::send(s.get(), target.request.data(), static_cast<int>(target.request.size()), 0) !=
      static_cast<int>(target.request.size()))
    return false;

  size_t have = 0;
  std::string head;
  size_t headEnd = std::string::npos;
  while (headEnd == std::string::npos) {
    int n = Receive(s.get(), buffer + have, static_cast<int>(kBufferSize - have), wait, stats);
    if (n <= 0) return false;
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
    int n = Receive(s.get(), buffer, static_cast<int>(kBufferSize), wait, stats);
    if (n <= 0) break;
    if (!WriteAll(file.get(), buffer, static_cast<size_t>(n))) return false;
    body += n;
  }
  stats.bytes += body;
  return body == length;
}

int Bare(const std::wstring& url, const std::wstring& path, Wait wait) {
  Print("peak_ws_start_mib", PeakWorkingSetMiB());
  net::EnsureWinsock();
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  Target target = ParseTarget(url);
  BareStats stats;
  double cpu = CpuSeconds();
  double start = Seconds();
  bool ok = BareGet(target, path, buffer.get(), stats, wait);
  double seconds = Seconds() - start;
  cpu = CpuSeconds() - cpu;
  Print("ok", ok);
  Print("seconds", seconds);
  Print("cpu_seconds", cpu);
  Print("bytes", static_cast<double>(stats.bytes));
  Print("mbps", stats.bytes / 1e6 / seconds);
  Print("receives", static_cast<double>(stats.receives));
  Print("bytes_per_receive",
        static_cast<double>(stats.bytes) / std::max<int64_t>(stats.receives, 1));
  Print("selects", static_cast<double>(stats.selects));
  Print("select_us_each", stats.selectSeconds * 1e6 / std::max<int64_t>(stats.selects, 1));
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
// time-out other than 0 bounds each receive (SO_RCVTIMEO).
int Client(const std::wstring& url, const std::wstring& path, DWORD readMs, bool flush = false,
           uint64_t rangeLength = 0) {
  auto client = net::MakeHttpClient();
  client->SetConnectTimeout(15000);
  client->SetReadTimeout(readMs);
  int64_t works = 0;
  client->OnWork([&](int64_t) { ++works; });
  double seconds = 0;
  double cpu = CpuSeconds();
  {
    win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 1;
    FileSink sink(file.get());
    double start = Seconds();
    if (rangeLength > 0) {
      client->GetRange(url, 0, rangeLength, [&](const net::ResponseHead& head) -> net::BodySink& {
        if (head.status != 206) throw win::Error(L"no range answer");
        return sink;
      });
    } else {
      client->Get(url, sink);
    }
    seconds = Seconds() - start;
    if (flush) {
      double flushStart = Seconds();
      if (!::FlushFileBuffers(file.get())) return 1;
      double flushSeconds = Seconds() - flushStart;
      Print("flush_seconds", flushSeconds);
      seconds += flushSeconds;
    }
  }
  cpu = CpuSeconds() - cpu;
  int64_t bytes = SizeOf(path);
  Print("seconds", seconds);
  Print("cpu_seconds", cpu);
  Print("bytes", static_cast<double>(bytes));
  Print("mbps", bytes / 1e6 / seconds);
  Print("work_events", static_cast<double>(works));
  Print("bytes_per_work_event", static_cast<double>(bytes) / std::max<int64_t>(works, 1));
  return 0;
}

// HEAD and GET of each small file into memory, as StartDownload asks for
// them: the network share of a small download. `ms` bounds connect and reads
// (0: unbounded, no select).
int ClientMany(const std::wstring& base, int count, DWORD ms) {
  int64_t bytes = 0;
  double start = Seconds();
  for (int i = 0; i < count; ++i) {
    auto client = net::MakeHttpClient();
    client->SetConnectTimeout(ms);
    client->SetReadTimeout(ms);
    client->Head(base + NameOf(i));
    net::StringSink sink;
    client->Get(base + NameOf(i), sink);
    bytes += static_cast<int64_t>(sink.bytes.size());
  }
  double seconds = Seconds() - start;
  Print("files", count);
  Print("bytes", static_cast<double>(bytes));
  Print("seconds", seconds);
  Print("us_per_file", seconds * 1e6 / count);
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

size_t ReadFromFile(void* context, unsigned char* buffer, size_t size) {
  DWORD read = 0;
  if (!::ReadFile(static_cast<HANDLE>(context), buffer, static_cast<DWORD>(size), &read, nullptr))
    return 0;
  return read;
}

// FileMd5Hex's way of reading, with the candidate MD5 in place of CryptoAPI.
std::wstring CandidateFileMd5Hex(const std::wstring& path, unsigned char* buffer) {
  win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return L"";
  return win::Utf8ToWide(bench::CandidateMd5Hex(ReadFromFile, file.get(), buffer, kBufferSize));
}

int Md5Candidate(const std::wstring& path) {
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBufferSize]);
  double start = Seconds();
  std::wstring digest = CandidateFileMd5Hex(path, buffer.get());
  double seconds = Seconds() - start;
  Print("digest", digest);
  Print("seconds", seconds);
  Print("mbps", SizeOf(path) / 1e6 / seconds);
  return digest.empty() ? 1 : 0;
}

int Md5Many(const std::wstring& dir, int count, const std::wstring& list, bool candidate) {
  std::vector<std::wstring> names, digests(count);
  for (int i = 0; i < count; ++i) names.push_back(NameOf(i));
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBufferSize]);
  double start = Seconds();
  for (int i = 0; i < count; ++i) {
    digests[i] = candidate ? CandidateFileMd5Hex(dir + L"\\" + names[i], buffer.get())
                           : net::FileMd5Hex(dir + L"\\" + names[i]);
  }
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
  // A context per file, as FileMd5Hex makes it, while no other is open.
  auto acquireRelease = [](int n) {
    double start = Seconds();
    for (int i = 0; i < n; ++i) {
      HCRYPTPROV p = 0;
      ::CryptAcquireContextW(&p, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
      ::CryptReleaseContext(p, 0);
    }
    return (Seconds() - start) * 1e6 / n;
  };
  Print("context_alone_us_per_file", acquireRelease(std::min(count, 200)));

  HCRYPTPROV provider = 0;
  if (!::CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
    return 1;

  // Hashing alone, over memory, CryptoAPI's MD5 and the candidate taking
  // turns (the machine's speed drifts): the median of five rounds each.
  std::fill(buffer.get(), buffer.get() + kBufferSize, BYTE{0x5a});
  struct Repeat {
    int left;
  };
  auto fromMemory = [](void* context, unsigned char*, size_t size) -> size_t {
    auto* r = static_cast<Repeat*>(context);
    return r->left-- > 0 ? size : 0;
  };
  constexpr int kMiB = 128;
  std::vector<double> cryptoApi, candidate;
  for (int round = 0; round < 5; ++round) {
    HCRYPTHASH hash = 0;
    ::CryptCreateHash(provider, CALG_MD5, 0, 0, &hash);
    double start = Seconds();
    for (int i = 0; i < kMiB; ++i)
      ::CryptHashData(hash, buffer.get(), static_cast<DWORD>(kBufferSize), 0);
    cryptoApi.push_back(kMiB * kBufferSize / 1e6 / (Seconds() - start));
    ::CryptDestroyHash(hash);
    Repeat repeat{kMiB};
    start = Seconds();
    bench::CandidateMd5Hex(fromMemory, &repeat, buffer.get(), kBufferSize);
    candidate.push_back(kMiB * kBufferSize / 1e6 / (Seconds() - start));
  }
  std::sort(cryptoApi.begin(), cryptoApi.end());
  std::sort(candidate.begin(), candidate.end());
  Print("cryptoapi_md5_memory_mbps", cryptoApi[2]);
  Print("candidate_md5_memory_mbps", candidate[2]);

  // Reading alone, the big file.
  double start = Seconds();
  int64_t bytes = ReadThrough(big, buffer.get(), 0);
  double readSeconds = Seconds() - start;
  Print("read_big_mbps", bytes / 1e6 / readSeconds);

  // The small files: opening and reading alone, then one context per file.
  start = Seconds();
  for (int i = 0; i < count; ++i) ReadThrough(dir + L"\\" + NameOf(i), buffer.get(), 0);
  Print("read_small_us_per_file", (Seconds() - start) * 1e6 / count);
  Print("context_beside_one_us_per_file", acquireRelease(count));
  start = Seconds();
  for (int i = 0; i < count; ++i) {
    HCRYPTHASH h = 0;
    ::CryptCreateHash(provider, CALG_MD5, 0, 0, &h);
    ::CryptDestroyHash(h);
  }
  Print("hash_create_us_per_file", (Seconds() - start) * 1e6 / count);

  ::CryptReleaseContext(provider, 0);
  return 0;
}

int TrustCa(const std::wstring& pemPath) {
  const std::string pem = testfiles::ReadBytes(pemPath);
  const std::wstring error =
      pem.empty() ? L"cannot read " + pemPath : testfiles::TrustRootCertificate(pem);
  if (!error.empty()) std::fprintf(stderr, "%s\n", win::WideToUtf8(error).c_str());
  Print("ok", error.empty());
  return error.empty() ? 0 : 1;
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
    if (mode == L"download" && argc == 4)
      rc = Download(a[2], a[3], true);
    else if (mode == L"download-for" && argc == 5)
      rc = Download(a[2], a[3], true, std::stod(a[4]));
    else if (mode == L"download-blocks-for" && argc == 10)
      rc = Download(a[2], a[3], true, std::stod(a[4]), net::kBarHandOverGapNs, L"", 0,
                    net::BlockSource{a[5], std::stoll(a[6]), a[7], a[8], a[9]});
    else if (mode == L"download-capped" && argc == 5)
      rc = Download(a[2], a[3], true, 0, net::kBarHandOverGapNs, L"",
                    static_cast<uint32_t>(std::stoul(a[4])));
    else if (mode == L"download-nowait" && argc == 4)
      rc = Download(a[2], a[3], false);
    else if (mode == L"download-md5" && argc == 5)
      rc = Download(a[2], a[3], true, 0, net::kBarHandOverGapNs, a[4]);
    else if (mode == L"download-everybar" && argc == 4)
      rc = Download(a[2], a[3], true, 0, 0);
    else if (mode == L"bare" && argc == 4)
      rc = Bare(a[2], a[3], Wait::kNone);
    else if (mode == L"bare-select" && argc == 4)
      rc = Bare(a[2], a[3], Wait::kSelect);
    else if (mode == L"bare-rcvtimeo" && argc == 4)
      rc = Bare(a[2], a[3], Wait::kRecvTimeout);
    else if (mode == L"bare-select-if-dry" && argc == 4)
      rc = Bare(a[2], a[3], Wait::kSelectIfDry);
    else if (mode == L"ui-parts" && argc == 3)
      rc = UiParts(std::stoi(a[2]));
    else if (mode == L"download-many" && argc == 5)
      rc = DownloadMany(a[2], a[3], std::stoi(a[4]), true);
    else if (mode == L"download-many-nowait" && argc == 5)
      rc = DownloadMany(a[2], a[3], std::stoi(a[4]), false);
    else if (mode == L"bare-many" && argc == 5)
      rc = BareMany(a[2], a[3], std::stoi(a[4]));
    else if (mode == L"client" && argc == 5)
      rc = Client(a[2], a[3], static_cast<DWORD>(std::stoul(a[4])));
    else if (mode == L"client-flush" && argc == 5)
      rc = Client(a[2], a[3], static_cast<DWORD>(std::stoul(a[4])), true);
    else if (mode == L"client-range" && argc == 6)
      rc = Client(a[2], a[3], static_cast<DWORD>(std::stoul(a[4])), false, std::stoull(a[5]));
    else if (mode == L"client-many" && argc == 5)
      rc = ClientMany(a[2], std::stoi(a[3]), static_cast<DWORD>(std::stoul(a[4])));
    else if (mode == L"md5" && argc == 3)
      rc = Md5(a[2]);
    else if (mode == L"md5-many" && argc == 5)
      rc = Md5Many(a[2], std::stoi(a[3]), a[4], false);
    else if (mode == L"md5-candidate" && argc == 3)
      rc = Md5Candidate(a[2]);
    else if (mode == L"md5-candidate-many" && argc == 5)
      rc = Md5Many(a[2], std::stoi(a[3]), a[4], true);
    else if (mode == L"trust-ca" && argc == 3)
      rc = TrustCa(a[2]);
    else if (mode == L"md5-parts" && argc == 5)
      rc = Md5Parts(a[2], a[3], std::stoi(a[4]));
    else
      return usage();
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
