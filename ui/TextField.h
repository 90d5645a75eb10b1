// SPDX-License-Identifier: GPL-2.0-or-later
// Fixed-size text fields of driver records, in UTF-8.
#pragma once

#include <QString>

#include <cstddef>

// Reads up to the first NUL or the field's end; invalid bytes become U+FFFD.
QString TextFromField(const char* field, std::size_t size);

// Writes at most size - 1 bytes, cut at a character boundary so no character
// is split, and fills the rest of the field with NULs.
void TextToField(const QString& text, char* field, std::size_t size);

template <std::size_t N>
QString TextFromField(const char (&field)[N])
{
    return TextFromField(field, N);
}

template <std::size_t N>
void TextToField(const QString& text, char (&field)[N])
{
    TextToField(text, field, N);
}
