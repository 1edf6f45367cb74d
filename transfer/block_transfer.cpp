#include "transfer/block_transfer.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/http_client.h"
#include "http/content_range.h"
#include "transfer/block_index.h"
#include "transfer/block_match.h"
#include "transfer/file_sink.h"
#include "transfer/md5_stream.h"
#include "transfer/range_lanes.h"
#include "transfer/range_plan.h"
#include "win/cng.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/strings.h"

namespace net {
namespace {

// Whatever makes the ranges unusable: the file is then fetched whole.
struct Refused {};
// The assembled file is not the one its entry names: a cache on the way may
// have served older bytes.
struct WrongDigest {
  int64_t fetched;
};

constexpr DWORD kChunk = 1 << 20;
// A 416 is the one error status that says "no ranges here" rather than "no file".
constexpr int kRangeNotSatisfiable = 416;

StrongHash StrongOf(std::string_view block) {
  const std::optional<win::Sha256Digest> digest = win::Sha256Of(block);
  if (!digest) throw Refused{};
  StrongHash strong;
  std::copy_n(digest->begin(), strong.size(), strong.begin());
  return strong;
}

bool Seek(HANDLE file, uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

// Exactly `size` bytes from `offset`, or false.
bool ReadAt(HANDLE file, uint64_t offset, char* into, DWORD size) {
  if (!Seek(file, offset)) return false;
  while (size > 0) {
    DWORD read = 0;
    if (!::ReadFile(file, into, size, &read, nullptr) || read == 0) return false;
    into += read;
    size -= read;
  }
  return true;
}

void WriteAt(HANDLE file, uint64_t offset, const char* data, DWORD size) {
  if (!Seek(file, offset)) win::ThrowLastError();
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(file, data, size, &written, nullptr)) win::ThrowLastError();
    data += written;
    size -= written;
  }
}

win::FileHandle OpenToRead(const std::wstring& path) {
  return win::FileHandle(::CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

int64_t SizeOf(HANDLE file) {
  LARGE_INTEGER size{};
  return ::GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

// The bytes of a small file when it has exactly `size` of them.
std::optional<std::string> ReadExactly(const std::wstring& path, int64_t size) {
  win::FileHandle file = OpenToRead(path);
  if (!file || SizeOf(file.get()) != size) return std::nullopt;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size > 0 && !ReadAt(file.get(), 0, &bytes[0], static_cast<DWORD>(size))) return std::nullopt;
  return bytes;
}

// Whether `bytes` are the index the entry names, by its size and digest.
bool IsNamedIndex(const std::string& bytes, const BlockSource& source) {
  if (static_cast<int64_t>(bytes.size()) != source.indexSize) return false;
  const std::optional<win::Sha256Digest> digest = win::Sha256Of(bytes);
  return digest && win::HexText(digest->data(), digest->size()) == source.indexSha256;
}

// The index as the entry describes it, or nullopt. The entry's digest also
// decides whether the copy kept from an earlier attempt can serve again.
std::optional<BlockIndex> CheckedIndex(const std::string& bytes, const BlockSource& source,
                                       int64_t size) {
  if (!IsNamedIndex(bytes, source)) return std::nullopt;
  std::optional<BlockIndex> index = ReadBlockIndex(bytes);
  if (!index || index->fileSize != static_cast<uint64_t>(size)) return std::nullopt;
  return index;
}

// The largest index a file of `size` bytes can have: blocks of the smallest size.
int64_t MostIndexBytes(int64_t size) {
  return static_cast<int64_t>(kBlockIndexHeaderSize +
                              kBlockIndexEntrySize * BlockCount(size, kMinBlockSize));
}

std::optional<BlockIndex> LoadIndex(const BlockSource& source, int64_t size, HttpClient& client) {
  const std::wstring kept = IndexPathOf(source.partialPath);
  if (std::optional<std::string> bytes = ReadExactly(kept, source.indexSize)) {
    if (std::optional<BlockIndex> index = CheckedIndex(*bytes, source, size)) return index;
  }
  if (source.indexSize <= 0 || source.indexSize > MostIndexBytes(size)) return std::nullopt;
  StringSink sink(static_cast<size_t>(source.indexSize));
  // One that is not the entry's may be a cache's older copy: once more,
  // asking the caches to check with the origin.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) client.SetRevalidate(true);
    sink.bytes.clear();
    try {
      client.Get(source.indexUrl, sink);
    } catch (const win::Error&) {
      return std::nullopt;  // missing, too long or cut off: the file comes whole
    }
    if (IsNamedIndex(sink.bytes, source)) break;
  }
  std::optional<BlockIndex> index = CheckedIndex(sink.bytes, source, size);
  if (index) {
    // Kept for a resumed attempt; without it the next attempt fetches it again.
    try {
      win::WriteWholeFile(kept, sink.bytes);
    } catch (const win::Error&) {
    }
  }
  return index;
}

uint32_t LengthOf(const BlockIndex& index, size_t block) {
  const uint64_t start = uint64_t{index.blockSize} * block;
  return static_cast<uint32_t>(std::min<uint64_t>(index.blockSize, index.fileSize - start));
}

// The blocks an earlier attempt left whole in the partial file, each where it belongs.
std::vector<bool> HeldInPartial(HANDLE partial, const BlockIndex& index) {
  std::vector<bool> held(index.blocks.size());
  const int64_t size = SizeOf(partial);
  std::unique_ptr<char[]> buffer(new char[index.blockSize]);
  for (size_t i = 0; i < index.blocks.size(); ++i) {
    const uint64_t start = uint64_t{index.blockSize} * i;
    const uint32_t length = LengthOf(index, i);
    if (size < 0 || start + length > static_cast<uint64_t>(size)) break;
    if (!ReadAt(partial, start, buffer.get(), length)) break;
    held[i] = StrongOf(std::string_view(buffer.get(), length)) == index.blocks[i].strong;
  }
  return held;
}

}  // namespace

int64_t BytesToFetch(const BlockSource& source, int64_t size) {
  const std::optional<std::string> bytes =
      ReadExactly(IndexPathOf(source.partialPath), source.indexSize);
  const std::optional<BlockIndex> index = bytes ? CheckedIndex(*bytes, source, size) : std::nullopt;
  if (!index) return size;
  const win::FileHandle partial(::CreateFileW(source.partialPath.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!partial) return size;
  const std::vector<bool> held = HeldInPartial(partial.get(), *index);
  int64_t lacking = 0;
  for (size_t i = 0; i < held.size(); ++i)
    if (!held[i]) lacking += LengthOf(*index, i);
  return lacking;
}

namespace {

// Where in the old file each block not `held` already sits; nothing for a
// file that cannot be read.
std::vector<std::optional<uint64_t>> FoundInOldFile(const std::wstring& oldPath,
                                                    const BlockIndex& index,
                                                    const std::vector<bool>& held) {
  BlockMatcher matcher(index, StrongOf);
  for (size_t i = 0; i < held.size(); ++i)
    if (held[i]) matcher.Skip(i);
  const DWORD attributes = ::GetFileAttributesW(oldPath.c_str());
  win::FileHandle file;
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    file = OpenToRead(oldPath);
  if (file && !matcher.Complete()) {
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    DWORD read = 0;
    while (!matcher.Complete() && ::ReadFile(file.get(), buffer.get(), kChunk, &read, nullptr) &&
           read > 0)
      matcher.Feed(std::string_view(buffer.get(), read));
    matcher.Finish();
  }
  return matcher.Found();
}

// The first connection has come to what further connections took.
struct ReachedTaken {};

// The first connection's bytes, up to where further connections took over.
class FirstSink final : public BodySink {
 public:
  FirstSink(FileSink& file, RangeLanes* lanes) : file_(file), lanes_(lanes) {}
  void Write(const char* data, size_t n) override {
    const size_t allowed = lanes_ ? static_cast<size_t>(lanes_->Advance(n)) : n;
    if (allowed > 0) file_.Write(data, allowed);
    if (allowed < n) throw ReachedTaken{};
  }

 private:
  FileSink& file_;
  RangeLanes* lanes_;
};

class Assembly {
 public:
  Assembly(const BlockJob& job, const BlockIndex& index, HANDLE partial, HttpClient& client,
           TransferProgress& progress, DownloadDisplay& display)
      : job_(job),
        index_(index),
        partial_(partial),
        client_(client),
        progress_(progress),
        display_(display),
        buffer_(new char[index.blockSize]) {}

  // Puts the file together in order, so its MD5 is taken on the way; what
  // further connections wrote is read back for it once they are done.
  BlockResult Run(const std::vector<bool>& held,
                  const std::vector<std::optional<uint64_t>>& found) {
    std::vector<bool> have(held.size());
    for (size_t i = 0; i < have.size(); ++i) have[i] = held[i] || found[i];
    std::vector<ByteRange> ranges = PlanRanges(index_.fileSize, index_.blockSize, have);
    for (const ByteRange& range : ranges) toFetch_ += static_cast<int64_t>(range.length);
    if (job_.parallel.most > 1 && !ranges.empty()) {
      const uint64_t piece = std::max<uint64_t>(job_.parallel.pieceBytes, index_.blockSize);
      lanes_.emplace(LaneJob{job_.url, job_.source.partialPath, index_.fileSize, job_.timeouts,
                             job_.parallel, client_.Revalidates()},
                     PlanRanges(index_.fileSize, index_.blockSize, have, piece));
    }

    win::FileHandle old;
    std::vector<bool> fromLanes(have.size());
    size_t next = 0;
    size_t i = 0;
    while (i < have.size()) {
      const uint64_t start = uint64_t{index_.blockSize} * i;
      const uint32_t length = LengthOf(index_, i);
      if (lanes_ && !lanes_->MoveTo(start)) {
        next = Settle(have, fromLanes, ranges, start);
        continue;
      }
      if (held[i] || fromLanes[i]) {
        if (!ReadAt(partial_, start, buffer_.get(), length)) win::ThrowLastError();
        md5_.Add(buffer_.get(), length);
        ++i;
      } else if (found[i]) {
        if (!old) old = OpenToRead(job_.oldPath);
        // The old file changed under us: what was found is no longer there.
        if (!old || !ReadAt(old.get(), *found[i], buffer_.get(), length)) throw Refused{};
        WriteAt(partial_, start, buffer_.get(), length);
        md5_.Add(buffer_.get(), length);
        ++i;
      } else {
        const ByteRange& range = ranges.at(next++);
        const std::optional<uint64_t> end = Fetch(range);
        if (!end) return {BlockOutcome::kWholeBody, wholeWritten_, wholeMd5_.HexDigest()};
        i = static_cast<size_t>((*end + index_.blockSize - 1) / index_.blockSize);
        // Cut where further connections took over: the rest once they are done.
        if (*end < range.offset + range.length) next = Settle(have, fromLanes, ranges, *end);
      }
    }
    if (lanes_) next = Settle(have, fromLanes, ranges, index_.fileSize);

    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(index_.fileSize);
    if (!::SetFilePointerEx(partial_, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(partial_))
      win::ThrowLastError();
    if (md5_.HexDigest() != job_.source.md5) throw WrongDigest{fetched_};
    // On the disk before it can replace anything.
    if (!::FlushFileBuffers(partial_)) win::ThrowLastError();
    return {BlockOutcome::kAssembled, fetched_, L""};
  }

 private:
  // Waits for the further connections and takes what they fetched as held;
  // the ranges left are planned again, and the index of the first from
  // `from` on is returned.
  size_t Settle(std::vector<bool>& have, std::vector<bool>& fromLanes,
                std::vector<ByteRange>& ranges, uint64_t from) {
    const std::vector<ByteRange> done = lanes_->Finish([this] { ReportProgress(); });
    fetched_ += lanes_->Fetched();
    lanes_.reset();
    for (const ByteRange& piece : done) {
      const size_t first = static_cast<size_t>(piece.offset / index_.blockSize);
      const size_t end =
          static_cast<size_t>(BlockCount(piece.offset + piece.length, index_.blockSize));
      for (size_t b = first; b < end; ++b) fromLanes[b] = have[b] = true;
    }
    ranges = PlanRanges(index_.fileSize, index_.blockSize, have);
    return static_cast<size_t>(
        std::find_if(ranges.begin(), ranges.end(),
                     [&](const ByteRange& range) { return range.offset >= from; }) -
        ranges.begin());
  }

  void ReportProgress() {
    progress_.Report(toFetch_, fetched_ + (lanes_ ? lanes_->Fetched() : 0), display_);
  }

  // The first connection's work handler: the display, and the further connections' pace.
  std::function<void(int64_t)> OnFirstWork(int64_t base) {
    return [this, base](int64_t count) {
      fetched_ = base + count;
      if (lanes_) lanes_->Tick(fetched_);
      ReportProgress();
    };
  }

  // One range into its place; the offset where its bytes end (before the
  // range's end when further connections took the rest), or none when the
  // server sent the whole file instead. A range of the whole file (nothing
  // of it is held) goes as a plain GET: a cache stores a 200, and few store a 206.
  std::optional<uint64_t> Fetch(const ByteRange& range) {
    if (range.offset == 0 && range.length == index_.fileSize) return FetchPlain();
    // The sink goes first: its background flush must not outlive the file.
    win::FileHandle whole;
    std::optional<FileSink> sink;
    std::optional<FirstSink> first;
    const int64_t base = fetched_;
    const std::function<void(int64_t)> onFirst = OnFirstWork(base);
    const WorkHandler handler(client_, [this, &onFirst, &whole](int64_t count) {
      if (whole)
        progress_.Report(job_.size, count, display_);
      else
        onFirst(count);
    });
    if (!started_) {
      progress_.Show(0, std::nullopt, display_);
      progress_.MarkStart();
      started_ = true;
    }
    try {
      client_.GetRange(
          job_.url, range.offset, range.length, [&](const ResponseHead& head) -> BodySink& {
            if (head.status == 206) {
              if (!IsRangeAskedFor(head, range, job_.size)) throw Refused{};
              if (!Seek(partial_, range.offset)) win::ThrowLastError();
              sink.emplace(
                  partial_, static_cast<int64_t>(range.length),
                  [this](const char* data, size_t n) { md5_.Add(data, static_cast<DWORD>(n)); });
              first.emplace(*sink, lanes_ ? &*lanes_ : nullptr);
              return *first;
            }
            // 200: the whole file, taken as the download.
            lanes_.reset();
            ::DeleteFileW(job_.wholePath.c_str());
            whole.reset(::CreateFileW(job_.wholePath.c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!whole) win::ThrowLastError();
            progress_.MarkStart();
            sink.emplace(whole.get(), job_.size, [this](const char* data, size_t n) {
              wholeMd5_.Add(data, static_cast<DWORD>(n));
            });
            return *sink;
          });
    } catch (const ReachedTaken&) {
      return range.offset + static_cast<uint64_t>(sink->written());
    } catch (const HttpError& e) {
      if (e.status() == kRangeNotSatisfiable) throw Refused{};
      throw;
    } catch (const BodyPastLength& past) {
      if (!whole) throw Refused{};
      wholeWritten_ = past.received;  // refused by the caller as any wrong size
      return std::nullopt;
    } catch (...) {
      if (whole) {
        sink.reset();
        whole.reset();
        ::DeleteFileW(job_.wholePath.c_str());
      }
      throw;
    }
    if (whole) {
      wholeWritten_ = sink->written();
      if (wholeWritten_ == job_.size && !::FlushFileBuffers(whole.get())) win::ThrowLastError();
      return std::nullopt;
    }
    if (sink->written() != static_cast<int64_t>(range.length)) throw Refused{};
    return range.offset + range.length;
  }

  // The whole file into the partial file, front to back, so a break leaves
  // what came for the next attempt.
  uint64_t FetchPlain() {
    const WorkHandler handler(client_, OnFirstWork(0));
    progress_.Show(0, std::nullopt, display_);
    progress_.MarkStart();
    started_ = true;
    if (!Seek(partial_, 0)) win::ThrowLastError();
    std::optional<FileSink> sink;
    sink.emplace(partial_, static_cast<int64_t>(index_.fileSize),
                 [this](const char* data, size_t n) { md5_.Add(data, static_cast<DWORD>(n)); });
    FirstSink first(*sink, lanes_ ? &*lanes_ : nullptr);
    try {
      client_.Get(job_.url, first);
    } catch (const ReachedTaken&) {
      return static_cast<uint64_t>(sink->written());
    } catch (const BodyPastLength&) {
      throw Refused{};
    }
    if (sink->written() != static_cast<int64_t>(index_.fileSize)) throw Refused{};
    return index_.fileSize;
  }

  const BlockJob& job_;
  const BlockIndex& index_;
  HANDLE partial_;
  HttpClient& client_;
  TransferProgress& progress_;
  DownloadDisplay& display_;
  std::unique_ptr<char[]> buffer_;
  Md5Stream md5_;
  Md5Stream wholeMd5_;
  int64_t toFetch_ = 0;
  int64_t fetched_ = 0;
  int64_t wholeWritten_ = 0;
  bool started_ = false;
  std::optional<RangeLanes> lanes_;  // last: its connections end before the rest goes
};

}  // namespace

BlockResult TransferBlocks(const BlockJob& job, HttpClient& client, TransferProgress& progress,
                           DownloadDisplay& display) {
  try {
    std::optional<BlockIndex> index = LoadIndex(job.source, job.size, client);
    if (!index) return {};
    win::FileHandle partial(::CreateFileW(
        job.source.partialPath.c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!partial) win::ThrowLastError();
    int64_t fetchedBefore = 0;
    for (int attempt = 0;; ++attempt) {
      // A second pass keeps the blocks that match the index and fetches the
      // others again, asking the caches on the way to check with the origin.
      const std::vector<bool> held = HeldInPartial(partial.get(), *index);
      const std::vector<std::optional<uint64_t>> found = FoundInOldFile(job.oldPath, *index, held);
      try {
        BlockResult result =
            Assembly(job, *index, partial.get(), client, progress, display).Run(held, found);
        result.fetched += fetchedBefore;
        return result;
      } catch (const WrongDigest& wrong) {
        if (attempt > 0) return {};
        fetchedBefore += wrong.fetched;
        client.SetRevalidate(true);
      }
    }
  } catch (const Refused&) {
    return {};
  }
}

std::wstring IndexPathOf(const std::wstring& partialPath) { return partialPath + L".vbix"; }

void RemovePartial(const std::wstring& partialPath) {
  ::DeleteFileW(partialPath.c_str());
  ::DeleteFileW(IndexPathOf(partialPath).c_str());
}

}  // namespace net
