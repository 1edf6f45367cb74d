#include "ui/form.h"

#include "ui/fatal_error.h"
#include "win/error.h"

namespace ui {
namespace {

HICON LoadIconSized(int resource, int widthMetric, int heightMetric) {
  return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource),
                                         IMAGE_ICON, ::GetSystemMetrics(widthMetric),
                                         ::GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR));
}

void Register(const FormClass& cls, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (::GetClassInfoExW(::GetModuleHandleW(nullptr), cls.name, &wc)) return;
  wc.style = cls.style;
  wc.lpfnWndProc = proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = cls.name;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
  if (cls.iconResource) {
    wc.hIcon = LoadIconSized(cls.iconResource, SM_CXICON, SM_CYICON);
    wc.hIconSm = LoadIconSized(cls.iconResource, SM_CXSMICON, SM_CYSMICON);
  }
  if (!::RegisterClassExW(&wc)) win::ThrowLastError();
}

}  // namespace

void Form::DestroyForm() {
  if (!hwnd_) return;
  ::SetWindowLongPtrW(hwnd_.get(), GWLP_USERDATA, 0);
  hwnd_.reset();
}

void Form::CreateForm(const FormClass& cls, DWORD exStyle, const wchar_t* caption, DWORD style,
                      int x, int y, int width, int height, HWND owner) {
  Register(cls, &Form::WindowProc);
  // WindowProc takes the handle at WM_NCCREATE, before CreateWindowExW returns.
  if (!::CreateWindowExW(exStyle, cls.name, caption, style, x, y, width, height, owner, nullptr,
                         ::GetModuleHandleW(nullptr), this))
    win::ThrowLastError();
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(hwnd(), message, wParam, lParam);
}

LRESULT Form::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DPICHANGED) {
    const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
    ::SetWindowPos(hwnd(), nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    Rescale(HIWORD(wParam));
    return 0;
  }
  return HandleMessage(message, wParam, lParam);
}

LRESULT CALLBACK Form::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return AtWindowsBoundary([&]() -> LRESULT {
    if (message == WM_NCCREATE) {
      auto* self = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      self->hwnd_.reset(hwnd);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Form*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == WM_NCDESTROY) {
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      self->hwnd_.release();
      self = nullptr;
    }
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    return self->Dispatch(message, wParam, lParam);
  });
}

}  // namespace ui
