#include "update/self_update.h"

#include <windows.h>

#include <utility>

#include "game/game_config.h"
#include "transfer/fetch_text.h"
#include "transfer/file_probe.h"
#include "update/connection_recovery.h"
#include "update/names.h"
#include "update/publisher.h"
#include "update/single_instance.h"
#include "win/error.h"
#include "win/files.h"
#include "win/processes.h"
#include "win/strings.h"

namespace update {
namespace {

constexpr wchar_t kDigestFile[] = L"md5.txt";
// The published digest after a failed fetch, and the digest of a missing launcher.
constexpr wchar_t kMissing[] = L"0";

const wchar_t kRestoreFailed[] =
    L"Khôi phục tập tin AutoupdateVindoran không thành công. Hãy tải lại game trên trang chủ hoặc "
    L"cài lại game từ file cài đặt đã tải nhé!";

// The launcher's own name, letter case included: under it the process is
// the launcher, never a working copy with something to replace.
bool RunningAsLauncher() { return win::FileNameOf(win::ExecutablePath()) == kLauncherName; }

// The launcher that started this copy may still be ending (a slow or busy
// machine), and Windows refuses to replace a file that a process runs from.
// Bounded: a launcher of another install folder only costs the wait.
void WaitForLaunchersToEnd() {
  for (int i = 0; i < 100 && !win::FindProcessesByName(kLauncherName).empty(); ++i) ::Sleep(100);
}

// Starts the launcher without arguments, so it does not wait for us.
bool StartNewLauncher() {
  const std::wstring path = win::JoinPath(win::CurrentDirectory(), kLauncherName);
  // The new launcher checks the mutex at once; it must not find ours.
  ReleaseSingleInstance();
  return static_cast<bool>(win::StartProcess({path}));
}

}  // namespace

std::vector<SelfUpdateFile> SelfUpdateFiles(const std::wstring& folderUrl,
                                            const std::wstring& currentDir) {
  std::vector<SelfUpdateFile> files;
  for (const wchar_t* name : {kLauncherName, game::kConfigFileName})
    files.push_back({name, folderUrl + name, currentDir + L"\\" + name});
  return files;
}

void RollBackUpdater(RunDisplay& display) {
  try {
    const std::wstring source = win::ExecutablePath();
    const std::wstring target = win::JoinPath(win::CurrentDirectory(), kLauncherName);
    if (RunningAsLauncher()) return;
    if (win::FileExists(target)) ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (win::ReplaceWithCopy(source, target))
      display.ShowMessage(
          L"Khôi phục tệp tin AutoupdateVindoran về phiên bản cũ thành công, hãy thử khởi động lại "
          L"máy sau đó thử cập nhật lại nhé!");
    else
      display.ShowMessage(kRestoreFailed);
  } catch (const win::Error& e) {
    display.ShowMessage(std::wstring(kRestoreFailed) + L" Mã lỗi: " + e.text());
  } catch (const std::exception& e) {
    display.ShowMessage(std::wstring(kRestoreFailed) + L" Mã lỗi: " + win::Utf8ToWide(e.what()));
  }
  display.EndProcess();
}

SelfUpdateRun::SelfUpdateRun(std::wstring folderUrl, const ReleaseRecord* release,
                             RunDisplay& display, DownloadFile download, SelfUpdatePauses pauses)
    : folderUrl_(std::move(folderUrl)),
      release_(release),
      display_(display),
      download_(std::move(download)),
      pauses_(pauses) {}

bool SelfUpdateRun::Run(int enabled) {
  if (enabled == 0) return false;
  if (RunningAsLauncher()) return true;

  const std::wstring currentDir = win::CurrentDirectory();
  const std::vector<SelfUpdateFile> files = SelfUpdateFiles(folderUrl_, currentDir);
  const std::wstring& launcherPath = files.front().localPath;

  const std::wstring digestUrl = folderUrl_ + kDigestFile;
  net::FetchPolicy policy;
  policy.showMessage = [this](const std::wstring& text) { display_.ShowMessage(text); };
  policy.revalidate = true;
  const std::optional<std::string> digestBytes = net::FetchBytes(digestUrl, policy);
  const std::wstring published = digestBytes ? net::BodyText(*digestBytes) : kMissing;
  if (published == kMissing) {
    OfferIPv6Recovery(display_);
    return true;
  }

  // In signed mode the record alone says which launcher is current; the
  // digest file only has to be there, as it always had.
  const auto isCurrent = [this, &published](const std::wstring& path) {
    return release_ ? MatchesRecordFile(release_->launcher, path)
                    : net::FileMd5Hex(path) == published;
  };
  if (win::FileExists(launcherPath)) {
    display_.ShowStatus(L"Đang kiểm tra chương trình Tự Động Cập Nhật...");
    if (isCurrent(launcherPath)) return true;
  }

  display_.ShowSelfDownloadStart(
      L"Chương trình Tự Động Cập Nhật có phiên bản mới, tiến hành tải về...");
  for (const SelfUpdateFile& file : files) {
    const bool isLauncher = &file == &files.front();
    // The launcher is ours to replace, read-only or not; the game's files
    // (config.ini among them) stay as the player set them.
    if (isLauncher) {
      WaitForLaunchersToEnd();
      win::ClearReadOnly(file.localPath);
    }
    net::AcceptDownload accept;
    net::DownloadOptions options;
    options.revalidate = true;  // both change under their URLs with each updater
    if (release_) {
      // In signed mode a file the record does not describe replaces nothing;
      // one of another size is refused on its HEAD, before a byte is written.
      const RecordedFile& recorded = isLauncher ? release_->launcher : release_->config;
      options.requiredSize = static_cast<int64_t>(recorded.size);
      options.requiredSizeMessage = NotInReleaseText(file.name);
      accept = [this, &file, &recorded](const std::wstring& temporary) {
        if (MatchesRecordFile(recorded, temporary)) return true;
        display_.ShowMessage(NotInReleaseText(file.name));
        return false;
      };
    } else if (isLauncher) {
      // A launcher that does not carry the published digest never takes the
      // old one's place; the check below then rolls back as for any bad build.
      accept = [&published](const std::wstring& temporary) {
        return net::FileMd5Hex(temporary) == published;
      };
    }
    download_(file.localPath, file.url, 1, accept, options);
    // In signed mode a launcher not taken leaves the whole release
    // untouched, config.ini included: the run goes on with this updater.
    if (release_ && isLauncher && !isCurrent(file.localPath)) return true;
    if (win::FileExists(file.localPath)) display_.ShowCompletionMessage(file.name);
    ::Sleep(pauses_.afterFileMs);
  }

  // Only a launcher that carries the published digest may replace us.
  if (!isCurrent(launcherPath)) RollBackUpdater(display_);
  if (StartNewLauncher()) display_.EndProcess();
  RollBackUpdater(display_);
  display_.EndProcess();
  return false;
}

}  // namespace update
