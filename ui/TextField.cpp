// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/TextField.h"

#include <QByteArray>

#include <cstring>

QString TextFromField(const char* field, std::size_t size)
{
    std::size_t length = 0;
    // Never reads more than size bytes, so a field filled to its end with no NUL is still read
    // correctly.
    while (length < size && field[length] != '\0')
        ++length;
    return QString::fromUtf8(field, static_cast<qsizetype>(length));
}

void TextToField(const QString& text, char* field, std::size_t size)
{
    if (size == 0)
        return;
    const QByteArray utf8 = text.toUtf8();
    // One byte is kept back for the terminating NUL.
    std::size_t length = std::min(static_cast<std::size_t>(utf8.size()), size - 1);
    // Back off continuation bytes (10xxxxxx) so the cut lands before a lead byte.
    if (length < static_cast<std::size_t>(utf8.size())) {
        // Example: "é€" is C3 A9 E2 82 AC and size is 4, so length starts at 3. utf8[3] is 0x82, a
        // continuation byte, so length drops to 2. utf8[2] is 0xE2, so the loop stops and only "é"
        // is written.
        while (length > 0 && (static_cast<unsigned char>(utf8[static_cast<qsizetype>(length)]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(field, utf8.constData(), length);
    // The rest of the field, at least one byte, is zeroed.
    std::memset(field + length, 0, size - length);
}
