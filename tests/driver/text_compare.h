#pragma once

#include <string>

namespace uidriver {

// Case-insensitive equality, as Windows compares file and class names.
bool SameText(const std::wstring& a, const std::wstring& b);

}  // namespace uidriver
