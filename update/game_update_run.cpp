// The game update run (worker thread): manifest, check, notice, closing the
// game, downloads, and the closing display.
#include <windows.h>

#include <string>
#include <vector>

#include "game/game_client.h"
#include "net/fetch_text.h"
#include "net/local_check.h"
#include "net/size_text.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/synchronize.h"
#include "update/connection_recovery.h"
#include "update/manifest.h"
#include "update/manifest_fetch.h"
#include "update/publisher.h"
#include "win/files.h"

namespace {

// Fixed pauses of a run, in milliseconds.
constexpr DWORD kBeforeFetchMs = 200;
constexpr DWORD kAfterFetchMs = 100;
constexpr DWORD kAfterCheckMs = 50;
constexpr DWORD kAfterNoticeMs = 100;
constexpr DWORD kAfterClosingMs = 100;
constexpr DWORD kAfterFileMs = 100;

std::wstring Joined(const std::vector<std::wstring>& names) {
  std::wstring text;
  for (const std::wstring& name : names)
    text += (text.empty() ? L"" : L", ") + update::ShownName(name);
  return text;
}

// A run with files it did not bring (failed or refused) must not read as a
// success.
std::wstring IncompleteText(int files) {
  return L"Cập nhật chưa hoàn tất: " + std::to_wstring(files) +
         L" tệp tin tải về không thành công. Hãy nhấn [Cập nhật lại] để thử lại.";
}

}  // namespace

void TMainAutoUpdate::DownloadFileFromJsonList(bool preferMd5) {
  ::Sleep(kBeforeFetchMs);
  const std::wstring manifestUrl = Server + JsonFile;
  std::optional<std::string> fetched = update::FetchManifest(manifestUrl);
  if (!fetched) update::OfferIPv6Recovery();
  ::Sleep(kAfterFetchMs);
  if (!fetched) {
    ui::Notify(L"Lỗi tải file cấu hình JSON từ server!");
    return;
  }
  // In signed mode the list is read only once the publisher's signature
  // vouches for its bytes; then every file must match its signed entry.
  if (publisher_.SignedMode() && !publisher_.Signed(*fetched, manifestUrl)) {
    ui::Notify(update::BadSignatureText(JsonFile));
    ui::Notify(L"Lỗi phân tích nội dung JSON!");
    return;
  }
  manifestText = net::BodyText(*fetched);
  update::ManifestParse parsed = update::ParseManifest(manifestText);
  if (!parsed.ok()) {
    if (!parsed.message.empty()) ui::Notify(parsed.message);
    ui::Notify(L"Lỗi phân tích nội dung JSON!");
    return;
  }

  downloadList.clear();
  const std::wstring baseDir = win::CurrentDirectory();
  ui::Synchronize([this, preferMd5] {
    TextNowProgress().SetCaption(preferMd5 ? L"Đang kiểm tra các file cần cập nhật (dùng MD5)..."
                                           : L"Đang kiểm tra các file cần cập nhật...");
    TextNowProgress().SetTransparent(false);
  });
  std::vector<std::wstring> refused;
  for (ManifestEntry& entry : parsed.entries) {
    if (net::EntryLocalPath(entry, baseDir).empty()) {
      refused.push_back(entry.name);
    } else if (net::NeedsUpdate(entry, baseDir, preferMd5)) {
      entry.needsUpdate = true;
      downloadList.push_back(entry);
    }
    ui::Synchronize(
        [this, name = entry.name] { TextNowProgress().SetCaption(L"Đang kiểm tra: " + name); });
    ::Sleep(kAfterCheckMs);
  }
  // Entries that would be written outside the install folder are never
  // fetched; the user learns which ones the server listed.
  if (!refused.empty())
    ui::Notify(L"Lỗi: Danh sách cập nhật có đường dẫn không hợp lệ: " + Joined(refused));

  const int refusedCount = static_cast<int>(refused.size());
  if (downloadList.empty()) {
    ui::Synchronize([this, refusedCount] { ShowUpToDate(refusedCount); });
    return;
  }

  const int count = static_cast<int>(downloadList.size());
  int64_t totalSize = 0;
  for (const ManifestEntry& entry : downloadList)
    if (entry.needsUpdate) totalSize += entry.fileSize;
  const std::wstring notice = L"Phát hiện có phiên bản mới\nSố file cần cập nhật: " +
                              std::to_wstring(count) + L"\nDung lượng cần tải: " +
                              net::FormatSize(totalSize, net::UserNumberFormat()) +
                              L"\nChương trình sẽ đóng toàn bộ game Sorvalen đang chạy trên máy để "
                              L"tiến hành cập nhật!";
  ui::Synchronize(
      [&notice] { ui::MessageDlg(notice, ui::DialogKind::kInformation, ui::kButtonOk); });
  ::Sleep(kAfterNoticeMs);

  game::CloseRunningGames();
  ::Sleep(kAfterClosingMs);

  ui::Synchronize([this, count] {
    textPhanTram1().SetTransparent(false);
    ProgressBar2().SetPosition(0);
    TextAllFile().SetTransparent(false);
    TextAllFile().SetCaption(L"Số file đã tải: 0/" + std::to_wstring(count));
  });

  int failed = refusedCount;  // a refused entry is a file the run did not bring
  for (int i = 1; i <= count; ++i) {
    const ManifestEntry entry = downloadList[i - 1];
    ui::Synchronize([this, &entry] { TextNowProgress().SetCaption(L"Đang tải: " + entry.name); });
    if (!StartDownload(net::EntryLocalPath(entry, baseDir), entry.link + entry.name, 0,
                       SignedEntryCheck(entry)))
      ++failed;
    const std::wstring counter =
        L"Số file đã tải: " + std::to_wstring(i) + L"/" + std::to_wstring(count);
    ui::Synchronize(
        [this, &counter, i, count, failed] { ShowFileDone(counter, i, count, failed); });
    ::Sleep(kAfterFileMs);
  }
}

