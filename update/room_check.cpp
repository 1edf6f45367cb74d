#include "update/room_check.h"

#include <windows.h>

#include <algorithm>

#include "transfer/size_text.h"
#include "update/entry_path.h"
#include "update/partial_files.h"
#include "update/room_plan.h"
#include "win/files.h"

namespace update {
namespace {

// The size of the file at `path`; 0 for none, and for a folder. No retry:
// most of the files a run brings are not there yet.
int64_t SizeOnDisk(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return 0;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

PlannedFile PlanOf(const ManifestEntry& entry, const std::wstring& baseDir) {
  const std::wstring path = EntryLocalPath(entry, baseDir);
  PlannedFile plan;
  plan.size = std::max<int64_t>(0, entry.fileSize);
  plan.replaced = SizeOnDisk(path);
  if (const std::optional<net::BlockSource> source = BlockSourceOf(entry, path, baseDir)) {
    // The file is put together in its partial file, its index kept beside it.
    plan.beside = source->indexSize;
    plan.held = std::min(SizeOnDisk(source->partialPath), plan.size) +
                std::min(SizeOnDisk(source->partialPath + L".vbix"), plan.beside);
  } else {
    // A whole body goes to `path`.tmp, which a leftover of an ended run holds already.
    plan.held = std::min(SizeOnDisk(win::TemporaryFor(path)), plan.size);
  }
  return plan;
}

}  // namespace

std::optional<std::wstring> NoRoomFor(const std::vector<ManifestEntry>& downloads,
                                      const std::wstring& baseDir) {
  std::vector<PlannedFile> plans;
  for (const ManifestEntry& entry : downloads) plans.push_back(PlanOf(entry, baseDir));
  const int64_t needed = PeakRoomNeeded(plans);
  if (needed == 0) return std::nullopt;
  const int64_t free = win::FreeBytesOf(baseDir);
  if (free < 0 || needed <= free) return std::nullopt;
  return NoRoomText(needed, free, net::UserNumberFormat());
}

}  // namespace update
