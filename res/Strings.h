// SPDX-License-Identifier: GPL-2.0-or-later
// The string table: every user-visible text of the panel, by its identifier
// from res/resource.h, in the user's language where a translation is
// installed and as written in the table otherwise.
#pragma once

#include <QString>

#include <initializer_list>

// The text with this identifier, or an empty QString when there is none.
QString LoadResString(unsigned id);

// One argument of a formatted string: a number or a text.
class CFormatArg {
public:
    CFormatArg(int value);
    CFormatArg(unsigned value);
    CFormatArg(unsigned long long value);
    CFormatArg(const QString& value);

    // The argument written with one printf conversion, such as "%08X".
    QString Format(const QByteArray& conversion) const;

private:
    enum class Kind { Signed, Unsigned, Text };
    Kind m_kind;
    long long m_signed = 0;
    unsigned long long m_unsigned = 0;
    QString m_text;
};

// The string `id` filled with `args`, in order. The table's text is a printf
// format and fills exactly as printf would. A translation numbers the
// arguments %1, %2, ... instead, so that a language can put them in its own
// order; each argument is still written with the conversion that stands at
// its place in the table's format (width, hexadecimal, signedness).
QString FormatResString(unsigned id, std::initializer_list<CFormatArg> args);

// While an object of this class exists, every text above is the table's own
// English, whatever translation is installed: for reports that support reads.
// Objects may nest. UI thread.
class CEnglishTexts {
public:
    CEnglishTexts();
    ~CEnglishTexts();
    CEnglishTexts(const CEnglishTexts&) = delete;
    CEnglishTexts& operator=(const CEnglishTexts&) = delete;

private:
    bool m_bWasEnglish;
};

// A dialog template's caption or a menu's text in the user's language; an
// empty text stays empty.
QString LoadTemplateText(const char* caption);
QString LoadMenuText(const char* text);