net::AcceptDownload TMainAutoUpdate::SignedEntryCheck(const ManifestEntry& entry) const {
  if (!publisher_.SignedMode()) return nullptr;
  return [entry](const std::wstring& temporary) {
    if (update::MatchesEntry(entry, temporary)) return true;
    ui::Notify(update::UnsignedContentText(entry.name));
    return false;
  };
}

void TMainAutoUpdate::ShowFileDone(const std::wstring& counter, int i, int count, int failed) {
  TextAllFile().SetCaption(counter);
  const int percent = static_cast<int>(static_cast<double>(i) / count * 100);
  ProgressBar1().SetPosition(percent);
  textPhanTram2().SetTransparent(false);
  textPhanTram2().SetCaption(std::to_wstring(percent) + L"%");
  if (i != count) return;

  ProgressBar1().SetPosition(100);
  textPhanTram2().SetCaption(L"100%");
  ReadIniFileOnFinish();
  std::wstring finalText;
  if (failed > 0) {
    finalText = IncompleteText(failed);
  } else if (startupVersion >= finishVersion) {
    finalText = L"Cập nhật phiên bản mới nhất [" + std::to_wstring(finishVersion) +
                L"] hãy nhấn [Vào Game] để bắt đầu";
  } else {
    finalText = L"Cập nhật thành công từ phiên bản [" + std::to_wstring(startupVersion) +
                L"] lên phiên bản [" + std::to_wstring(finishVersion) +
                L"], hãy nhấn [Vào Game] để bắt đầu";
  }
  TextAllProgress().SetCaption(finalText);
  TextAllFile().SetCaption(L"");
  TextAllFile().SetTransparent(true);
  TextNowProgress().SetCaption(L"");
  setStatusButtonImg(1);
}

void TMainAutoUpdate::ShowUpToDate(int refused) {
  TextNowProgress().SetCaption(L"");
  TextNowProgress().SetTransparent(true);
  ProgressBar2().SetPosition(100);
  textPhanTram1().SetTransparent(false);
  textPhanTram1().SetCaption(L"100%");
  ReadIniFileOnFinish();
  TextAllProgress().SetCaption(refused > 0 ? IncompleteText(refused)
                                           : L"Game đã ở phiên bản mới nhất [" +
                                                 std::to_wstring(finishVersion) +
                                                 L"], hãy nhấn [Vào Game] để bắt đầu");
  TextAllFile().SetCaption(L"");
  TextAllFile().SetTransparent(true);
  ProgressBar1().SetPosition(100);
  textPhanTram2().SetTransparent(false);
  textPhanTram2().SetCaption(L"100%");
  setStatusButtonImg(1);
}
