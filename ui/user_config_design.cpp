#include "ui/user_config_design.h"

namespace ui {

namespace {
using Id = ConfigControlId;
using Kind = ConfigControlKind;
using Click = ConfigClick;
}  // namespace

const ConfigControlDesign kConfigControls[21] = {
    {Id::ButtonChonDuongDan,
     Kind::kButton,
     Id::Form,
     {21, 236, 132, 49},
     L"Chọn đường dẫn lưu ảnh chụp màn hình",
     Click::kChonDuongDan},
    {Id::DongYCauHinh,
     Kind::kButton,
     Id::Form,
     {21, 302, 292, 35},
     L"Đồng ý thiết lập",
     Click::kDongYCauHinh},
    {Id::DelTrashAndHistory,
     Kind::kButton,
     Id::Form,
     {392, 302, 293, 35},
     L"Xóa file rác. xóa lịch sử phím tắt, xóa cài đặt auto",
     Click::kDelTrashAndHistory},
    {Id::CapDir,
     Kind::kMemo,
     Id::Form,
     {159, 236, 526, 49},
     L"Đường dẫn lưu ảnh chụp màn hình (không chọn sẽ tự động lưu ở Desktop)",
     Click::kNone},

    {Id::Panel1, Kind::kPanel, Id::Form, {268, 8, 233, 161}, L"", Click::kNone},
    {Id::Label1,
     Kind::kLabel,
     Id::Panel1,
     {16, 11, 190, 15},
     L"-----Tốc độ mượt hình ảnh FPS-----",
     Click::kNone},
    {Id::FPS120, Kind::kRadio, Id::Panel1, {13, 63, 196, 25}, L"120 FPS (120 Hz)", Click::kFpsMode},
    {Id::FPS144, Kind::kRadio, Id::Panel1, {13, 94, 196, 25}, L"144 FPS (144 Hz)", Click::kFpsMode},
    {Id::FPS18, Kind::kRadio, Id::Panel1, {13, 125, 220, 25}, L"18 FPS (18 Hz)", Click::kFpsMode},
    {Id::FPS60,
     Kind::kRadio,
     Id::Panel1,
     {13, 32, 196, 25},
     L"60 FPS (60Hz - khuyên dùng)",
     Click::kFpsMode},

    {Id::Panel2, Kind::kPanel, Id::Form, {21, 8, 225, 161}, L"", Click::kNone},
    {Id::Label2,
     Kind::kLabel,
     Id::Panel2,
     {37, 11, 142, 15},
     L"-----Chế độ màn hình-----",
     Click::kNone},
    {Id::ManHinhLon,
     Kind::kRadio,
     Id::Panel2,
     {21, 94, 196, 25},
     L"Màn hình lớn (1280x720)",
     Click::kSizeMode},
    {Id::ManHinhNho,
     Kind::kRadio,
     Id::Panel2,
     {21, 32, 196, 25},
     L"Màn hình nhỏ (800x600)",
     Click::kSizeMode},
    {Id::ManHinhRatLon,
     Kind::kRadio,
     Id::Panel2,
     {21, 125, 196, 25},
     L"Màn hình rất lớn (1280x800)",
     Click::kSizeMode},
    {Id::ManHinhVua,
     Kind::kRadio,
     Id::Panel2,
     {21, 63, 196, 25},
     L"Màn hình vừa (1024x768)",
     Click::kSizeMode},

    {Id::Panel3, Kind::kPanel, Id::Form, {523, 8, 162, 119}, L"", Click::kNone},
    {Id::Label3,
     Kind::kLabel,
     Id::Panel3,
     {12, 11, 137, 15},
     L"-----Full màn/Cửa sổ-----",
     Click::kNone},
    {Id::ToanManHinh,
     Kind::kRadio,
     Id::Panel3,
     {16, 67, 113, 17},
     L"Toàn màn hình",
     Click::kWindowMode},
    {Id::CuaSo, Kind::kRadio, Id::Panel3, {16, 40, 113, 17}, L"Chế độ cửa sổ", Click::kWindowMode},

    {Id::XWJPaintCheck,
     Kind::kCheckBox,
     Id::Form,
     {21, 184, 667, 35},
     L"Chế độ hình ảnh giống bản gốc năm 2008 (hoạt cảnh chuyển động giống X-W-J, nếu thích kiểu "
     L"hiệu ứng hình ảnh giống X-W-J thì chọn vào ô này)",
     Click::kNone},
};

const ConfigControlDesign& DesignOf(ConfigControlId id) {
  for (const ConfigControlDesign& d : kConfigControls)
    if (d.id == id) return d;
  return kConfigControls[0];
}

}  // namespace ui
