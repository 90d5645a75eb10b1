// SPDX-License-Identifier: GPL-2.0-or-later
// Dialog templates: each window built from a template gets these controls, in
// this order, at these positions in dialog units (see ui/DialogBuilder.h).
#pragma once

#include <cstddef>

// Window styles a template can carry; the values are the ones dialog
// templates have always used, so a template reads like its resource script.
enum : unsigned {
    WS_POPUP = 0x80000000u,
    WS_CHILD = 0x40000000u,
    WS_VISIBLE = 0x10000000u,
    WS_DISABLED = 0x08000000u,
    WS_CAPTION = 0x00C00000u,
    WS_BORDER = 0x00800000u,
    WS_VSCROLL = 0x00200000u,
    WS_SYSMENU = 0x00080000u,
    WS_GROUP = 0x00020000u,
    WS_TABSTOP = 0x00010000u,

    DS_MODALFRAME = 0x80u,
    DS_SETFONT = 0x40u,

    BS_DEFPUSHBUTTON = 0x1u,
    BS_AUTOCHECKBOX = 0x3u,
    BS_GROUPBOX = 0x7u,
    BS_AUTORADIOBUTTON = 0x9u,
    BS_MULTILINE = 0x2000u,

    SS_ICON = 0x3u,
    SS_BLACKFRAME = 0x7u,
    SS_LEFTNOWORDWRAP = 0xCu,
    SS_NOPREFIX = 0x80u,
    SS_NOTIFY = 0x100u,
    SS_SUNKEN = 0x1000u,

    ES_AUTOHSCROLL = 0x80u,
    ES_READONLY = 0x800u,

    CBS_DROPDOWN = 0x2u,
    CBS_DROPDOWNLIST = 0x3u,

    LVS_REPORT = 0x1u,
    LVS_SINGLESEL = 0x4u,
    LVS_SHOWSELALWAYS = 0x8u,

    TVS_SHOWSELALWAYS = 0x20u,
};

enum class ControlKind {
    StaticText,
    StaticIcon,  // `image` names the icon resource
    StaticFrame, // a one-unit-wide frame: a sunken line
    Edit,
    PushButton,
    CheckBox,
    RadioButton,
    GroupBox,
    ComboBox,
    ListView,
    TreeView,
};

struct DialogControl {
    int id; // IDC_STATIC for controls nobody addresses
    ControlKind kind;
    const char* caption;
    unsigned style;
    int x, y, cx, cy; // dialog units; cy of a combo box includes its drop-down list
    int image = 0;
};

struct DialogTemplate {
    unsigned id;
    const char* caption; // empty for child pages
    unsigned style;
    int cx, cy; // dialog units
    const char* fontName;
    int fontPointSize;
    const DialogControl* controls;
    std::size_t controlCount;
};

// The template with this id, or nullptr.
const DialogTemplate* FindDialogTemplate(unsigned id);

// Every template, for code that walks them all.
const DialogTemplate* DialogTemplatesBegin();
const DialogTemplate* DialogTemplatesEnd();
