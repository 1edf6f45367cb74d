// The highest release number this install has accepted, kept in the
// machine's registry (HKLM\SOFTWARE\AutoupdateVindoran\Releases, one
// REG_QWORD per install folder): the updater runs elevated and can write it;
// a player does not lose it with the game's files. The value is named after
// the folder's identity (win::IdentityOf), so every spelling of one folder
// reads the one number; entries named after a folder's path, as earlier
// updaters wrote them, are carried over to their folder's identity the first
// time the store is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace update {

// The registry key and the value name of `installFolder`: its identity, or
// its path case-folded without a trailing backslash when the folder cannot
// be opened.
extern const wchar_t kReleasesKey[];
std::wstring ReleaseValueName(const std::wstring& installFolder);

// nullopt when none was ever stored (or it cannot be read).
std::optional<uint64_t> HighestRelease(const std::wstring& installFolder);
// Stores `number`; false when the registry refused it.
bool StoreRelease(const std::wstring& installFolder, uint64_t number);

}  // namespace update
