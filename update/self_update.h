// The updater replacing itself from the self-update folder, and putting the
// previous version back when the new one is unusable. Worker thread.
#pragma once

#include <string>
#include <vector>

namespace update {

// One file the self-update downloads, in the order of the list.
struct SelfUpdateFile {
  std::wstring name;
  std::wstring url;        // folder URL + name, joined as they are
  std::wstring localPath;  // current directory + "\" + name
};

// The new launcher first, then the game client's settings file.
std::vector<SelfUpdateFile> SelfUpdateFiles(const std::wstring& folderUrl,
                                            const std::wstring& currentDir);

// Copies the running working copy back over the launcher, tells the user
// how that went and ends the process. Does nothing when the running file is
// the launcher itself.
void RollBackUpdater();

}  // namespace update
