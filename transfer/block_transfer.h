// A file with a block index put together in its partial file: the blocks the
// player holds (in the old file, wherever they moved, or in the partial file
// of an earlier attempt) come from the disk, the rest in byte ranges over the
// download's connection.
#pragma once

#include <cstdint>
#include <string>

#include "transfer/download.h"

namespace net {

class HttpClient;

enum class BlockOutcome {
  kAssembled,  // the partial file holds the new file, its MD5 checked
  kWholeBody,  // the server answered a range with the whole file: it is at `wholePath`
  kRefused,    // the index or the server's ranges cannot be used, or the result was wrong
};

struct BlockResult {
  BlockOutcome outcome = BlockOutcome::kRefused;
  // Body bytes of the file this transfer fetched (the whole body's, for kWholeBody).
  int64_t fetched = 0;
  // The whole body's MD5 (lowercase hex), for kWholeBody.
  std::wstring wholeMd5;
};

struct BlockJob {
  const BlockSource& source;
  const std::wstring& url;
  const std::wstring& oldPath;    // the player's file: only ever read
  const std::wstring& wholePath;  // where a whole body goes
  int64_t size;                   // as the HEAD announced it
  const DownloadTimeouts& timeouts;
  const ParallelRanges& parallel;
};

// A file of which nothing is held comes in one plain GET (into the partial
// file), the rest in ranges. An index that is not the entry's, or an
// assembled file without the entry's MD5, is fetched once more with the
// client revalidating (HttpClient::SetRevalidate, which stays on), as a
// cache on the way may hold older bytes; the blocks that then match the
// index are kept. A transfer that breaks (the connection, a time-out, an
// error status other than 416) throws win::Error, and the partial file stays
// for the next attempt. On kRefused the caller removes the partial file and
// its index (RemovePartial) and fetches the file whole.
BlockResult TransferBlocks(const BlockJob& job, HttpClient& client, TransferProgress& progress,
                           DownloadDisplay& display);

// What a resumed transfer of a `size`-byte file still lacks: the bytes of
// the blocks its partial file does not hold whole, by the index an earlier
// attempt kept beside it; `size` when there is no such index. The partial
// file is read through, since further connections fill it from both ends.
int64_t BytesToFetch(const BlockSource& source, int64_t size);

// Where the index of the partial file at `partialPath` is kept.
std::wstring IndexPathOf(const std::wstring& partialPath);
// Removes a partial file and the index kept beside it.
void RemovePartial(const std::wstring& partialPath);

}  // namespace net
