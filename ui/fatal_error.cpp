#include "ui/fatal_error.h"

#include <windows.h>

#include <atomic>

#include "ui/dialogs.h"
#include "ui/shutdown.h"
#include "ui/synchronize.h"
#include "win/error.h"
#include "win/strings.h"

namespace ui {

std::wstring FatalErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const win::Error& e) {
    return e.text();
  } catch (const std::exception& e) {
    return win::Utf8ToWide(e.what());
  } catch (...) {
    return L"";
  }
}

void ReportFatalError(const std::exception_ptr& error) noexcept {
  static std::atomic<bool> reporting{false};
  if (reporting.exchange(true)) ui::ShutdownApplication();
  RefuseHandOvers();
  std::wstring text;
  try {
    text = FatalErrorText(error);
  } catch (...) {  // no memory left for the text: the box shows none
  }
  ShowErrorBox(text);
  ui::ShutdownApplication();
}

}  // namespace ui
