// StartDownload: one file from the update server into its place on disk,
// and the progress display it drives.
#include <windows.h>

#include <chrono>
#include <string>

#include "net/file_probe.h"
#include "net/http_client.h"
#include "net/progress.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/synchronize.h"
#include "win/error.h"
#include "win/strings.h"

namespace {

constexpr DWORD kTimeoutMs = 15000;

// The body goes straight from the connection into the temporary file.
class FileSink : public net::BodySink {
 public:
  explicit FileSink(HANDLE file) : file_(file) {}
  void Write(const char* data, size_t size) override {
    while (size > 0) {
      DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!::WriteFile(file_, data, chunk, &written, nullptr)) win::ThrowLastError();
      data += written;
      size -= written;
    }
  }

 private:
  HANDLE file_;
};

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Creates `dir` and its missing parents; the system's error text on failure.
bool CreateDirectories(const std::wstring& dir, std::wstring* error) {
  if (dir.empty()) return true;
  DWORD attributes = ::GetFileAttributesW(dir.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    *error = win::SystemErrorText(ERROR_ALREADY_EXISTS);
    return false;
  }
  size_t slash = dir.find_last_of(L"\\/");
  if (slash != std::wstring::npos && slash > 0 && dir[slash - 1] != L':' &&
      !CreateDirectories(dir.substr(0, slash), error))
    return false;
  if (::CreateDirectoryW(dir.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
    return true;
  *error = win::SystemErrorText(::GetLastError());
  return false;
}

int64_t WallClockTicks() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return (static_cast<int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::wstring Megabytes(int64_t bytes, const net::NumberFormat& format) {
  return net::FormatNumber(bytes / 1048576.0, 2, format);
}

}  // namespace

void TMainAutoUpdate::DownloadWork(const net::HttpClient& sender, int64_t workCount) {
  UpdateProgress(sender.ContentLength(), workCount);
}

void TMainAutoUpdate::UpdateProgress(int64_t total, int64_t current) {
  int64_t elapsed = (WallClockTicks() - downloadStartTime) / 10000000;
  if (elapsed < 0) elapsed = -elapsed;
  net::ProgressView view =
      net::NextProgress(progress_, total, current, SteadyNanoseconds(), elapsed, numberFormat_);
  // A hand-over costs tens of microseconds; make one only when what the
  // window shows changes.
  if (view.percent != shownPercent_ || view.text) {
    ui::Synchronize([this, &view] {
      ProgressBar2().SetPosition(view.percent);
      textPhanTram1().SetCaption(std::to_wstring(view.percent) + L"%");
      if (view.text) TextAllProgress().SetCaption(*view.text);
    });
    shownPercent_ = view.percent;
  }
  if (view.text) progress_.lastTextUpdate = SteadyNanoseconds();
}

void TMainAutoUpdate::SetFileProgress(int percent) {
  ui::Synchronize([this, percent] {
    ProgressBar2().SetPosition(percent);
    textPhanTram1().SetCaption(std::to_wstring(percent) + L"%");
  });
  shownPercent_ = percent;
}

bool TMainAutoUpdate::StartDownload(std::wstring path, const std::wstring& url, int mode) {
  for (size_t at; (at = path.find(L"//")) != std::wstring::npos;) path.replace(at, 2, L"\\");
  if (path.empty()) throw win::Error(win::SystemErrorText(ERROR_INVALID_NAME));

  size_t slash = path.find_last_of(L"\\/");
  std::wstring error;
  if (slash != std::wstring::npos && !CreateDirectories(path.substr(0, slash), &error)) {
    ui::Notify(L"Lỗi tạo thư mục: " + error);
    return false;
  }

  const std::wstring tmp = path + L".tmp";
  std::unique_ptr<net::HttpClient> client = net::MakeHttpClient();
  if (mode == 1) client->SetUtf8Request(true);
  client->SetConnectTimeout(kTimeoutMs);
  client->SetReadTimeout(kTimeoutMs);

  try {
    client->Head(url);
    if (client->ResponseCode() != 200) {
      ui::Notify(L"Lỗi tải file: HTTP " + std::to_wstring(client->ResponseCode()) + L"\nURL: " + url);
      return false;
    }
    const int64_t expected = client->ContentLength();
    if (expected <= 0) {
      ui::Notify(L"Lỗi: File rỗng hoặc không xác định được kích thước\nURL: " + url);
      return false;
    }

    ::DeleteFileW(tmp.c_str());
    int64_t written = 0;
    {
      win::FileHandle file(::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file) win::ThrowLastError();
      SetFileProgress(0);
      client->OnWork([this, sender = client.get()](int64_t count) { DownloadWork(*sender, count); });
      downloadStartTime = WallClockTicks();
      FileSink sink(file.get());
      try {
        client->Get(url, sink);
      } catch (...) {
        file.reset();
        ::DeleteFileW(tmp.c_str());
        throw;
      }
      LARGE_INTEGER size{};
      ::GetFileSizeEx(file.get(), &size);
      written = size.QuadPart;
    }

    if (written != expected) {
      ::DeleteFileW(tmp.c_str());
      ui::Notify(L"Lỗi: Kích thước file tải về không đúng\nMong đợi: " + std::to_wstring(expected) +
                 L" bytes\nThực tế: " + std::to_wstring(written) + L" bytes");
      return false;
    }

    // The old file is moved aside, not deleted, so that every failure below
    // can put it back: the player never ends up without it.
    const std::wstring aside = path + L".old~";
    const bool hadOld = Exists(path);
    if (hadOld && !::MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      ::DeleteFileW(tmp.c_str());
      ui::Notify(L"Lỗi: Không thể xóa file cũ: " + path);
      return false;
    }
    auto restoreOld = [&] {
      if (hadOld) ::MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    };

    if (!::MoveFileW(tmp.c_str(), path.c_str())) {
      DWORD code = ::GetLastError();
      ::DeleteFileW(tmp.c_str());
      restoreOld();
      ui::Notify(L"Lỗi: Không thể di chuyển file tạm thời (Error " + std::to_wstring(code) +
                 L")\nTừ: " + tmp + L"\nĐến: " + path);
      return false;
    }
    if (!Exists(path)) {
      restoreOld();
      ui::Notify(L"Lỗi: File không tồn tại sau khi di chuyển: " + path);
      return false;
    }
    ::Sleep(100);
    const int64_t final = net::FileSizeOf(path);
    if (final != expected) {
      ::DeleteFileW(path.c_str());
      restoreOld();
      ui::Notify(L"Lỗi: Kích thước file cuối cùng không đúng\nMong đợi: " + std::to_wstring(expected) +
                 L" bytes\nThực tế: " + std::to_wstring(final) + L" bytes");
      return false;
    }
    if (hadOld) ::DeleteFileW(aside.c_str());

    const std::wstring size = Megabytes(expected, numberFormat_);
    ui::Synchronize([this, &size] {
      ProgressBar2().SetPosition(100);
      textPhanTram1().SetCaption(L"100%");
      TextAllProgress().SetCaption(L"Tốc độ: Hoàn tất | " + size + L"/" + size + L" MB");
    });
    shownPercent_ = 100;
    return true;
  } catch (const win::Error& e) {
    ::DeleteFileW(tmp.c_str());
    ui::Notify(L"Lỗi tải file: " + e.text() + L"\nURL: " + url);
  } catch (const std::exception& e) {
    ::DeleteFileW(tmp.c_str());
    ui::Notify(L"Lỗi tải file: " + win::Utf8ToWide(e.what()) + L"\nURL: " + url);
  }
  return false;
}
