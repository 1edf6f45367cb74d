#include "transfer/download.h"

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "client/http_client.h"
#include "transfer/block_transfer.h"
#include "transfer/download_connection.h"
#include "transfer/file_probe.h"
#include "transfer/file_sink.h"
#include "transfer/folder_walk.h"
#include "transfer/md5_stream.h"
#include "win/error.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/strings.h"

namespace net {
namespace {

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Creates `dir` and its missing parents, from the root down, so a path the
// server made deep costs a loop and never the stack; the system's error
// text on failure. A folder that exists costs one look: the levels above it
// may not be readable (a share's server is no folder at all).
bool CreateDirectories(const std::wstring& dir, std::wstring* error) {
  const DWORD whole = ::GetFileAttributesW(dir.c_str());
  if (whole != INVALID_FILE_ATTRIBUTES && (whole & FILE_ATTRIBUTE_DIRECTORY)) return true;
  for (size_t length : FolderLevels(dir)) {
    const std::wstring level = dir.substr(0, length);
    const DWORD attributes = ::GetFileAttributesW(level.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      *error = win::SystemErrorText(ERROR_ALREADY_EXISTS);
      return false;
    }
    if (!::CreateDirectoryW(level.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      *error = win::SystemErrorText(::GetLastError());
      return false;
    }
  }
  return true;
}

// Whether whatever stands at `path` may be replaced by a downloaded file: a
// folder never, a read-only file never, nor a file that another program
// holds open without letting it be deleted.
bool Replaceable(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
  win::FileHandle probe(
      ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return static_cast<bool>(probe);
}

// The whole body into `tmp`: what was written, more than `expected` if the
// body ran past it; `md5`, if given, is fed the body on the way. A temporary
// file is left only when the body was whole.
int64_t FetchWhole(HttpClient& client, const std::wstring& url, const std::wstring& tmp,
                   int64_t expected, TransferProgress& progress, DownloadDisplay& display,
                   Md5Stream* md5 = nullptr) {
  ::DeleteFileW(tmp.c_str());
  win::FileHandle file(::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) win::ThrowLastError();
  progress.Show(0, std::nullopt, display);
  const WorkHandler handler(client, [&progress, &display, &client](int64_t count) {
    progress.Report(client.ContentLength(), count, display);
  });
  progress.MarkStart();
  int64_t written = 0;
  try {
    // Ends here, its background flush with it, before the file is flushed or closed.
    FileSink sink(file.get(), expected, [md5](const char* data, size_t n) {
      if (md5) md5->Add(data, static_cast<DWORD>(n));
    });
    client.Get(url, sink);
    LARGE_INTEGER size{};
    ::GetFileSizeEx(file.get(), &size);
    written = size.QuadPart;
  } catch (const BodyPastLength& past) {
    written = past.received;
  } catch (...) {
    file.reset();
    ::DeleteFileW(tmp.c_str());
    throw;
  }
  // On the disk before it can replace anything: a power cut after the
  // move must not find a file of the right size full of zeros.
  if (written == expected && !::FlushFileBuffers(file.get())) win::ThrowLastError();
  return written;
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

}  // namespace

void TransferProgress::MarkStart() { startTicks_ = WallClockTicks(); }

void TransferProgress::Report(int64_t total, int64_t current, DownloadDisplay& display) {
  int64_t elapsed = (WallClockTicks() - startTicks_) / 10000000;
  if (elapsed < 0) elapsed = -elapsed;
  const int64_t now = SteadyNanoseconds();
  ProgressView view = NextProgress(state_, total, current, now, elapsed, format_);
  // The work event fires for every piece read: hand over only when what the
  // window shows changes, and the bar no faster than a screen shows it.
  if (HandOverDue(view, shownPercent_, shownAtNs_, now, barGapNs_))
    Show(view.percent, view.text, display);
  if (view.text) state_.lastTextUpdate = SteadyNanoseconds();
}

void TransferProgress::Show(int percent, const std::optional<std::wstring>& speedLine,
                            DownloadDisplay& display) {
  display.ShowFileProgress(percent, speedLine);
  shownPercent_ = percent;
  shownAtNs_ = SteadyNanoseconds();
}

std::wstring LinkOnPathText(const std::wstring& link) {
  return L"Lỗi: Đường dẫn có liên kết (junction hoặc symbolic link), không thể ghi hoặc xóa: " +
         link;
}

std::wstring WrongAnnouncedSizeText(int64_t required, int64_t announced, const std::wstring& url) {
  return L"Lỗi: Kích thước file trên máy chủ không đúng\nMong đợi: " + std::to_wstring(required) +
         L" bytes\nMáy chủ báo: " + std::to_wstring(announced) + L" bytes\nURL: " + url;
}

bool StartDownload(std::wstring path, const std::wstring& url, int mode, TransferProgress& progress,
                   DownloadDisplay& display, const AcceptDownload& accept,
                   const DownloadOptions& options) {
  const DownloadTimeouts& timeouts = options.timeouts;
  for (size_t at; (at = path.find(L"//")) != std::wstring::npos;) path.replace(at, 2, L"\\");
  if (path.empty()) throw win::Error(win::SystemErrorText(ERROR_INVALID_NAME));

  // Nothing is written, made or deleted through a link a local user may
  // have planted in the install folder.
  std::vector<std::wstring> touched = {path, path + L".tmp"};
  if (options.blocks) {
    touched.push_back(options.blocks->partialPath);
    touched.push_back(IndexPathOf(options.blocks->partialPath));
  }
  const std::wstring installFolder = win::CurrentDirectory();
  for (const std::wstring& place : touched) {
    const std::wstring link = win::LinkOnPath(installFolder, place);
    if (link.empty()) continue;
    display.ShowMessage(LinkOnPathText(link));
    return false;
  }

  size_t slash = path.find_last_of(L"\\/");
  std::wstring error;
  if (slash != std::wstring::npos && !CreateDirectories(path.substr(0, slash), &error)) {
    display.ShowMessage(L"Lỗi tạo thư mục: " + error);
    return false;
  }

  const std::wstring tmp = path + L".tmp";
  std::unique_ptr<HttpClient> own;
  HttpClient* client = options.connection ? &options.connection->Client() : nullptr;
  if (!client) client = (own = MakeHttpClient()).get();
  client->SetUtf8Request(mode == 1);
  client->SetConnectTimeout(timeouts.connectMs);
  client->SetReadTimeout(timeouts.readMs);
  client->SetMinimumRate(timeouts.minimumRate);
  client->SetRevalidate(options.revalidate);

  try {
    // The size the HEAD announces, or none once its refusal is shown.
    const auto announced = [&]() -> std::optional<int64_t> {
      // A whole file's GET may go right behind its HEAD; its answer waits
      // unread until the HEAD's checks have passed.
      if (options.blocks)
        client->Head(url);
      else
        client->HeadThenGet(url);
      if (client->ResponseCode() != 200) {
        display.ShowMessage(L"Lỗi tải file: HTTP " + std::to_wstring(client->ResponseCode()) +
                            L"\nURL: " + url);
        return std::nullopt;
      }
      const int64_t size = client->ContentLength();
      if (options.requiredSize && size != *options.requiredSize) {
        display.ShowMessage(options.requiredSizeMessage.empty()
                                ? WrongAnnouncedSizeText(*options.requiredSize, size, url)
                                : options.requiredSizeMessage);
        return std::nullopt;
      }
      if (size <= 0) {
        display.ShowMessage(L"Lỗi: File rỗng hoặc không xác định được kích thước\nURL: " + url);
        return std::nullopt;
      }
      return size;
    };
    std::optional<int64_t> head = announced();
    if (!head) return false;
    int64_t expected = *head;

    // The file that is to replace the one at `path`, and the body bytes fetched for it.
    std::wstring fresh = tmp;
    int64_t written = 0;
    int64_t fetched = expected;
    // The MD5 of a whole body in `tmp`, taken on the way when one is required.
    std::optional<Md5Stream> md5;
    std::wstring wholeMd5;
    const auto fetchWhole = [&] {
      if (!options.md5.empty()) md5.emplace();
      written = FetchWhole(*client, url, tmp, expected, progress, display, md5 ? &*md5 : nullptr);
      if (md5) wholeMd5 = md5->HexDigest();
    };
    if (options.blocks) {
      const BlockSource& source = *options.blocks;
      // Only the elevated updater may write there: what waits in it is read
      // back as trusted bytes on the next attempt.
      const size_t folderEnd = source.partialPath.find_last_of(L"\\/");
      if (folderEnd != std::wstring::npos &&
          !win::CreateAdminOnlyFolder(source.partialPath.substr(0, folderEnd))) {
        display.ShowMessage(L"Lỗi tạo thư mục: " + win::SystemErrorText(::GetLastError()));
        return false;
      }
      // A proxy would fetch the whole file from the origin for each further
      // connection's range, and might not keep a plain GET cut short where
      // those took over: through one, the file comes over one connection.
      ParallelRanges parallel = options.parallel;
      if (client->ThroughProxy()) parallel.most = 1;
      const BlockResult blocks = TransferBlocks(
          {source, url, path, tmp, expected, timeouts, parallel}, *client, progress, display);
      switch (blocks.outcome) {
        case BlockOutcome::kAssembled:
          fresh = source.partialPath;
          written = expected;
          fetched = blocks.fetched;
          break;
        case BlockOutcome::kWholeBody:
          written = blocks.fetched;
          wholeMd5 = blocks.wholeMd5;
          RemovePartial(source.partialPath);
          break;
        case BlockOutcome::kRefused:
          RemovePartial(source.partialPath);
          fetchWhole();
          break;
      }
    } else {
      fetchWhole();
    }
    // A whole body that is not the named file may be a cache's older copy:
    // once more, HEAD and all, with every cache on the way asked to check
    // with the origin (unless this one already asked); if it still differs,
    // it replaces nothing.
    if (!options.md5.empty() && fresh == tmp && written == expected && wholeMd5 != options.md5) {
      ::DeleteFileW(tmp.c_str());
      if (!client->Revalidates()) {
        client->SetRevalidate(true);
        head = announced();
        if (!head) return false;
        expected = fetched = *head;
        fetchWhole();
      }
      if (written == expected && wholeMd5 != options.md5) {
        ::DeleteFileW(tmp.c_str());
        display.ShowMessage(options.wrongDigestMessage.empty()
                                ? L"Lỗi: Tệp tải về không khớp mã MD5\nURL: " + url
                                : options.wrongDigestMessage);
        return false;
      }
    }

    // A refused file is of no use to a later attempt either.
    const auto discard = [&] {
      if (fresh == tmp)
        ::DeleteFileW(tmp.c_str());
      else
        RemovePartial(fresh);
    };
    if (written != expected) {
      discard();
      display.ShowMessage(L"Lỗi: Kích thước file tải về không đúng\nMong đợi: " +
                          std::to_wstring(expected) + L" bytes\nThực tế: " +
                          std::to_wstring(written) + L" bytes");
      return false;
    }

    // The old file stays whole until the new one takes its place in one
    // step, with both on the disk before that step, so no fault leaves
    // anything but the old file or the new one.
    if (!Replaceable(path)) {
      if (fresh == tmp) ::DeleteFileW(tmp.c_str());
      display.ShowMessage(L"Lỗi: Không thể xóa file cũ: " + path);
      return false;
    }
    if (accept && !accept(fresh)) {
      discard();
      return false;
    }
    if (!::MoveFileExW(fresh.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      DWORD code = ::GetLastError();
      if (fresh == tmp) ::DeleteFileW(tmp.c_str());
      display.ShowMessage(L"Lỗi: Không thể di chuyển file tạm thời (Error " +
                          std::to_wstring(code) + L")\nTừ: " + fresh + L"\nĐến: " + path);
      return false;
    }
    if (fresh != tmp) RemovePartial(fresh);
    if (!Exists(path)) {
      display.ShowMessage(L"Lỗi: File không tồn tại sau khi di chuyển: " + path);
      return false;
    }
    ::Sleep(100);
    const int64_t final = FileSizeOf(path);
    if (final != expected) {
      ::DeleteFileW(path.c_str());
      display.ShowMessage(L"Lỗi: Kích thước file cuối cùng không đúng\nMong đợi: " +
                          std::to_wstring(expected) + L" bytes\nThực tế: " +
                          std::to_wstring(final) + L" bytes");
      return false;
    }
    const std::wstring size = FormatNumber(fetched / 1048576.0, 2, progress.format());
    progress.Show(100, L"Tốc độ: Hoàn tất | " + size + L"/" + size + L" MB", display);
    return true;
  } catch (const win::Error& e) {
    ::DeleteFileW(tmp.c_str());
    display.ShowMessage(L"Lỗi tải file: " + e.text() + L"\nURL: " + url);
  } catch (const std::exception& e) {
    ::DeleteFileW(tmp.c_str());
    display.ShowMessage(L"Lỗi tải file: " + win::Utf8ToWide(e.what()) + L"\nURL: " + url);
  }
  return false;
}

}  // namespace net
