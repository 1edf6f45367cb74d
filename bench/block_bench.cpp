// Block transfer figures for scripts/bench.sh, one measure per process so its
// peak working set is its own. Prints key=value lines; judges nothing.
//
//   index FILE OUT      writes FILE's block index to OUT, streaming; prints its
//                       size and SHA-256, FILE's MD5, and the scan's MB/s
//   scan INDEX OLD      the rolling search of OLD for INDEX's blocks alone; MB/s
//   fetch URL PATH INDEX_URL INDEX_SIZE INDEX_SHA256 MD5 PARTIAL [BREAK_PERCENT]
//                       StartDownload with the block index, over the file at
//                       PATH if any; BREAK_PERCENT breaks the transfer off
//                       there, as a closed updater would
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "transfer/block_index.h"
#include "transfer/block_match.h"
#include "transfer/download.h"
#include "transfer/file_probe.h"
#include "transfer/rolling_sum.h"
#include "win/cng.h"
#include "win/error.h"
#include "win/handles.h"
#include "win/strings.h"

namespace {

// Time on the performance counter, whose zero point is arbitrary: only the difference of two calls
// means anything.
double Seconds() {
  LARGE_INTEGER f, now;
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(f.QuadPart);
}

// In MiB of 1048576 bytes, while the speeds count megabytes of 1e6 bytes. -1 stands for a failed
// query.
double PeakWorkingSetMiB() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<double>(counters.PeakWorkingSetSize) / 1048576.0;
}

std::string Narrow(const std::wstring& text) { return win::WideToUtf8(text); }

// Reads one block at a time, so memory holds a single block and the list of sums, however large
// the file is. Returns 1 when a file cannot be opened, sized or written, or a block cannot be
// hashed.
int Index(const std::wstring& path, const std::wstring& out) {
  win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size{};
  if (!file || !::GetFileSizeEx(file.get(), &size)) return 1;
  net::BlockIndex index;
  index.fileSize = static_cast<uint64_t>(size.QuadPart);
  index.blockSize = net::BlockSizeFor(index.fileSize);
  std::unique_ptr<char[]> block(new char[index.blockSize]);
  const double start = Seconds();
  for (;;) {
    DWORD read = 0, got = 0;
    // ReadFile may deliver less than asked, so the block is filled by repeated reads. A short
    // block must mean the end of the data, because the loop stops at the first one.
    while (got < index.blockSize &&
           ::ReadFile(file.get(), block.get() + got, index.blockSize - got, &read, nullptr) &&
           read > 0)
      got += read;
    // Reached when the size is a multiple of the block size, or zero. With blocks of 4, a file of
    // 8 gives 4, 4 and stops here; one of 10 gives 4, 4, 2 and stops at the short block below,
    // after recording it.
    if (got == 0) break;
    const std::string_view bytes(block.get(), got);
    const std::optional<win::Sha256Digest> digest = win::Sha256Of(bytes);
    if (!digest) return 1;
    net::BlockSum sum;
    sum.weak = net::RollingSum(bytes).Value();
    // Takes the leading bytes of the SHA-256, as many as the strong sum holds. Scan must cut its
    // digests the same way, or equal blocks would not compare equal.
    std::copy_n(digest->begin(), sum.strong.size(), sum.strong.begin());
    index.blocks.push_back(sum);
    if (got < index.blockSize) break;
  }
  // The clock stops before the index is written and the MD5 taken, so scan_mbps covers reading and
  // the two block sums alone.
  const double seconds = Seconds() - start;
  const std::string bytes = net::WriteBlockIndex(index);
  win::FileHandle output(::CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!output ||
      !::WriteFile(output.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
    return 1;
  const std::optional<win::Sha256Digest> digest = win::Sha256Of(bytes);
  std::printf("index_size=%zu\nindex_sha256=%s\nmd5=%s\nscan_mbps=%.1f\n", bytes.size(),
              Narrow(win::HexText(digest->data(), digest->size())).c_str(),
              Narrow(net::FileMd5Hex(path)).c_str(), index.fileSize / 1e6 / seconds);
  return 0;
}

std::string ReadAll(const std::wstring& path) {
  win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size{};
  if (!file || !::GetFileSizeEx(file.get(), &size)) return "";
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!bytes.empty() &&
      !::ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr))
    return "";
  // Keeps only what was really read, should the file have shrunk since its size was taken.
  return bytes.substr(0, read);
}

