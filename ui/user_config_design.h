// The game configuration dialog as designed at 96 dpi: which control lies
// where, in creation (and tab) order. Control ids let other programs find
// the controls.
#pragma once

#include "ui/main_form_design.h"

namespace ui {

inline constexpr int kConfigFormWidth = 692;  // client area
inline constexpr int kConfigFormHeight = 351;
inline constexpr wchar_t kConfigFormCaption[] = L"Cấu hình game";

enum class ConfigControlId : int {
  Form = 2000,  // the dialog itself, as a parent
  ButtonChonDuongDan,
  DongYCauHinh,
  DelTrashAndHistory,
  CapDir,
  Panel1,
  Label1,
  FPS120,
  FPS144,
  FPS18,
  FPS60,
  Panel2,
  Label2,
  ManHinhLon,
  ManHinhNho,
  ManHinhRatLon,
  ManHinhVua,
  Panel3,
  Label3,
  ToanManHinh,
  CuaSo,
  XWJPaintCheck,
};

enum class ConfigControlKind { kButton, kMemo, kPanel, kLabel, kRadio, kCheckBox };

// Which handler of the dialog a click on the control runs.
enum class ConfigClick {
  kNone,
  kChonDuongDan,
  kDongYCauHinh,
  kDelTrashAndHistory,
  kSizeMode,
  kFpsMode,
  kWindowMode,
};

struct ConfigControlDesign {
  ConfigControlId id;
  ConfigControlKind kind;
  ConfigControlId parent;
  DesignRect rect;  // within the parent
  const wchar_t* text;
  ConfigClick onClick;
};

// Within each parent, the order of the table is the tab order.
extern const ConfigControlDesign kConfigControls[21];

const ConfigControlDesign& DesignOf(ConfigControlId id);
inline int ControlIdOf(ConfigControlId id) { return static_cast<int>(id); }

}  // namespace ui
