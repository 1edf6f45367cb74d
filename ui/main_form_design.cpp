#include "ui/main_form_design.h"

#include "ui/resource_ids.h"

namespace ui {

const PictureDesign kPictures[12] = {
    // On the window itself, below the panel.
    {PictureId::Image1, IDR_PNG_BACKGROUND, {0, 0, 635, 480}, false},
    {PictureId::Image3, IDR_PNG_VERSION_PLATE, {500, 445, 110, 22}, false},
    // On the panel.
    {PictureId::Image2, IDR_PNG_CLOSE, {593, 18, 25, 25}, true},
    {PictureId::b_Img_FacebookLink, IDR_PNG_BTN_FACEBOOK, {328, 402, 131, 36}, true},
    {PictureId::b_Img_reUpdate, IDR_PNG_BTN_REUPDATE, {24, 360, 131, 36}, true},
    {PictureId::b_Img_EnterGame, IDR_PNG_BTN_ENTER_GAME, {177, 360, 131, 36}, true},
    {PictureId::b_Img_Config, IDR_PNG_BTN_CONFIG, {328, 360, 131, 36}, true},
    {PictureId::b_Img_Donate, IDR_PNG_BTN_DONATE, {475, 360, 131, 36}, true},
    {PictureId::b_Img_HomeLink, IDR_PNG_BTN_HOME, {23, 402, 131, 36}, true},
    {PictureId::b_Img_RegLink, IDR_PNG_BTN_REGISTER, {177, 402, 131, 36}, true},
    {PictureId::b_Img_Group, IDR_PNG_BTN_GROUP, {475, 402, 131, 36}, true},
    {PictureId::Image4, IDR_PNG_LOGO, {63, 0, 158, 159}, false},
};

const LabelDesign kLabels[6] = {
    {LabelId::TextNowProgress,
     1001,
     {24, 205, 149, 19},
     L"Đang kết nối với máy chủ...",
     false,
     LabelBackground::kMenu,
     12},
    {LabelId::TextAllProgress,
     1002,
     {24, 230, 93, 19},
     L"Đang tính toán...",
     false,
     LabelBackground::kMenu,
     12},
    {LabelId::textPhanTram1, 1003, {585, 282, 4, 4}, L"", true, LabelBackground::kButtonFace, 13},
    {LabelId::textPhanTram2, 1004, {585, 315, 4, 4}, L"", true, LabelBackground::kButtonFace, 13},
    {LabelId::TextAllFile,
     1005,
     {24, 255, 105, 19},
     L"Số tệp tin đã xử lý: ",
     false,
     LabelBackground::kMenu,
     12},
    {LabelId::TextPhienBan,
     1006,
     {517, 450, 72, 16},
     L"Phiên bản: 00000",
     true,
     LabelBackground::kButtonFace,
     9},
};

const BarDesign kBars[2] = {
    {BarId::ProgressBar1, 1101, {24, 312, 553, 25}},
    {BarId::ProgressBar2, 1102, {24, 280, 553, 26}},
};

const PictureId kButtons[8] = {
    PictureId::b_Img_reUpdate,     PictureId::b_Img_EnterGame, PictureId::b_Img_Config,
    PictureId::b_Img_Donate,       PictureId::b_Img_HomeLink,  PictureId::b_Img_RegLink,
    PictureId::b_Img_FacebookLink, PictureId::b_Img_Group,
};

const PictureDesign& DesignOf(PictureId id) {
  for (const PictureDesign& d : kPictures)
    if (d.id == id) return d;
  return kPictures[0];
}

const LabelDesign& DesignOf(LabelId id) { return kLabels[static_cast<int>(id)]; }

const BarDesign& DesignOf(BarId id) { return kBars[static_cast<int>(id)]; }

}  // namespace ui
