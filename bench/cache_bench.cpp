// One fresh install by the game update run, for scripts/bench_caches.sh:
// brings the release that MANIFEST_URL names into FOLDER, which it makes and
// enters first, and prints how the run ended. Judges nothing.
//   cache_bench MANIFEST_URL FOLDER
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "recording_display.h"
#include "update/game_update_run.h"
#include "win/strings.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cache_bench MANIFEST_URL FOLDER\n");
    return 2;
  }
  ::CreateDirectoryW(argv[2], nullptr);
  if (!::SetCurrentDirectoryW(argv[2])) return 1;
  itest::RecordingDisplay display;
  std::wstring manifestText;
  std::vector<ManifestEntry> downloadList;
  update::GameUpdateRun(argv[1], L"downloadconfig.json", nullptr, display, display.Download(),
                        manifestText, downloadList, update::GameRunPauses{0, 0, 0, 0, 0, 0})
      .Run(false);
  const std::wstring last = display.calls.empty() ? L"" : display.calls.back();
  std::printf("ok=%d\nfiles=%zu\nlast=%s\n", last.find(L"failed 0") != std::wstring::npos ? 1 : 0,
              downloadList.size(), win::WideToUtf8(last).c_str());
  return 0;
}
