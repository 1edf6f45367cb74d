// The highest release number this install has accepted, kept in the
// machine's registry (HKLM\SOFTWARE\AutoupdateVindoran\Releases, one
// REG_QWORD per install folder, its path case-folded): the updater runs
// elevated and can write it; a player does not lose it with the game's files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace update {

// The registry key and the value name of `installFolder`.
extern const wchar_t kReleasesKey[];
std::wstring ReleaseValueName(const std::wstring& installFolder);

// nullopt when none was ever stored (or it cannot be read).
std::optional<uint64_t> HighestRelease(const std::wstring& installFolder);
// Stores `number`; false when the registry refused it.
bool StoreRelease(const std::wstring& installFolder, uint64_t number);

}  // namespace update
