// TMainAutoUpdate::UpdateSelf and the roll-back it falls back on.
#include "update/self_update.h"

#include <windows.h>

#include "app/names.h"
#include "app/shutdown.h"
#include "app/single_instance.h"
#include "game/game_config.h"
#include "net/fetch_text.h"
#include "net/file_probe.h"
#include "settings/updater_settings.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/synchronize.h"
#include "update/connection_recovery.h"
#include "update/publisher.h"
#include "win/error.h"
#include "win/files.h"
#include "win/processes.h"
#include "win/strings.h"

namespace update {
namespace {

constexpr DWORD kAfterFileMs = 500;
constexpr wchar_t kDigestFile[] = L"md5.txt";
// The published digest after a failed fetch, and the digest of a missing launcher.
constexpr wchar_t kMissing[] = L"0";

const wchar_t kRestoreFailed[] =
    L"Khôi phục tập tin AutoupdateVindoran không thành công. Hãy tải lại game trên trang chủ hoặc "
    L"cài lại game từ file cài đặt đã tải nhé!";

// The launcher's own name, letter case included: under it the process is
// the launcher, never a working copy with something to replace.
bool RunningAsLauncher() { return win::FileNameOf(win::ExecutablePath()) == app::kLauncherName; }

// Starts the launcher without arguments, so it does not wait for us.
bool StartNewLauncher() {
  const std::wstring path = win::JoinPath(win::CurrentDirectory(), app::kLauncherName);
  // The new launcher checks the mutex at once; it must not find ours.
  app::ReleaseSingleInstance();
  return static_cast<bool>(win::StartProcess({path}));
}

}  // namespace

std::vector<SelfUpdateFile> SelfUpdateFiles(const std::wstring& folderUrl,
                                            const std::wstring& currentDir) {
  std::vector<SelfUpdateFile> files;
  for (const wchar_t* name : {app::kLauncherName, game::kConfigFileName})
    files.push_back({name, folderUrl + name, currentDir + L"\\" + name});
  return files;
}

void RollBackUpdater() {
  try {
    const std::wstring source = win::ExecutablePath();
    const std::wstring target = win::JoinPath(win::CurrentDirectory(), app::kLauncherName);
    if (RunningAsLauncher()) return;
    if (win::FileExists(target)) ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (win::ReplaceWithCopy(source, target))
      ui::Notify(
          L"Khôi phục tệp tin AutoupdateVindoran về phiên bản cũ thành công, hãy thử khởi động lại "
          L"máy sau đó thử cập nhật lại nhé!");
    else
      ui::Notify(kRestoreFailed);
  } catch (const win::Error& e) {
    ui::Notify(std::wstring(kRestoreFailed) + L" Mã lỗi: " + e.text());
  } catch (const std::exception& e) {
    ui::Notify(std::wstring(kRestoreFailed) + L" Mã lỗi: " + win::Utf8ToWide(e.what()));
  }
  app::ShutdownApplication();
}

}  // namespace update

bool TMainAutoUpdate::UpdateSelf(int enabled) {
  if (enabled == 0) return false;
  if (update::RunningAsLauncher()) return true;

  const std::wstring folderUrl = settings::SelfUpdateFolderUrl();
  const std::wstring currentDir = win::CurrentDirectory();
  const std::vector<update::SelfUpdateFile> files = update::SelfUpdateFiles(folderUrl, currentDir);
  const std::wstring& launcherPath = files.front().localPath;

  const std::wstring digestUrl = folderUrl + update::kDigestFile;
  const std::optional<std::string> digestBytes = net::FetchBytes(digestUrl);
  const std::wstring published = digestBytes ? net::BodyText(*digestBytes) : update::kMissing;
  if (published == update::kMissing) {
    update::OfferIPv6Recovery();
    return true;
  }
  // A digest the publisher did not sign names no updater worth fetching.
  if (publisher_.SignedMode() && !publisher_.Signed(*digestBytes, digestUrl)) {
    ui::Notify(update::BadSignatureText(update::kDigestFile));
    return true;
  }

  std::wstring local = update::kMissing;
  if (win::FileExists(launcherPath)) {
    ui::Synchronize([this] {
      TextNowProgress().SetCaption(L"Đang kiểm tra chương trình Tự Động Cập Nhật...");
    });
    local = net::FileMd5Hex(launcherPath);
  }
  if (local == published) return true;

  ui::Synchronize([this] {
    TextNowProgress().SetCaption(
        L"Chương trình Tự Động Cập Nhật có phiên bản mới, tiến hành tải về...");
    textPhanTram1().SetTransparent(false);
  });
  // In signed mode a file the publisher did not sign replaces nothing.
  bool refusedUnsigned = false;
  const auto publisherSigned = [this, &refusedUnsigned](const update::SelfUpdateFile& file,
                                                        const std::wstring& temporary) {
    if (!publisher_.SignedMode() || publisher_.SignedFile(temporary, file.url)) return true;
    ui::Notify(update::BadSignatureText(file.name));
    refusedUnsigned = true;
    return false;
  };
  for (const update::SelfUpdateFile& file : files) {
    const bool isLauncher = &file == &files.front();
    // The launcher is ours to replace, read-only or not; the game's files
    // (config.ini among them) stay as the player set them.
    if (isLauncher) win::ClearReadOnly(file.localPath);
    // A launcher that does not carry the published digest never takes the
    // old one's place; the check below then rolls back as for any bad build.
    StartDownload(file.localPath, file.url, 1, [&](const std::wstring& temporary) {
      return publisherSigned(file, temporary) &&
             (!isLauncher || net::FileMd5Hex(temporary) == published);
    });
    // An unsigned launcher leaves the whole release untouched: the run goes
    // on with this updater.
    if (isLauncher && refusedUnsigned) return true;
    if (win::FileExists(file.localPath)) ShowCompletionMessage(file.name);
    ::Sleep(update::kAfterFileMs);
  }

  // Only a launcher that carries the published digest may replace us.
  if (net::FileMd5Hex(launcherPath) != published) update::RollBackUpdater();
  if (update::StartNewLauncher()) app::ShutdownApplication();
  update::RollBackUpdater();
  app::ShutdownApplication();
  return false;
}

void TMainAutoUpdate::ShowCompletionMessage(const std::wstring& fileName) {
  ui::Synchronize(
      [this, fileName] { TextAllProgress().SetCaption(L"Đã tải xong " + fileName + L" mới..."); });
}
