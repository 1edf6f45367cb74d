#include "update/game_update_run.h"

#include <string>
#include <utility>
#include <vector>

#include "game/game_client.h"
#include "transfer/fetch_text.h"
#include "transfer/size_text.h"
#include "update/connection_recovery.h"
#include "update/local_check.h"
#include "update/manifest.h"
#include "update/manifest_fetch.h"
#include "update/partial_files.h"
#include "update/publisher.h"
#include "update/room_check.h"
#include "win/files.h"

namespace update {
namespace {

std::wstring Joined(const std::vector<std::wstring>& names) {
  std::wstring text;
  for (const std::wstring& name : names) text += (text.empty() ? L"" : L", ") + ShownName(name);
  return text;
}

}  // namespace

GameUpdateRun::GameUpdateRun(std::wstring manifestUrl, std::wstring manifestName,
                             const ReleaseRecord* release, RunDisplay& display,
                             DownloadFile download, std::wstring& manifestText,
                             std::vector<ManifestEntry>& downloadList, GameRunPauses pauses)
    : manifestUrl_(std::move(manifestUrl)),
      manifestName_(std::move(manifestName)),
      release_(release),
      display_(display),
      download_(std::move(download)),
      manifestText_(manifestText),
      downloadList_(downloadList),
      pauses_(pauses) {}

void GameUpdateRun::Run(bool preferMd5) {
  ::Sleep(pauses_.beforeFetchMs);
  ManifestFetchPolicy policy;
  policy.showMessage = [this](const std::wstring& text) { display_.ShowMessage(text); };
  std::optional<std::string> fetched = FetchManifest(manifestUrl_, policy);
  if (!fetched) OfferIPv6Recovery(display_);
  ::Sleep(pauses_.afterFetchMs);
  if (!fetched) {
    display_.ShowMessage(L"Lỗi tải file cấu hình JSON từ server!");
    return;
  }
  // In signed mode the list is read only when it is the one the release
  // record names; then every file must match its entry.
  if (release_ && !MatchesRecord(release_->manifest, *fetched)) {
    display_.ShowMessage(NotInReleaseText(manifestName_));
    display_.ShowReleaseRefused();
    return;
  }
  manifestText_ = net::BodyText(*fetched);
  ManifestParse parsed = ParseManifest(manifestText_);
  if (!parsed.ok()) {
    if (!parsed.message.empty()) display_.ShowMessage(parsed.message);
    display_.ShowMessage(L"Lỗi phân tích nội dung JSON!");
    return;
  }

  downloadList_.clear();
  const std::wstring baseDir = win::CurrentDirectory();
  display_.ShowCheckStart(preferMd5 ? L"Đang kiểm tra các file cần cập nhật (dùng MD5)..."
                                    : L"Đang kiểm tra các file cần cập nhật...");
  std::vector<std::wstring> refused;
  std::vector<std::wstring> withoutSha256;
  for (ManifestEntry& entry : parsed.entries) {
    if (EntryLocalPath(entry, baseDir).empty()) {
      refused.push_back(entry.name);
    } else if (release_ && entry.sha256.empty()) {
      // Only a SHA-256 ties a file to the signed release.
      withoutSha256.push_back(entry.name);
    } else if (NeedsUpdate(entry, baseDir, preferMd5)) {
      entry.needsUpdate = true;
      downloadList_.push_back(entry);
    }
    display_.ShowStatus(L"Đang kiểm tra: " + entry.name);
    ::Sleep(pauses_.afterCheckMs);
  }
  // Entries that would be written outside the install folder are never
  // fetched; the user learns which ones the server listed.
  if (!refused.empty())
    display_.ShowMessage(L"Lỗi: Danh sách cập nhật có đường dẫn không hợp lệ: " + Joined(refused));
  if (!withoutSha256.empty())
    display_.ShowMessage(L"Lỗi: Danh sách cập nhật đã ký có tệp không kèm mã SHA-256: " +
                         Joined(withoutSha256));

  const int refusedCount = static_cast<int>(refused.size() + withoutSha256.size());
  if (downloadList_.empty()) {
    RemovePartialsExcept(baseDir, {}, display_);
    display_.ShowUpToDate(refusedCount);
    return;
  }

  const int count = static_cast<int>(downloadList_.size());
  // A run that cannot fit fetches nothing and ends as one whose every file
  // failed, so the player can free room and try again.
  if (const std::optional<std::wstring> noRoom = NoRoomFor(downloadList_, baseDir)) {
    display_.ShowMessage(*noRoom);
    std::vector<std::wstring> waiting;  // their partial files serve the next attempt
    for (const ManifestEntry& entry : downloadList_)
      waiting.push_back(EntryLocalPath(entry, baseDir));
    RemovePartialsExcept(baseDir, waiting, display_);
    display_.ShowUpToDate(refusedCount + count);
    return;
  }
  int64_t totalSize = 0;
  for (const ManifestEntry& entry : downloadList_)
    if (entry.needsUpdate) totalSize += SizeToFetch(entry, EntryLocalPath(entry, baseDir), baseDir);
  display_.ShowNotice(L"Phát hiện có phiên bản mới\nSố file cần cập nhật: " +
                      std::to_wstring(count) + L"\nDung lượng cần tải: " +
                      net::FormatSize(totalSize, net::UserNumberFormat()) +
                      L"\nChương trình sẽ đóng toàn bộ game Sorvalen đang chạy trên máy để "
                      L"tiến hành cập nhật!");
  ::Sleep(pauses_.afterNoticeMs);

  game::CloseRunningGames();
  ::Sleep(pauses_.afterClosingMs);

  display_.ShowDownloadsStart(L"Số file đã tải: 0/" + std::to_wstring(count));

  int failed = refusedCount;             // a refused entry is a file the run did not bring
  std::vector<std::wstring> unfinished;  // their partial files serve the next attempt
  for (int i = 1; i <= count; ++i) {
    const ManifestEntry entry = downloadList_[i - 1];
    display_.ShowStatus(L"Đang tải: " + entry.name);
    const std::wstring localPath = EntryLocalPath(entry, baseDir);
    net::DownloadOptions options;
    options.blocks = BlockSourceOf(entry, localPath, baseDir);
    // Signed mode: the entry's size before a byte is written (the SHA-256
    // alone would refuse a larger body only once it lay on the disk whole),
    // and its SHA-256 checked in place of the MD5 (SignedEntryCheck).
    if (release_) {
      options.requiredSize = entry.fileSize;
    } else {
      options.md5 = Md5ToLand(entry);
      options.wrongDigestMessage = WrongDigestText(entry.name);
    }
    if (!download_(localPath, entry.link + entry.name, 0, SignedEntryCheck(entry), options)) {
      ++failed;
      unfinished.push_back(localPath);
    }
    // Before the last file's display, which shows the run's end.
    if (i == count) RemovePartialsExcept(baseDir, unfinished, display_);
    display_.ShowFileDone(L"Số file đã tải: " + std::to_wstring(i) + L"/" + std::to_wstring(count),
                          i, count, failed);
    ::Sleep(pauses_.afterFileMs);
  }
}

net::AcceptDownload GameUpdateRun::SignedEntryCheck(const ManifestEntry& entry) const {
  if (!release_) return nullptr;
  RunDisplay* display = &display_;
  return [entry, display](const std::wstring& temporary) {
    if (MatchesEntry(entry, temporary)) return true;
    display->ShowMessage(UnsignedContentText(entry.name));
    return false;
  };
}

}  // namespace update
