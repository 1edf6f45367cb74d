// One file from the update server into its place on disk, with the checks,
// messages and progress display of a download. Runs on the worker thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "client/minimum_rate.h"
#include "transfer/progress.h"

namespace net {

class HttpClient;
class DownloadConnection;

// Where a download shows itself. Called on the worker; an implementation
// hands each call to the UI thread and waits for it.
class DownloadDisplay {
 public:
  // The per-file bar and percentage; `speedLine` when the speed text changes.
  virtual void ShowFileProgress(int percent, const std::optional<std::wstring>& speedLine) = 0;
  // A modal message; returns when the user has closed it.
  virtual void ShowMessage(const std::wstring& text) = 0;

 protected:
  ~DownloadDisplay() = default;
};

// The progress state of the whole process: it carries over from one report
// to the next and from one file to the next.
class TransferProgress {
 public:
  TransferProgress() : format_(UserNumberFormat()) {}
  // `barGapNs`: see kBarHandOverGapNs; 0 hands over every change.
  explicit TransferProgress(NumberFormat format, int64_t barGapNs = kBarHandOverGapNs)
      : format_(std::move(format)), barGapNs_(barGapNs) {}

  // A GET begins now (wall clock).
  void MarkStart();
  // One work event of the HTTP client.
  void Report(int64_t total, int64_t current, DownloadDisplay& display);
  // The bar as the download sets it itself (0 before, 100 after).
  void Show(int percent, const std::optional<std::wstring>& speedLine, DownloadDisplay& display);

  const NumberFormat& format() const { return format_; }

 private:
  ProgressState state_;
  int64_t startTicks_ = 0;  // FILETIME ticks of the current GET's start
  int shownPercent_ = -1;   // skip hand-overs that would change nothing
  int64_t shownAtNs_ = 0;   // steady clock of the last hand-over
  NumberFormat format_;
  int64_t barGapNs_ = kBarHandOverGapNs;
};

struct DownloadTimeouts {
  DWORD connectMs = 15000;
  DWORD readMs = 15000;
  // For each of the download's requests: a server that drips bytes just
  // often enough to pass the read time-out cannot hold the run for ever.
  MinimumRate minimumRate = kTransferFloor;
};

// A block transfer's missing ranges over further connections to the same
// server at once, added while the total rate grows with each.
struct ParallelRanges {
  int most = 4;            // connections at most, the first included; 1: the first alone
  DWORD intervalMs = 500;  // how often the total rate is taken
  // What a further connection asks for at a time: a whole number of blocks.
  uint64_t pieceBytes = 8 << 20;
};

// A block index published beside the file: the download then takes the
// blocks the player already holds (in the old file, or in an earlier
// interrupted transfer of this file) from the disk and fetches only the rest,
// in byte ranges.
struct BlockSource {
  std::wstring indexUrl;
  int64_t indexSize = 0;
  std::wstring indexSha256;  // lowercase hex
  // The file's MD5 (lowercase hex): the assembled file must have it, or the
  // file is fetched whole.
  std::wstring md5;
  // Where this file's partial transfer waits between attempts (its folder is
  // made when needed); its index is kept beside it, with ".vbix" added.
  std::wstring partialPath;
};

struct DownloadOptions {
  DownloadTimeouts timeouts;
  // The size the caller knows the file must have: a HEAD that announces
  // another is refused before any byte is written, with
  // `requiredSizeMessage` (empty: WrongAnnouncedSizeText's). None: the
  // server's word is taken.
  std::optional<int64_t> requiredSize;
  std::wstring requiredSizeMessage;
  // None: the file is fetched whole.
  std::optional<BlockSource> blocks;
  ParallelRanges parallel;
  // Every request asks the caches on the way to check with the origin first
  // (HttpClient::SetRevalidate): for files that change under their URL.
  bool revalidate = false;
  // The MD5 the file must have (lowercase hex), or empty for none. A whole
  // body is hashed on the way; one that differs is fetched once more, HEAD
  // and all, asking the caches to revalidate (a cache may hold older bytes;
  // not again when that body already asked, as after a block transfer's
  // second pass), and if it still differs it replaces nothing and
  // `wrongDigestMessage` is shown (empty: one that names the URL).
  std::wstring md5;
  std::wstring wrongDigestMessage;
  // Where the client of the download before waits with its kept-alive
  // connection, and this one's waits after; none: a client of this download alone.
  DownloadConnection* connection = nullptr;
};

// The refusal of a file to write or delete when `link`, inside the install
// folder, is on its way (win::LinkOnPath).
std::wstring LinkOnPathText(const std::wstring& link);

// The refusal of a HEAD that announces another size than the required one.
std::wstring WrongAnnouncedSizeText(int64_t required, int64_t announced, const std::wstring& url);

// Looks at a complete download (its temporary file) before it replaces
// anything; false refuses it. Shows its own message, if any.
using AcceptDownload = std::function<bool(const std::wstring& temporaryPath)>;

// Downloads `url` to `path` ("//" in it read as "\"), through `path`.tmp,
// which replaces the file at `path` in one step once it is complete, on the
// disk and accepted. mode 1: the self-update's request. True when the new
// file is in place with the size the server announced. A body that runs
// past that size is stopped as soon as it does, with the message of a
// wrong size; no more than the announced size is ever written. On every failure but
// a refusal by `accept` the display has shown why; no temporary file is
// left, and the file at `path` is as it was (a failed final size check
// alone removes the new file). A folder, a read-only file or a file held
// without delete sharing at `path` is never replaced.
// Throws win::Error only for a path the file system rejects outright.
bool StartDownload(std::wstring path, const std::wstring& url, int mode, TransferProgress& progress,
                   DownloadDisplay& display, const AcceptDownload& accept = nullptr,
                   const DownloadOptions& options = {});

}  // namespace net
