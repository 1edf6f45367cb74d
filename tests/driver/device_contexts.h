// RAII owners of the two kinds of device context the driver draws with.
#pragma once

#include <windows.h>

#include "win/handles.h"

namespace uidriver {

struct ScreenDcTraits {  // from GetDC(nullptr)
  using Type = HDC;
  static Type Invalid() { return nullptr; }
  static void Close(Type dc) { ::ReleaseDC(nullptr, dc); }
};
struct MemoryDcTraits {  // from CreateCompatibleDC
  using Type = HDC;
  static Type Invalid() { return nullptr; }
  static void Close(Type dc) { ::DeleteDC(dc); }
};

using ScreenDc = win::Unique<ScreenDcTraits>;
using MemoryDc = win::Unique<MemoryDcTraits>;

}  // namespace uidriver
