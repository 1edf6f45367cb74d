// Names the updater's processes and files share.
#pragma once

namespace update {

// Both names are relative to the current directory, which is the install folder.
inline constexpr wchar_t kLauncherName[] = L"AutoupdateVindoran.exe";
inline constexpr wchar_t kWorkingCopyName[] = L"AutoupdateVindoran.bin";
inline constexpr wchar_t kMutexName[] = L"AutoupdateVindoran";
inline constexpr wchar_t kRestartDelaySwitch[] = L"--restart-delay";

}  // namespace update
