/*
 * Manages the folder where interrupted block transfers leave their data. The game file's local
 * path is hashed into a partial file name, and the same derivation serves starting a transfer,
 * estimating its remaining size and cleaning up. The three must therefore be given the same
 * spelling of a path, letter case aside, or a partial file is not found again and gets removed.
 */
#include "update/partial_files.h"

#include <windows.h>

#include <algorithm>

#include "transfer/block_transfer.h"
#include "transfer/file_probe.h"
#include "win/cng.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/strings.h"

namespace update {
namespace {

std::wstring PartialFolderOf(const std::wstring& baseDir) {
  return win::JoinPath(baseDir, kPartialFolderName);
}

// The partial file's name: a digest of the game file's path as Windows
// compares it, so one game file always has the one partial file.
std::wstring PartialNameOf(const std::wstring& localPath) {
  // The first 16 of the digest's 32 bytes give a name of 32 hex digits, free of any separator or
  // character a file name can't hold. An empty result means that hashing failed.
  const std::optional<win::Sha256Digest> digest =
      win::Sha256Of(win::WideToUtf8(win::Lowercase(localPath)));
  return digest ? win::HexText(digest->data(), 16) : L"";
}

}  // namespace

std::optional<net::BlockSource> BlockSourceOf(const ManifestEntry& entry,
                                              const std::wstring& localPath,
                                              const std::wstring& baseDir) {
  // Without the file's MD5 an assembled file could not be checked.
  if (entry.blockIndex.empty() || entry.blockIndexSize <= 0 ||
      !win::IsHexText(entry.blockIndexSha256, 64) || !win::IsHexText(entry.md5, 32))
    return std::nullopt;
  const std::wstring name = PartialNameOf(localPath);
  // An empty name would make the partial path point at the folder itself.
  if (name.empty()) return std::nullopt;
  net::BlockSource source;
  source.indexUrl = entry.link + entry.blockIndex;
  source.indexSize = entry.blockIndexSize;
  source.indexSha256 = win::Lowercase(entry.blockIndexSha256);
  source.md5 = win::Lowercase(entry.md5);
  source.partialPath = win::JoinPath(PartialFolderOf(baseDir), name);
  return source;
}

int64_t SizeToFetch(const ManifestEntry& entry, const std::wstring& localPath,
                    const std::wstring& baseDir) {
  const std::optional<net::BlockSource> source = BlockSourceOf(entry, localPath, baseDir);
  if (!source) return entry.fileSize;
  // A missing or empty partial file saves nothing, so the entry's full size counts and
  // BytesToFetch is not consulted.
  return net::FileSizeOf(source->partialPath) > 0 ? net::BytesToFetch(*source, entry.fileSize)
                                                  : entry.fileSize;
}

void RemovePartialsExcept(const std::wstring& baseDir, const std::vector<std::wstring>& keep,
                          net::DownloadDisplay& display) {
  const std::wstring folder = PartialFolderOf(baseDir);
  // Checked before anything is listed, since deleting through a linked folder would remove files
  // that live elsewhere.
  const std::wstring link = win::LinkOnPath(baseDir, folder);
  if (!link.empty()) {
    display.ShowMessage(net::LinkOnPathText(link));
    return;
  }
  std::vector<std::wstring> kept;
  for (const std::wstring& path : keep) {
    const std::wstring name = PartialNameOf(path);
    kept.push_back(name);
    // The index lies beside its partial file under the same name plus this suffix, so both must be
    // kept for a transfer to resume.
    kept.push_back(name + L".vbix");
  }
  WIN32_FIND_DATAW found;
  win::FindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!find) return;
  do {
    const std::wstring name = found.cFileName;
    // Subfolders and links are passed over; one that stays also keeps the folder from being
    // removed below.
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    if (std::find(kept.begin(), kept.end(), name) == kept.end())
      ::DeleteFileW(win::JoinPath(folder, name).c_str());
  } while (::FindNextFileW(find.get(), &found));
  // The open search holds a handle on the folder, which would keep it from going away, so it is
  // closed first.
  find.reset();
  ::RemoveDirectoryW(folder.c_str());  // fails, as it should, while a partial file stays
}

}  // namespace update
