// SPDX-License-Identifier: GPL-2.0-or-later
// Identifiers of every resource of the control panel: dialog templates, their
// controls, icons, menus, commands and strings. Keep the numbers: a second
// instance posts ID_TRAY_QUIT to the first by number.
#pragma once

// Template and control ids shared by every dialog.
enum : int {
    IDC_STATIC = -1,
    IDOK = 1,
    IDCANCEL = 2,
};

// Dialog templates.
enum : int {
    IDD_ABOUTBOX = 100,
    IDD_CPL_FORM = 101,
    IDD_PG_ASIO_SETTINGS = 103,
    IDD_PG_DEVICES = 104,
    IDD_PG_CHANNELS = 105,
    IDD_SUBDLG_DEVICE_NAME_EDIT = 137,
    IDD_SUBDLG_CHANNEL_NAME_EDIT = 138,
    IDD_PG_STREAMS = 143,
    IDD_PG_SYNC = 148,
};

// Main frame (menu, accelerators, application icon and document string share
// one number), the navigation tree's icons and the notification-area menu.
enum : int {
    IDR_MAINFRAME = 128,
    IDI_PAGE = 130, // in the tree's image list at index 0, used by no item
    IDI_DEVICES = 131,
    IDI_SETTINGS = 132,
    IDI_CHANNELS = 135,
    IDI_STREAMS = 136,
    IDI_SYNC = 146,
    IDR_TRAY_MENU = 151,
};

// About box.
enum : int {
    IDC_ABOUT_TEXT = 1062,
};

// Control panel view.
enum : int {
    IDC_NAV_TREE = 1000,
};

// Devices page.
enum : int {
    IDC_DEVICE_LIST = 1001,
    IDC_EDIT_DEVICE_NAME = 1079,
    IDC_DEVICE_DOWN = 1084,
    IDC_DEVICE_UP = 1085,
    IDC_DEVICES_APPLY = 1086,
    IDC_RANKING_HINT = 1087,
};

// Device name dialog.
enum : int {
    IDC_DEVICE_NAME_LABEL = 1004,
    IDC_DEVICE_NAME = 1005,
};

// Channels pages.
enum : int {
    IDC_CHANNEL_LIST = 1007,
    IDC_INCLUDE_DEVICE_NAME = 1027,
    IDC_EDIT_CHANNEL_NAME = 1080,
    IDC_HARDWARE_NAME = 1081,
    IDC_HARDWARE_NAME_LABEL = 1082,
};

// Channel name dialog.
enum : int {
    IDC_CHANNEL_NAME_LABEL = 1020,
    IDC_CHANNEL_NAME = 1021,
};

// Synchronisation page.
enum : int {
    IDC_PC_CLOCK_MASTER = 1090,
    IDC_DEVICE_CLOCK_MASTER = 1091,
    IDC_SAMPLING_RATE = 1092,
    IDC_SAMPLING_RATE_APPLY = 1093,
    IDC_CLOCK_MASTER_APPLY = 1094,
    IDC_AUTOMATIC_MODE = 1098,
    IDC_MANUAL_MODE = 1099,
    IDC_SELECTION_MODE_APPLY = 1100,
    IDC_CLOCK_SOURCE = 1101,
    IDC_CLOCK_SOURCE_APPLY = 1102,
};

// ASIO settings page. 1101 is also the Synchronisation page's clock source:
// ids are unique per template, not across templates.
enum : int {
    IDC_DROP_OUTS = 1038,
    IDC_STREAMING_GROUP = 1047,
    IDC_AUDIO_BUFFERS_GROUP = 1052,
    IDC_STREAMING_MODE_LABEL = 1058,
    IDC_ASIO_BUFFER_SIZE_LABEL = 1059,
    IDC_STREAMING_MODE = 1101,
    IDC_ASIO_BUFFER_SIZE = 1103,
    IDC_ASIO_LATENCY = 1104,
};

// Streams page.
enum : int {
    IDC_STREAM_LIST = 1039,
    IDC_STREAM_DETAILS = 1040,
};

// Commands of the program and of the application framework, and the frame's
// status bar window.
enum : int {
    ID_FILE_HIDE = 32771,
    ID_TRAY_OPEN = 32772,
    ID_TRAY_QUIT = 32773,
    ID_COPY_DIAGNOSTICS = 32774,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    AFX_IDW_STATUS_BAR = 59393,
};

// Strings of the main frame and the view. A command's status-bar prompt is
// the string with the command's own number (ID_FILE_HIDE).
enum : int {
    IDS_READY = 57345,
    IDS_DEVICES = 61205,
    IDS_SETTINGS = 61206,
    IDS_INPUT_CHANNELS = 61207,
    IDS_OUTPUT_CHANNELS = 61208,
    IDS_STREAMS = 61210,
    IDS_APP_TITLE = 61234,
    IDS_SYNCHRONISATION = 61243,
    IDS_INVALID_ARGUMENT = 61477,
};

