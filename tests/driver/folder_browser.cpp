#include "folder_browser.h"

#include <commctrl.h>
#include <shlobj.h>

#include <vector>

#include "win/handles.h"
#include "windows_of.h"

namespace uidriver {
namespace {

constexpr UINT kTimeoutMs = 5000;

// Memory in another process, freed with it.
class RemoteMemory {
 public:
  RemoteMemory(HANDLE process, size_t size)
      : process_(process),
        address_(
            ::VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
  ~RemoteMemory() {
    if (address_) ::VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;

  explicit operator bool() const { return address_ != nullptr; }
  char* get() const { return static_cast<char*>(address_); }
  bool Write(size_t offset, const void* data, size_t n) const {
    return ::WriteProcessMemory(process_, get() + offset, data, n, nullptr) != FALSE;
  }
  bool Read(size_t offset, void* data, size_t n) const {
    return ::ReadProcessMemory(process_, get() + offset, data, n, nullptr) != FALSE;
  }

 private:
  HANDLE process_;
  void* address_;
};

LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_ABORTIFHUNG, kTimeoutMs, &result);
  return static_cast<LRESULT>(result);
}

std::wstring SelectedItemText(HWND tree, const RemoteMemory& memory) {
  auto item = static_cast<LRESULT>(Send(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!item) return L"";
  constexpr int kChars = 260;
  TVITEMW request{};
  request.mask = TVIF_TEXT;
  request.hItem = reinterpret_cast<HTREEITEM>(item);
  request.pszText = reinterpret_cast<wchar_t*>(memory.get() + sizeof request);
  request.cchTextMax = kChars;
  if (!memory.Write(0, &request, sizeof request) ||
      !Send(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(memory.get())))
    return L"";
  std::vector<wchar_t> text(kChars + 1, L'\0');
  if (!memory.Read(sizeof request, text.data(), kChars * sizeof(wchar_t))) return L"";
  return text.data();
}

}  // namespace

std::wstring SelectBrowsedFolder(HWND browseDialog, const std::wstring& folder) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(browseDialog, &pid);
  win::Handle process(
      ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
  HWND tree = FindChild(browseDialog, WC_TREEVIEWW);
  if (!process || !tree) return L"";
  const size_t bytes = (folder.size() + 1) * sizeof(wchar_t);
  RemoteMemory memory(process.get(), bytes + sizeof(TVITEMW) + 261 * sizeof(wchar_t));
  if (!memory || !memory.Write(0, folder.c_str(), bytes)) return L"";
  Send(browseDialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(memory.get()));
  return SelectedItemText(tree, memory);
}

}  // namespace uidriver
