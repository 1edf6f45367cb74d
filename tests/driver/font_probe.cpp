#include "font_probe.h"

#include <cwchar>
#include <iterator>
#include <stdexcept>

#include "caption_hook/font_answer.h"

namespace uidriver {
namespace {

win::Handle AnswerMapping() {
  const std::wstring name = kFontAnswerPrefix + std::to_wstring(::GetCurrentProcessId());
  win::Handle mapping(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                           sizeof(FontAnswer), name.c_str()));
  if (!mapping) throw std::runtime_error("cannot make the font answer's memory");
  return mapping;
}

}  // namespace

FontProbe::FontProbe(const std::wstring& hookDll)
    : mapping_(AnswerMapping()), hook_(hookDll, "FontOf") {}

std::optional<ControlFont> FontProbe::FontOf(HWND control, DWORD timeoutMs) const {
  static const UINT query = ::RegisterWindowMessageW(kFontQueryMessage);
  auto* answer = static_cast<FontAnswer*>(
      ::MapViewOfFile(mapping_.get(), FILE_MAP_WRITE, 0, 0, sizeof(FontAnswer)));
  if (!answer) return std::nullopt;
  *answer = FontAnswer{};
  DWORD_PTR ignored = 0;
  // The hook answers in the control's thread before the control sees the
  // message, so the answer is there once the message has been taken.
  std::optional<ControlFont> font;
  if (::SendMessageTimeoutW(control, query, ::GetCurrentProcessId(), 0, SMTO_ABORTIFHUNG, timeoutMs,
                            &ignored) &&
      answer->control == reinterpret_cast<uintptr_t>(control))
    font =
        ControlFont{answer->font,
                    answer->dpi,
                    answer->themed,
                    answer->themeContent,
                    answer->themeBox,
                    answer->client,
                    std::wstring(answer->text, ::wcsnlen(answer->text, std::size(answer->text)))};
  ::UnmapViewOfFile(answer);
  return font;
}

}  // namespace uidriver
