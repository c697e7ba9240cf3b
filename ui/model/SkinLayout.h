// The skin as data: one palette, one corner radius, and the sizes and places of the pictures
// the windows are drawn from. The artwork program paints the pictures from these numbers and
// the windows place their controls with them, so picture and layout cannot drift apart.
// All values are logical pixels (the @2x pictures are twice as large).
#pragma once

#include <cstdint>

namespace skin {

struct Size {
    int width;
    int height;
};
struct Point {
    int x;
    int y;
};
struct Rect {
    int x;
    int y;
    int width;
    int height;
    constexpr int right() const { return x + width; }
    constexpr int bottom() const { return y + height; }
};

// The palette, as 0xRRGGBB.
namespace color {
inline constexpr uint32_t kInk = 0x1F2933;          // text
inline constexpr uint32_t kInkSoft = 0x52606D;      // secondary text, labels
inline constexpr uint32_t kInkFaint = 0x9AA5B1;     // disabled text and glyphs
inline constexpr uint32_t kSurface = 0xF3F5F8;      // window body
inline constexpr uint32_t kPanel = 0xFFFFFF;        // panels, lists, edit boxes
inline constexpr uint32_t kPanelAlt = 0xF8FAFC;     // alternate rows, quiet fills
inline constexpr uint32_t kLine = 0xD5DCE4;         // hairlines and borders
inline constexpr uint32_t kHeader = 0x1E2A38;       // the title band
inline constexpr uint32_t kHeaderHover = 0x2E3D50;
inline constexpr uint32_t kHeaderPressed = 0x141C26;
inline constexpr uint32_t kHeaderInk = 0xFFFFFF;
inline constexpr uint32_t kHeaderInkSoft = 0xB8C4D2;
inline constexpr uint32_t kAccent = 0x316AC5;       // selection and primary actions
inline constexpr uint32_t kAccentHover = 0x4680DB;
inline constexpr uint32_t kAccentPressed = 0x24549E;
inline constexpr uint32_t kAccentSoft = 0xE4EDFB;   // hover tint
inline constexpr uint32_t kVideoWell = 0x10151B;
inline constexpr uint32_t kSuccess = 0x2F9E62;
inline constexpr uint32_t kDanger = 0xD64545;
inline constexpr uint32_t kWarning = 0x9C6500;     // losses: done, but not whole
inline constexpr uint32_t kTreeSelection = 0x316AC5; // selected row of the column tree
} // namespace color

inline constexpr int kCornerRadius = 10;   // every window: rounded corners of a 20 x 20 ellipse
inline constexpr int kTitleBandHeight = 34;
inline constexpr const char* kFontFamily = "Inter";
inline constexpr int kFontPixelSize = 13;  // body text
inline constexpr int kTitlePixelSize = 14; // window titles in the band

// Shared button cells (one cell of the four-cell strips).
inline constexpr Size kWindowButton{24, 18};      // min.png, close.png
inline constexpr Size kTransportButton{36, 36};   // play.png, pause.png, stop.png, back.png, ...
inline constexpr Size kToolbarButton{108, 56};    // addfile.png, effect.png, crop.png, trim.png, Preferences.png
inline constexpr Size kDialogButton{84, 30};      // ok2.png, cancel.png, reset.png
inline constexpr Size kWideDialogButton{96, 30};  // Pause2.png, continue2.png, Cancel.png, default.png, save as.png
inline constexpr Size kSmallButton{40, 24};       // ok.png (set start / end)
inline constexpr Size kIconButton{30, 26};        // browse2.png, open2.png
inline constexpr Size kStartButton{126, 100};     // star.png
inline constexpr Size kCheckCell{16, 16};         // checkstates.png: none, unchecked, partly, checked
inline constexpr Size kThumb{18, 18};             // thumb.png
inline constexpr Size kEffectThumb{12, 18};       // kuang-2.png
inline constexpr Size kMarker{12, 16};            // select.png
inline constexpr Size kProgressTile{8, 16};       // progress1.png, progress2.png
inline constexpr Size kDropDownArrow{12, 12};     // dropdown.png, dropdown_off.png

// Main window (maindlg.png).
namespace main_window {
inline constexpr Size kSize{820, 540};
inline constexpr Point kAddFile{19, 40};
inline constexpr Point kEffect{134, 40};
inline constexpr Point kCrop{248, 40};
inline constexpr Point kTrim{363, 40};
inline constexpr Point kPreferences{477, 40};
inline constexpr Point kBack{39, 356};
inline constexpr Point kPlay{80, 356};
inline constexpr Point kStop{121, 356};
inline constexpr Point kNext{162, 356};
inline constexpr Point kSnap{224, 356};
inline constexpr Point kOpen{265, 356};
inline constexpr Point kSettings{428, 456};
inline constexpr Size kSettingsSize{88, 26};
inline constexpr Point kBrowse{428, 491};
inline constexpr Size kBrowseSize{96, 26};
inline constexpr Point kOpenFolder{532, 491};
inline constexpr Size kOpenFolderSize{120, 26};
inline constexpr Point kStart{674, 416};
inline constexpr Point kAddToQueue{674, 382};     // addqueue.png, above Start
inline constexpr Size kAddToQueueSize{126, 28};
inline constexpr Point kMin{755, 9};
inline constexpr Point kClose{787, 9};
inline constexpr int kMenuHeight = kTitleBandHeight;
inline constexpr Rect kFileMenu{414, 0, 52, kMenuHeight};
inline constexpr Rect kEditMenu{468, 0, 54, kMenuHeight};
inline constexpr Rect kClipMenu{524, 0, 59, kMenuHeight};
inline constexpr Rect kOptionMenu{585, 0, 71, kMenuHeight};
inline constexpr Rect kHelpMenu{658, 0, 56, kMenuHeight};
inline constexpr Rect kTitleText{19, 9, 289, 17};
inline constexpr Rect kToolbarBand{0, kTitleBandHeight, 820, 68};
inline constexpr Rect kVideo{32, 110, 296, 209};          // video.bmp; the preview draws in (32,110)-(311,319)
inline constexpr Rect kList{335, 110, 454, 238};          // getting started.bmp and the title list
inline constexpr Rect kSeekSlider{32, 327, 296, 18};      // sliderbk_main1.png, sliderbk_main2.png
inline constexpr Rect kOutputSpace{335, 358, 454, 20};    // the checked titles' size and the free room
inline constexpr Rect kLowerPanel{12, 404, 652, 124};     // track lists, profile, output folder
inline constexpr Rect kAudioLabel{21, 422, 76, 20};
inline constexpr Rect kAudioList{100, 420, 185, 24};
inline constexpr Rect kSubtitleLabel{300, 422, 90, 20};
inline constexpr Rect kSubtitleList{394, 420, 172, 24};
inline constexpr Rect kAngleList{572, 420, 86, 24};     // shown for a title of several angles
inline constexpr Rect kProfileLabel{21, 457, 76, 20};
inline constexpr Rect kProfileSelector{100, 454, 320, 26};
inline constexpr Rect kMergeCheck{522, 459, 138, 20};
inline constexpr Rect kOutputLabel{21, 493, 76, 20};
inline constexpr Rect kOutputBox{100, 491, 320, 26};
} // namespace main_window

// Conversion window (convertingbk.png).
namespace conversion {
inline constexpr Size kSize{494, 574};
inline constexpr Point kClose{462, 8};
inline constexpr Rect kTitleText{16, 9, 430, 17};
inline constexpr Rect kShowPreview{86, 46, 150, 20};
inline constexpr Rect kEntryCount{240, 46, 168, 20};        // "Title 2 of 3", right-aligned
inline constexpr Rect kPreview{86, 78, 322, 242};          // (86,78)-(408,320)
inline constexpr Rect kConvertedLength{24, 336, 446, 18};
inline constexpr Rect kEntryProgress{24, 358, 446, 16};
inline constexpr Rect kElapsed{24, 386, 220, 18};
inline constexpr Rect kRemaining{250, 386, 220, 18};
inline constexpr Rect kTotalProgress{24, 412, 446, 16};
inline constexpr Rect kDamage{24, 434, 446, 18};           // what a damaged disc took, when it took any
inline constexpr Rect kShutdownCheck{24, 466, 446, 20};
inline constexpr Rect kOpenFolderCheck{24, 490, 446, 20};
inline constexpr Rect kStatus{24, 528, 234, 34};           // failures and notes, two lines
inline constexpr Point kPause{266, 530};
inline constexpr Point kCancel{374, 530};
inline constexpr int kValueX = 150;                        // values after their labels
} // namespace conversion

// Settings dialog (setdlgbk.png): the Video and Audio groups side by side, the Picture group
// (wishes beyond the profile) and the Help group across the window. Every group is a header
// and rows of one label and one control.
namespace settings {
inline constexpr int kGroupHeaderHeight = 30;
inline constexpr int kRowTop = 8;                          // below the header
inline constexpr int kRowHeight = 36;
inline constexpr int kControlHeight = 26;
inline constexpr int kLabelInset = 14;
inline constexpr int kLabelWidth = 92;
inline constexpr int kControlInset = 108;                  // from the group's left edge
inline constexpr int kVideoRows = 4;                       // Resolution, Encoder, Frame Rate, Bitrate
// The Picture group: the anamorphic check box, then the deinterlace and detelecine choices side
// by side (each half of the group is laid out as a group of its own).
inline constexpr int kPictureRows = 2;
inline constexpr int GroupHeight(int rows)
{
    return kGroupHeaderHeight + kRowTop + rows * kRowHeight + 4;
}
inline constexpr Point kClose{528, 8};
inline constexpr Rect kTitleText{16, 9, 300, 17};
inline constexpr Rect kVideoGroup{16, 48, 260, GroupHeight(kVideoRows)};
inline constexpr Rect kAudioGroup{284, 48, 260, GroupHeight(kVideoRows)};
inline constexpr Rect kPictureGroup{16, kVideoGroup.bottom() + 10, 528, GroupHeight(kPictureRows)};
inline constexpr Rect kHelpGroup{16, kPictureGroup.bottom() + 10, 528, 74};
inline constexpr Point kDefault{16, kHelpGroup.bottom() + 14};
inline constexpr Point kSaveAs{kDefault.x + kWideDialogButton.width + 8, kDefault.y};   // save as.png
inline constexpr Point kOk{368, kHelpGroup.bottom() + 14};
inline constexpr Point kCancel{460, kHelpGroup.bottom() + 14};
inline constexpr Size kSize{560, kCancel.y + kDialogButton.height + 16};
// A profile at constant quality (with a Quality or Speed list) gets an Encoding group under the
// Picture group, with Quality and Speed side by side; the Help group and the buttons move down
// by kEncodingShift, on a taller picture (setdlgbk-quality.png).
inline constexpr Rect kEncodingGroup{16, kPictureGroup.bottom() + 10, 528, GroupHeight(1)};
inline constexpr int kEncodingShift = kEncodingGroup.height + 10;
inline constexpr Size kEncodingSize{kSize.width, kSize.height + kEncodingShift};
// The label and the control of row `row` of a group.
inline constexpr Rect RowLabel(const Rect& group, int row)
{
    return {group.x + kLabelInset, group.y + kGroupHeaderHeight + kRowTop + row * kRowHeight, kLabelWidth, kControlHeight};
}
inline constexpr Rect RowControl(const Rect& group, int row)
{
    return {group.x + kControlInset, group.y + kGroupHeaderHeight + kRowTop + row * kRowHeight,
            group.width - kControlInset - kLabelInset, kControlHeight};
}
// The left or right half of a group, for two label-and-control pairs on one row.
inline constexpr Rect HalfGroup(const Rect& group, bool right)
{
    return {right ? group.x + group.width / 2 : group.x, group.y, group.width / 2, group.height};
}
// A row across the whole group (a check box).
inline constexpr Rect RowWide(const Rect& group, int row)
{
    return {group.x + kLabelInset, group.y + kGroupHeaderHeight + kRowTop + row * kRowHeight,
            group.width - 2 * kLabelInset, kControlHeight};
}
} // namespace settings

// Preferences dialog (ProferencesDlg.png, pages generalbk.png and optionsbk.png). A page is
// rows of a group caption, a label and a control; positions below are relative to the page.
namespace preferences {
inline constexpr Size kSize{500, 408};
inline constexpr Point kClose{468, 8};
inline constexpr Rect kTitleText{16, 9, 300, 17};
inline constexpr Size kTab{104, 32};               // general.png, options.png
inline constexpr Point kGeneralTab{20, 50};
inline constexpr Point kOptionsTab{128, 50};
inline constexpr Point kPage{20, 88};
inline constexpr Size kPageSize{460, 250};
inline constexpr int kRowHeight = 50;
inline constexpr int kCaptionX = 16;
inline constexpr int kCaptionWidth = 118;
inline constexpr int kLabelX = 136;
inline constexpr int kLabelWidth = 116;
inline constexpr int kControlX = 256;
inline constexpr int kControlWidth = 188;
inline constexpr int kEditWidth = 120;             // a folder edit, then its two buttons
inline constexpr int kBrowseX = 380;
inline constexpr int kOpenX = 414;
inline constexpr int kControlHeight = 26;
// Rows after which a new group starts (hairlines of the page pictures).
inline constexpr int kGeneralGroupEnds[] = {3, 4};
inline constexpr int kOptionsGroupEnds[] = {1};
inline constexpr Point kOk{302, 362};
inline constexpr Point kCancel{396, 362};
} // namespace preferences

// Clip editor (cropbk.png).
namespace editor {
inline constexpr Size kSize{800, 596};
inline constexpr Point kMin{736, 8};
inline constexpr Point kClose{768, 8};
inline constexpr Rect kTitleText{16, 9, 300, 17};
inline constexpr Size kTab{100, 28};               // trim2.png, crop2.png, effect2.png
inline constexpr Point kTrimTab{14, 38};
inline constexpr Point kCropTab{118, 38};
inline constexpr Point kEffectTab{222, 38};
inline constexpr Rect kSourceArea{14, 70, 380, 284};     // (14,70)-(394,354)
inline constexpr Rect kPreviewArea{406, 70, 380, 284};   // (406,70)-(786,354)
inline constexpr Rect kPositionSlider{14, 364, 772, 18}; // sliderbk_crop1.png, sliderbk_crop2.png
inline constexpr Rect kRangeSelector{5, 384, 790, 16};   // 9 pixels wider on each side
inline constexpr Point kPlay{14, 408};
inline constexpr Point kFrameBack{56, 408};              // frameback.png
inline constexpr Point kFrameForward{98, 408};           // framenext.png
inline constexpr Point kNextFrame{150, 408};             // go to the selection start
inline constexpr Point kMarkIn{192, 408};
inline constexpr Point kMarkOut{234, 408};
inline constexpr Rect kTimeText{284, 417, 240, 18};
inline constexpr Rect kVolumeSlider{586, 417, 200, 18};  // sliderbk1.png, sliderbk2.png
inline constexpr Rect kPageArea{14, 454, 772, 86};
inline constexpr Size kEffectSlider{200, 18};             // bg2-2.png
inline constexpr Point kReset{14, 552};
inline constexpr Point kApplyAll{108, 552};               // applyall.png
inline constexpr Size kApplyAllButton{206, 30};
inline constexpr Rect kApplyNote{324, 558, 270, 18};
inline constexpr Point kOk{608, 552};
inline constexpr Point kCancel{702, 552};

// The pages' controls (the page area's rows; edit boxes are 26 high).
inline constexpr int kRow1 = 466;
inline constexpr int kRow2 = 504;
inline constexpr int kEditHeight = 26;
inline constexpr Size kHereButton{132, 26};              // here_start.png, here_end.png
// Trim page.
inline constexpr Rect kStartLabel{30, kRow1, 44, kEditHeight};
inline constexpr Rect kStartEdit{76, kRow1, 92, kEditHeight};
inline constexpr Point kSetStart{174, kRow1 + 1};         // ok.png
inline constexpr Rect kEndLabel{236, kRow1, 38, kEditHeight};
inline constexpr Rect kEndEdit{276, kRow1, 92, kEditHeight};
inline constexpr Point kSetEnd{374, kRow1 + 1};
inline constexpr Rect kLengthLabel{442, kRow1, 56, kEditHeight};
inline constexpr Rect kLengthEdit{500, kRow1, 92, kEditHeight};
inline constexpr Point kStartHere{76, kRow2};
inline constexpr Point kEndHere{276, kRow2};
inline constexpr Rect kTrimHint{442, kRow2, 330, kEditHeight};
// Crop page.
inline constexpr Rect kZoomLabel{30, kRow1, 44, kEditHeight};
inline constexpr Rect kZoomCombo{76, kRow1, 150, kEditHeight};
inline constexpr int kCropLabelWidth = 54;
inline constexpr int kCropEditWidth = 66;
inline constexpr int kCropColumnsLeft = 246;             // Left, Top, Right, Bottom: label, then edit
inline constexpr int kCropColumnStep = 128;
inline constexpr Rect kAspectLock{30, kRow2, 300, kEditHeight};
inline constexpr Point kAutoCrop{340, kRow2 - 2};          // auto.png
inline constexpr Rect kOutputText{442, kRow2, 330, kEditHeight};
// Effect page: three columns of a label with its value over a slider.
inline constexpr int kEffectColumnsLeft = 30;
inline constexpr int kEffectColumnStep = 260;
inline constexpr int kEffectLabelTop = 462;
inline constexpr int kEffectSliderTop = 490;
} // namespace editor

// Secondary windows.
namespace message {
inline constexpr Size kSize{340, 186};       // converterok_bg.png
inline constexpr Point kOk{240, 140};
} // namespace message
// The completion message of a run in which titles failed (converterfail_bg.png) or lost parts
// to a damaged disc (converterloss_bg.png), or of a queue that went well, with its jobs
// (converterlist_bg.png).
namespace message_failed {
inline constexpr Size kSize{460, 300};
inline constexpr Rect kBadge{24, 58, 44, 44};
inline constexpr Rect kHeadline{84, 54, 352, 24};
inline constexpr Rect kSummary{84, 80, 352, 20};
inline constexpr Rect kList{84, 108, 352, 132};   // the failed titles and why, on a panel
inline constexpr Point kOk{360, 256};
} // namespace message_failed
// The message window (messagebox.png): a headline, why below it, up to three buttons.
namespace message_box {
inline constexpr Size kSize{460, 200};
inline constexpr Rect kBadge{24, 58, 44, 44};
inline constexpr Rect kHeadline{84, 52, 352, 24};
inline constexpr Rect kHeadlineAlone{84, 58, 352, 44};   // a message without a second line
inline constexpr Rect kDetail{84, 80, 352, 66};
inline constexpr Size kButton{110, 30};                  // msgbutton1.png (main), msgbutton2.png
inline constexpr int kButtonsRight = 436;
inline constexpr int kButtonsTop = 156;
inline constexpr int kButtonGap = 8;
} // namespace message_box
// The queue window (queuebk.png): the jobs, what they do, and the buttons that change them.
namespace queue_window {
inline constexpr Size kSize{680, 440};
inline constexpr Point kClose{648, 8};
inline constexpr Rect kTitleText{16, 9, 600, 17};
inline constexpr Rect kList{16, 46, 648, 300};
inline constexpr Rect kStatus{16, 354, 648, 20};            // the whole run, or what the queue holds
inline constexpr Point kUp{16, 394};
inline constexpr Point kDown{106, 394};
inline constexpr Point kRemove{196, 394};
inline constexpr Point kRetry{286, 394};
inline constexpr Point kPause{462, 394};
inline constexpr Point kStart{568, 394};
} // namespace queue_window

// The name prompt (namedlg.png): a profile of one's own is saved or renamed under the name typed.
namespace name_prompt {
inline constexpr Size kSize{420, 196};
inline constexpr Point kClose{388, 8};
inline constexpr Rect kTitleText{16, 9, 300, 17};
inline constexpr Rect kBadge{24, 56, 44, 44};
inline constexpr Rect kPrompt{84, 52, 312, 20};           // what the name is for
inline constexpr Rect kEdit{84, 78, 312, 28};
inline constexpr Rect kHint{84, 110, 312, 18};            // where the profile goes
inline constexpr Point kOk{218, 150};
inline constexpr Point kCancel{312, 150};
} // namespace name_prompt

// The countdown before the computer is shut down (shutdownbk.png).
namespace countdown {
inline constexpr Size kSize{400, 200};
inline constexpr Rect kBadge{24, 58, 44, 44};
inline constexpr Rect kHeadline{84, 54, 292, 24};
inline constexpr Rect kText{84, 80, 292, 40};
inline constexpr Rect kBar{84, 124, 292, 6};      // the time left
inline constexpr Point kCancel{300, 154};
} // namespace countdown
namespace about {
inline constexpr Size kSize{442, 360};       // aboutdlg.png
inline constexpr Point kOk{340, 315};
inline constexpr Point kClose{410, 8};
inline constexpr Rect kTitleText{16, 9, 300, 17};
inline constexpr Rect kSupportLabel{40, 236, 86, 20};
inline constexpr Rect kSupportLink{130, 236, 280, 20};
inline constexpr Rect kHomeLabel{40, 262, 86, 20};
inline constexpr Rect kHomeLink{130, 262, 280, 20};
} // namespace about
namespace properties {
inline constexpr Size kSize{582, 440};       // propertiesbk.png
inline constexpr Point kOk{488, 396};
inline constexpr Point kClose{550, 8};
inline constexpr Rect kTitleText{16, 9, 300, 17};
inline constexpr Rect kVideoGroup{16, 50, 550, 156};
inline constexpr Rect kAudioGroup{16, 218, 550, 156};
inline constexpr int kGroupHeaderHeight = 34;
inline constexpr int kRowHeight = 30;
inline constexpr int kLabelX = 40;
inline constexpr int kValueX = 240;
} // namespace properties

// The splash picture (starup.jpg) and the places of its two text lines.
namespace splash {
inline constexpr Size kSize{460, 260};
inline constexpr Point kNotice{40, 215};     // black
inline constexpr Point kVersion{160, 232};   // yellow (0xFFFF00), on the dark footer band
inline constexpr int kFooterTop = 231;
} // namespace splash

// Profile selector: the face (Skin/button.bmp) and the pane's bitmaps.
namespace selector {
inline constexpr Size kFace{320, 24};
inline constexpr Size kCategoryPicture{20, 20};
inline constexpr Size kEntryPicture{44, 44};
inline constexpr Size kBottom{8, 32};        // Skin/Bottom.bmp, tiled across the footer
inline constexpr Size kBottomLeft{12, 32};   // Skin/Bottom_L.bmp
inline constexpr Size kBottomRight{12, 32};  // Skin/Bottom_R.bmp
inline constexpr Size kBottomButton{36, 20}; // Skin/Bottom_B.bmp, behind Prev and Next
} // namespace selector

// Placeholder pictures of the main window.
inline constexpr Size kVideoPlaceholder{296, 209};            // video.bmp
inline constexpr Size kGettingStarted{454, 238};              // getting started.bmp
inline constexpr int kIconSize = 256;                         // zaderoza.png

} // namespace skin
