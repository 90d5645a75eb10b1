// SPDX-License-Identifier: GPL-2.0-or-later
#include "res/DialogTemplates.h"

#include "res/FindById.h"
#include "res/resource.h"

#include <QtGlobal>

#include <iterator>

namespace {

// Every template gets this face and size; DS_SETFONT in both window styles below marks a template
// as carrying a font.
constexpr const char* kFontName = "MS Sans Serif";
constexpr int kFontPointSize = 8;

// Pages are child windows without a caption or frame; the modal style makes a popup with a frame
// and title bar.
constexpr unsigned kPageStyle = WS_CHILD | DS_SETFONT;
constexpr unsigned kModalStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | DS_SETFONT;
constexpr unsigned kVisible = WS_VISIBLE;
// Also used for combo boxes and the check box, not only buttons: visible and reachable with Tab.
constexpr unsigned kButton = WS_VISIBLE | WS_TABSTOP;
// A framed report-view list with one row selectable at a time, in the Tab order.
constexpr unsigned kReportList = LVS_REPORT | LVS_SINGLESEL | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
// ES_AUTOHSCROLL lets a name longer than the box be typed by scrolling it sideways.
constexpr unsigned kNameEdit = ES_AUTOHSCROLL | WS_VISIBLE | WS_BORDER | WS_TABSTOP;

// Rows read id, kind, text, style, then left, top, width and height; IDOK at 109 with width 50
// sits about centred in the 270-wide box (109 + 25 = 134). The icon row alone carries a ninth
// value, IDR_MAINFRAME, and SS_NOPREFIX shows an ampersand in the text as itself.
constexpr DialogControl kAboutBox[] = {
    {IDC_STATIC, ControlKind::StaticIcon, "", SS_ICON | kVisible, 11, 17, 21, 20, IDR_MAINFRAME},
    {IDC_ABOUT_TEXT, ControlKind::StaticText, "", SS_NOPREFIX | kVisible, 43, 17, 220, 82},
    {IDOK, ControlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "OK"), BS_DEFPUSHBUTTON | WS_GROUP | kButton, 109, 100, 50, 14},
};

// The tree spans x 7 to 87; a one-unit vertical line at x 91 sets it apart, and a one-unit
// horizontal line at the top spans 449 of the form's 450 units.
constexpr DialogControl kCplForm[] = {
    {IDC_NAV_TREE, ControlKind::TreeView, "", TVS_SHOWSELALWAYS | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 7, 7, 80, 225},
    {IDC_STATIC, ControlKind::StaticFrame, "", SS_BLACKFRAME | SS_SUNKEN | kVisible, 91, 7, 1, 225},
    {IDC_STATIC, ControlKind::StaticFrame, "", SS_BLACKFRAME | SS_SUNKEN | kVisible, 1, 0, 449, 1},
};

// QT_TRANSLATE_NOOP yields its literal unchanged, keeping these tables constexpr, and marks it for
// extraction under the context DialogTemplates. Three group boxes stack down the 188-unit page, at
// 7 to 71, 79 to 137 and 145 to 181, each label above its combo box.
constexpr DialogControl kAsioSettingsPage[] = {
    {IDC_STREAMING_GROUP, ControlKind::GroupBox, QT_TRANSLATE_NOOP("DialogTemplates", "Isochronous Streaming"), BS_GROUPBOX | kVisible, 7, 7, 279, 64},
    {IDC_STREAMING_MODE_LABEL, ControlKind::StaticText, QT_TRANSLATE_NOOP("DialogTemplates", "Stream buffer depth:"), kVisible, 24, 26, 206, 8},
    {IDC_STREAMING_MODE, ControlKind::ComboBox, "", CBS_DROPDOWN | WS_VSCROLL | kButton, 24, 41, 132, 30},
    {IDC_AUDIO_BUFFERS_GROUP, ControlKind::GroupBox, QT_TRANSLATE_NOOP("DialogTemplates", "Audio Buffers"), BS_GROUPBOX | kVisible, 7, 79, 279, 58},
    {IDC_ASIO_BUFFER_SIZE_LABEL, ControlKind::StaticText, QT_TRANSLATE_NOOP("DialogTemplates", "ASIO buffer depth:"), SS_NOTIFY | kVisible, 24, 95, 206, 8},
    {IDC_ASIO_BUFFER_SIZE, ControlKind::ComboBox, "", CBS_DROPDOWN | WS_VSCROLL | kButton, 24, 110, 132, 30},
    // The latency the driver's buffer size means at its sampling rate.
    {IDC_ASIO_LATENCY, ControlKind::StaticText, "", SS_LEFTNOWORDWRAP | kVisible, 164, 112, 100, 8},
    {IDC_STATIC, ControlKind::GroupBox, QT_TRANSLATE_NOOP("DialogTemplates", "ASIO Statistics"), BS_GROUPBOX | kVisible, 7, 145, 279, 36},
    {IDC_STATIC, ControlKind::StaticText, QT_TRANSLATE_NOOP("DialogTemplates", "Drop outs detected:"), kVisible, 24, 159, 81, 8},
    {IDC_DROP_OUTS, ControlKind::StaticText, "", kVisible, 105, 159, 51, 8},
};

