// The main window as designed at 96 dpi: which control lies where.
// Positions are within the client area (the panel fills it, so the two agree).
#pragma once

namespace ui {

struct DesignRect {
  int left, top, width, height;
};

inline constexpr int kFormWidth = 635;
inline constexpr int kFormHeight = 480;

enum class PictureId {
  Image1,
  Image3,
  Image2,
  b_Img_FacebookLink,
  b_Img_reUpdate,
  b_Img_EnterGame,
  b_Img_Config,
  b_Img_Donate,
  b_Img_HomeLink,
  b_Img_RegLink,
  b_Img_Group,
  Image4,
};

struct PictureDesign {
  PictureId id;
  int resource;
  DesignRect rect;
  bool handCursor;
};

enum class LabelId {
  TextNowProgress,
  TextAllProgress,
  textPhanTram1,
  textPhanTram2,
  TextAllFile,
  TextPhienBan,
};

enum class LabelBackground { kMenu, kButtonFace };

struct LabelDesign {
  LabelId id;
  int controlId;    // so other programs can find the label
  DesignRect rect;  // design size; the label sizes itself to its text
  const wchar_t* caption;
  bool transparent;
  LabelBackground background;  // colour when opaque
  int charHeight;              // "Segoe UI Semibold", bold
};

enum class BarId { ProgressBar1, ProgressBar2 };

struct BarDesign {
  BarId id;
  int controlId;
  DesignRect rect;
};

// The design entry of a control.
const PictureDesign& DesignOf(PictureId id);
const LabelDesign& DesignOf(LabelId id);
const BarDesign& DesignOf(BarId id);

// Creation (and drawing) order; later pictures lie above earlier ones.
extern const PictureDesign kPictures[12];
extern const LabelDesign kLabels[6];
extern const BarDesign kBars[2];

// The eight pictures that are the window's buttons, in the order in which
// they are locked and unlocked.
extern const PictureId kButtons[8];

}  // namespace ui
