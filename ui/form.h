// ui::Form: the one base of the updater's windows (the main window and the
// configuration dialog).
//
// It registers the window class once, binds the object to its window at
// WM_NCCREATE and unbinds it at WM_NCDESTROY, answers WM_DPICHANGED by taking
// the suggested rectangle and calling Rescale, and is where an exception from
// a message handler stops before it reaches Windows: it goes to
// ui::ReportFatalError. UI thread only.
#pragma once

#include <windows.h>

#include "win/handles.h"

namespace ui {

struct FormClass {
  const wchar_t* name;
  int iconResource = 0;  // 0: the system's default icon
  UINT style = 0;        // class styles (CS_DBLCLKS...)
};

class Form {
 public:
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  HWND hwnd() const { return hwnd_.get(); }

 protected:
  Form() = default;
  virtual ~Form() { DestroyForm(); }
  // Destroys the window without calling back into the object. A derived
  // destructor calls it first when its members would go before the window.
  void DestroyForm();

  // Creates the window at (x, y) with the given outer size; throws win::Error.
  void CreateForm(const FormClass& cls, DWORD exStyle, const wchar_t* caption, DWORD style, int x,
                  int y, int width, int height, HWND owner);

  // The window's messages; what it does not handle goes to DefWindowProc.
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // The window moved to a monitor of another dpi and has its new size.
  virtual void Rescale(int dpi) = 0;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

  win::Window hwnd_;
};

}  // namespace ui