// Up and Down sit right of the 306-wide list at x 319, Up above Down (y 54 and 75); Apply ends at
// the bottom right, 283 + 60 = 343 of 350.
constexpr DialogControl kDevicesPage[] = {
    {IDC_DEVICE_LIST, ControlKind::ListView, "", LVS_SHOWSELALWAYS | kReportList, 7, 7, 306, 135},
    {IDC_EDIT_DEVICE_NAME, ControlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "Edit Device Name"), kButton, 7, 148, 100, 14},
    {IDC_DEVICES_APPLY, ControlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "Apply"), kButton, 283, 216, 60, 15},
    {IDC_DEVICE_DOWN, ControlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "Down"), kButton, 319, 75, 24, 14},
    {IDC_DEVICE_UP, ControlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "Up"), kButton, 319, 54, 24, 14},
    {IDC_RANKING_HINT, ControlKind::StaticText, "Static", kVisible, 19, 182, 294, 21},
};

// The check box text breaks at the newline, which BS_MULTILINE lets it draw on two lines within
// its 17-unit height; ES_READONLY lets the hardware name be selected but not changed.
constexpr DialogControl kChannelsPage[] = {
    {IDC_CHANNEL_LIST, ControlKind::ListView, "", LVS_SHOWSELALWAYS | kReportList, 7, 7, 336, 184},
    {IDC_INCLUDE_DEVICE_NAME, ControlKind::CheckBox, QT_TRANSLATE_NOOP("DialogTemplates", "Include device name in\nASIO display name"),
     BS_AUTOCHECKBOX | BS_MULTILINE | kButton, 233, 193, 110, 17},
    {IDC_HARDWARE_NAME_LABEL, ControlKind::StaticText, QT_TRANSLATE_NOOP("DialogTemplates", "Hardware name of selected channel:"), kVisible, 7, 218, 116, 8},
    {IDC_EDIT_CHANNEL_NAME, ControlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "Edit Channel Name"), kButton, 127, 194, 82, 14},
    {IDC_HARDWARE_NAME, ControlKind::Edit, "", ES_READONLY | kNameEdit, 127, 216, 144, 12},
};

// OK and Cancel share one row at y 40, under the name field at y 18, in a dialog of 152 by 61.
constexpr DialogControl kDeviceNameEdit[] = {
    {IDOK, ControlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "OK"), BS_DEFPUSHBUTTON | kButton, 7, 40, 50, 14},
    {IDCANCEL, ControlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "Cancel"), kButton, 95, 40, 50, 14},
    {IDC_DEVICE_NAME_LABEL, ControlKind::StaticText, QT_TRANSLATE_NOOP("DialogTemplates", "Device name"), kVisible, 7, 6, 138, 8},
    {IDC_DEVICE_NAME, ControlKind::Edit, "", kNameEdit, 7, 18, 138, 12},
};

// Same layout as the device-name dialog, with the label one unit lower at y 7.
constexpr DialogControl kChannelNameEdit[] = {
    {IDOK, ControlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "OK"), BS_DEFPUSHBUTTON | kButton, 7, 40, 50, 14},
    {IDCANCEL, ControlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "Cancel"), kButton, 95, 40, 50, 14},
    {IDC_CHANNEL_NAME_LABEL, ControlKind::StaticText, QT_TRANSLATE_NOOP("DialogTemplates", "Channel name"), kVisible, 7, 7, 138, 8},
    {IDC_CHANNEL_NAME, ControlKind::Edit, "", kNameEdit, 7, 18, 138, 12},
};

// The details box does not wrap lines (SS_LEFTNOWORDWRAP), so text past its 336-unit width is
// clipped.
constexpr DialogControl kStreamsPage[] = {
    {IDC_STREAM_LIST, ControlKind::ListView, "", kReportList, 7, 7, 336, 85},
    {IDC_STREAM_DETAILS, ControlKind::StaticText, "", SS_LEFTNOWORDWRAP | SS_SUNKEN | kVisible, 7, 121, 336, 111},
};