// Strings of the About box.
enum : int {
    IDS_ABOUT_VERSION = 61300,
    IDS_ABOUT_FORMAT = 61301,
    IDS_ABOUT_NO_DRIVER_FORMAT = 61302,
    IDS_ABOUT_DRIVER_COPYRIGHT = 61303,
    IDS_ABOUT_PANEL_COPYRIGHT = 61304,
};

// Strings of the Devices and Channels pages.
enum : int {
    IDS_COL_DEVICE_NAME = 61212,
    IDS_COL_SERIAL_NUMBER = 61213,
    IDS_DEVICES_CONNECTED = 61215,
    IDS_COL_CHANNEL_NAME = 61218,
    IDS_COL_ASIO_DISPLAY_NAME = 61219,
    IDS_RANKING_HINT = 61259,
};

// Strings of the Streams page.
enum : int {
    IDS_COL_AUDIO_OUT_PLUG = 61220,
    IDS_COL_AUDIO_IN_PLUG = 61221,
    IDS_COL_SYNCH_OUT_PLUG = 61222,
    IDS_COL_SYNCH_IN_PLUG = 61223,
    IDS_PLUG_AUDIO_OUT = 61226,
    IDS_PLUG_AUDIO_IN = 61227,
    IDS_PLUG_SYNCH_OUT = 61228,
    IDS_PLUG_SYNCH_IN = 61229,
    IDS_CONNECT_FAILED = 61230,
    IDS_SUCCESSFULLY_CONNECTED = 61231,
    IDS_ISO_STREAM_NUMBER = 61232,
    IDS_CONNECTED = 61233,
    IDS_ERROR_CODE = 61235,
    IDS_FCP_NEGATIVE_RESPONSE = 61236,
    IDS_BANDWIDTH_ALLOCATION_FAILED = 61237,
    IDS_CHANNEL_ALLOCATION_FAILED = 61238,
    IDS_ISO_RESOURCE_ALLOCATION_FAILED = 61239,
    IDS_START_STREAMING_FAILED = 61240,
    IDS_CHANNEL_NUMBER_CHANGED = 61241,
    IDS_SAMPLING_RATE_NOT_SUPPORTED = 61242,
    IDS_SUPPORTED_SAMPLING_RATES = 61260,
    IDS_CONNECTED_STREAM_FORMAT = 61310,
    IDS_UNKNOWN_SAMPLING_RATE = 61311,
    IDS_DRIVER_STATUS_FORMAT = 61312,
};

// Strings of the Synchronisation page.
enum : int {
    IDS_ERROR = 61320,
    IDS_SAMPLE_RATE_FAILED_STREAMING = 61321,
    IDS_SAMPLE_RATE_FAILED = 61322,
    IDS_CLOCK_SOURCE_FAILED_STREAMING = 61323,
    IDS_CLOCK_SOURCE_FAILED = 61324,
    IDS_SAMPLING_RATE_FORMAT = 61325,
};

// Strings of the ASIO settings page.
enum : int {
    IDS_MODE_MINIMUM_LATENCY = 61330,
    IDS_MODE_LOW_LATENCY = 61331,
    IDS_MODE_STANDARD = 61332,
    IDS_MODE_RELAXED = 61333,
    IDS_MODE_RELIABLE = 61334,
    IDS_MODE_SAFE = 61335,
    IDS_BUFFER_SIZE_FORMAT_4 = 61336,
    IDS_BUFFER_SIZE_FORMAT_5 = 61337,
    IDS_BUFFER_SIZE_FORMAT_6 = 61338,
    IDS_BUFFER_TOO_SMALL_CAPTION = 61339,
    IDS_BUFFER_TOO_SMALL = 61340,
    IDS_LATENCY_FORMAT = 61341,
};

// Strings of the diagnostics report. Its menu item's prompt is the string
// ID_COPY_DIAGNOSTICS.
enum : int {
    IDS_DIAGNOSTICS_COPIED = 61350,
    IDS_DIAG_LINE = 61351,
    IDS_DIAG_NOT_AVAILABLE = 61352,
    IDS_DIAG_PANEL_VERSION = 61353,
    IDS_DIAG_INTERFACE_VERSION = 61354,
    IDS_DIAG_DRIVER_VERSION = 61355,
    IDS_DIAG_DEVICE_COUNT = 61356,
    IDS_DIAG_DEVICE = 61357,
    IDS_DIAG_DEVICE_ID = 61358,
    IDS_DIAG_RANKING = 61359,
    IDS_DIAG_CONNECTED = 61360,
    IDS_DIAG_YES = 61361,
    IDS_DIAG_CLOCK_SOURCE = 61362,
    IDS_DIAG_SELECTION_MODE = 61363,
    IDS_DIAG_AUTOMATIC = 61364,
    IDS_DIAG_MANUAL = 61365,
    IDS_DIAG_UNKNOWN_VALUE = 61366,
    IDS_DIAG_SAMPLING_RATE = 61367,
    IDS_DIAG_STREAMING_MODE = 61368,
    IDS_DIAG_ASIO_BUFFER_SIZE = 61369,
    IDS_DIAG_LATENCY = 61370,
    IDS_DIAG_DROP_OUTS = 61371,
    IDS_DIAG_PLUG_IDLE = 61372,
};
