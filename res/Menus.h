// SPDX-License-Identifier: GPL-2.0-or-later
// Menus and accelerator tables, keyed by resource id.
#pragma once

#include <QKeyCombination>

#include <cstddef>

struct MenuItem {
    const char* text; // "&" marks the mnemonic
    int command;
};

struct MenuPopup {
    const char* text;
    const MenuItem* items;
    std::size_t itemCount;
};

struct MenuTemplate {
    unsigned id;
    const MenuPopup* popups;
    std::size_t popupCount;
};

struct Accelerator {
    QKeyCombination key;
    int command;
};

struct AcceleratorTable {
    unsigned id;
    const Accelerator* entries;
    std::size_t entryCount;
};

// The menu or accelerator table with this id, or nullptr.
const MenuTemplate* FindMenu(unsigned id);
const AcceleratorTable* FindAccelerators(unsigned id);