// The clock-master group is created hidden and never shown; the radio runs
// between WS_GROUP marks form the two radio groups.
constexpr DialogControl kSyncPage[] = {
    {IDC_AUTOMATIC_MODE, ControlKind::RadioButton, QT_TRANSLATE_NOOP("DialogTemplates", "Automatic Mode"), BS_AUTORADIOBUTTON | WS_GROUP | kVisible, 20, 22, 67, 10},
    {IDC_MANUAL_MODE, ControlKind::RadioButton, QT_TRANSLATE_NOOP("DialogTemplates", "Manual Mode"), BS_AUTORADIOBUTTON | kVisible, 20, 34, 59, 10},
    {IDC_SELECTION_MODE_APPLY, ControlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "Apply"), WS_GROUP | kButton, 269, 24, 60, 15},
    {IDC_PC_CLOCK_MASTER, ControlKind::RadioButton, QT_TRANSLATE_NOOP("DialogTemplates", "PC is clock master"), BS_AUTORADIOBUTTON | WS_GROUP | WS_DISABLED, 20, 186, 74, 10},
    {IDC_DEVICE_CLOCK_MASTER, ControlKind::RadioButton, QT_TRANSLATE_NOOP("DialogTemplates", "Device is clock master"), BS_AUTORADIOBUTTON | WS_DISABLED, 20, 199, 87, 10},
    {IDC_CLOCK_MASTER_APPLY, ControlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "Apply"), WS_GROUP, 269, 190, 60, 15},
    {IDC_SAMPLING_RATE, ControlKind::ComboBox, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_GROUP | kButton, 22, 74, 202, 136},
    {IDC_SAMPLING_RATE_APPLY, ControlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "Apply"), WS_GROUP | kButton, 269, 72, 60, 15},
    {IDC_STATIC, ControlKind::GroupBox, QT_TRANSLATE_NOOP("DialogTemplates", "Sampling Rate Selection Mode"), BS_GROUPBOX | kVisible, 7, 7, 336, 44},
    {IDC_STATIC, ControlKind::GroupBox, QT_TRANSLATE_NOOP("DialogTemplates", "Clock master"), BS_GROUPBOX, 7, 172, 336, 45},
    {IDC_STATIC, ControlKind::GroupBox, QT_TRANSLATE_NOOP("DialogTemplates", "Sampling Rate"), BS_GROUPBOX | kVisible, 7, 55, 336, 45},
    {IDC_STATIC, ControlKind::GroupBox, QT_TRANSLATE_NOOP("DialogTemplates", "Clock Source"), BS_GROUPBOX | kVisible, 7, 104, 336, 40},
    {IDC_CLOCK_SOURCE, ControlKind::ComboBox, "", CBS_DROPDOWN | WS_VSCROLL | kButton, 22, 120, 202, 96},
    {IDC_CLOCK_SOURCE_APPLY, ControlKind::PushButton, QT_TRANSLATE_NOOP("DialogTemplates", "Apply"), kButton, 269, 119, 60, 14},
};

// Taking the array by reference lets N be deduced, so the count stored with each template always
// equals its table's length.
template <std::size_t N>
constexpr DialogTemplate Template(unsigned id, const char* caption, unsigned style, int cx, int cy,
                                  const DialogControl (&controls)[N])
{
    // Field order: id, caption, style, width, height, font name, point size, controls, count.
    return {id, caption, style, cx, cy, kFontName, kFontPointSize, controls, N};
}

// Pages measure 350 by 238 or 239 units, except the ASIO settings page at 293 by 188 and the form
// at 450 by 239.
constexpr DialogTemplate kTemplates[] = {
    Template(IDD_ABOUTBOX, QT_TRANSLATE_NOOP("DialogTemplates", "About Control Panel"), kModalStyle | WS_SYSMENU, 270, 121, kAboutBox),
    Template(IDD_CPL_FORM, "", kPageStyle, 450, 239, kCplForm),
    Template(IDD_PG_ASIO_SETTINGS, "", kPageStyle, 293, 188, kAsioSettingsPage),
    Template(IDD_PG_DEVICES, "", kPageStyle, 350, 238, kDevicesPage),
    Template(IDD_PG_CHANNELS, "", kPageStyle, 350, 238, kChannelsPage),
    Template(IDD_SUBDLG_DEVICE_NAME_EDIT, QT_TRANSLATE_NOOP("DialogTemplates", "Edit Device Name"), kModalStyle, 152, 61, kDeviceNameEdit),
    Template(IDD_SUBDLG_CHANNEL_NAME_EDIT, QT_TRANSLATE_NOOP("DialogTemplates", "Edit Channel Name"), kModalStyle | WS_SYSMENU, 152, 61, kChannelNameEdit),
    Template(IDD_PG_STREAMS, "", kPageStyle, 350, 239, kStreamsPage),
    Template(IDD_PG_SYNC, "", kPageStyle, 350, 238, kSyncPage),
};

} // namespace

const DialogTemplate* FindDialogTemplate(unsigned id)
{
    // Returns FindById's answer over the nine entries of kTemplates.
    return FindById(kTemplates, id);
}

const DialogTemplate* DialogTemplatesBegin()
{
    // With DialogTemplatesEnd, a pointer range over every template, for code that walks them all.
    return std::begin(kTemplates);
}

const DialogTemplate* DialogTemplatesEnd()
{
    // One past the last entry; never dereference it.
    return std::end(kTemplates);
}
