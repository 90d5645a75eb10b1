// SPDX-License-Identifier: GPL-2.0-or-later
#include "res/Menus.h"

#include "res/FindById.h"
#include "res/resource.h"

#include <QtGlobal>

#include <iterator>

namespace {

// Item texts are marked in the "Menus" context, the one LoadMenuText translates them in, so the
// context here and kMenuContext must stay the same.
constexpr MenuItem kFileItems[] = {
    {QT_TRANSLATE_NOOP("Menus", "&Close"), ID_FILE_HIDE},
    {QT_TRANSLATE_NOOP("Menus", "&Quit"), ID_APP_EXIT},
};

constexpr MenuItem kInfoItems[] = {
    {QT_TRANSLATE_NOOP("Menus", "&About Control Panel..."), ID_APP_ABOUT},
    {QT_TRANSLATE_NOOP("Menus", "Copy &Diagnostics"), ID_COPY_DIAGNOSTICS},
};

// Popups appear in this order on the bar; std::size keeps each count right when items are added or
// removed.
constexpr MenuPopup kMainMenu[] = {
    {QT_TRANSLATE_NOOP("Menus", "&File"), kFileItems, std::size(kFileItems)},
    {QT_TRANSLATE_NOOP("Menus", "&Info"), kInfoItems, std::size(kInfoItems)},
};

constexpr MenuItem kTrayItems[] = {
    {QT_TRANSLATE_NOOP("Menus", "&Open"), ID_TRAY_OPEN},
    {QT_TRANSLATE_NOOP("Menus", "&Quit"), ID_TRAY_QUIT},
};

// The notification-area menu is only ever shown as this one popup; its bar
// text is never seen.
constexpr MenuPopup kTrayMenu[] = {
    {"Tray", kTrayItems, std::size(kTrayItems)},
};

// FindById searches this table from the top, so a repeated id would leave the later entry
// unreachable.
constexpr MenuTemplate kMenus[] = {
    {IDR_MAINFRAME, kMainMenu, std::size(kMainMenu)},
    {IDR_TRAY_MENU, kTrayMenu, std::size(kTrayMenu)},
};

// One command may have several keys, as undo, cut, copy and paste do here. F6 alone is wrapped in
// QKeyCombination to match the type of the modified entries.
constexpr Accelerator kMainAccelerators[] = {
    {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},
    {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
    {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},
    {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO},
    {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO},
    {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},
    {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},
    {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},
    {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},
    {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},
    {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE},
    {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
    {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
    // Quit as on the Linux desktops.
    {Qt::CTRL | Qt::Key_Q, ID_APP_EXIT},
};

constexpr AcceleratorTable kAcceleratorTables[] = {
    {IDR_MAINFRAME, kMainAccelerators, std::size(kMainAccelerators)},
};

} // namespace

// Returns nullptr for an id not in kMenus.
const MenuTemplate* FindMenu(unsigned id)
{
    return FindById(kMenus, id);
}

const AcceleratorTable* FindAccelerators(unsigned id)
{
    return FindById(kAcceleratorTables, id);
}