int Scan(const std::wstring& indexPath, const std::wstring& oldPath) {
  const std::optional<net::BlockIndex> index = net::ReadBlockIndex(ReadAll(indexPath));
  if (!index) return 1;
  // The matcher is given its strong hash as a callback; this one repeats what Index stored for
  // each block.
  net::BlockMatcher matcher(*index, [](std::string_view block) {
    net::StrongHash strong{};
    if (const auto digest = win::Sha256Of(block))
      std::copy_n(digest->begin(), strong.size(), strong.begin());
    return strong;
  });
  win::FileHandle file(::CreateFileW(oldPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return 1;
  std::unique_ptr<char[]> buffer(new char[1 << 20]);
  const double start = Seconds();
  uint64_t total = 0;
  DWORD read = 0;
  // The pieces are 1 MiB whatever the index's block size, so a block of the old file may lie
  // across two Feed calls.
  while (::ReadFile(file.get(), buffer.get(), 1 << 20, &read, nullptr) && read > 0) {
    matcher.Feed(std::string_view(buffer.get(), read));
    total += read;
  }
  // Ends the input before the results are counted. The clock is read only after both, so the speed
  // includes them.
  matcher.Finish();
  const size_t found = std::count_if(matcher.Found().begin(), matcher.Found().end(),
                                     [](const auto& at) { return at.has_value(); });
  std::printf("scan_mbps=%.1f\nfound=%zu\n", total / 1e6 / (Seconds() - start), found);
  return 0;
}

// Takes the place of a window: keeps the latest message for Fetch to print, and can stop the
// transfer by throwing out of the progress call.
struct Display final : net::DownloadDisplay {
  // With 101 the test below can never hold, since it also wants a percentage under 100. With 50,
  // the first report from 50 to 99 throws.
  int breakAt = 101;
  std::wstring message;
  void ShowFileProgress(int percent, const std::optional<std::wstring>&) override {
    if (percent >= breakAt && percent < 100) throw win::Error(L"broken off");
  }
  void ShowMessage(const std::wstring& text) override { message = text; }
};

// Needs argv[2] to argv[8], which wmain checks; argv[9] is optional. Returns 0 even for a failed
// transfer, since the ok= line carries the outcome.
int Fetch(int argc, wchar_t** argv) {
  net::BlockSource source;
  source.indexUrl = argv[4];
  source.indexSize = _wtoi64(argv[5]);
  source.indexSha256 = argv[6];
  source.md5 = argv[7];
  source.partialPath = argv[8];
  net::DownloadOptions options;
  options.blocks = source;
  Display display;
  if (argc > 9) display.breakAt = _wtoi(argv[9]);
  net::TransferProgress progress;
  const double start = Seconds();
  // StartDownload takes the path before the URL, the reverse of the command line.
  const bool ok = net::StartDownload(argv[3], argv[2], 0, progress, display, nullptr, options);
  // A line break inside the message would split its key=value line in two.
  std::replace(display.message.begin(), display.message.end(), L'\n', L' ');
  std::printf("ok=%d\nseconds=%.3f\npeak_ws_mib=%.1f\nmessage=%s\n", ok ? 1 : 0, Seconds() - start,
              PeakWorkingSetMiB(), Narrow(display.message.substr(0, 60)).c_str());
  return 0;
}

}  // namespace

// Exit code 2 means wrong usage, apart from the 1 of a failed index or scan.
int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"index" && argc == 4) return Index(argv[2], argv[3]);
  if (mode == L"scan" && argc == 4) return Scan(argv[2], argv[3]);
  if (mode == L"fetch" && argc >= 9) return Fetch(argc, argv);
  std::fprintf(stderr, "usage: see the head of block_bench.cpp\n");
  return 2;
}
