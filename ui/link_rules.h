// Which addresses the link buttons may hand to the shell.
#pragma once

#include <string>

namespace ui {

// True for an address with the http:// or https:// scheme (any letter case)
// and something after it.
bool IsWebAddress(const std::wstring& url);

}  // namespace ui
