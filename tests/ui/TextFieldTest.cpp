// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/TextField.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>

namespace {

TEST(TextFieldTest, LongAsciiNameKeeps39BytesAndATerminator)
{
    char field[40];
    std::memset(field, 'x', sizeof field);
    const QString name = QString(45, QLatin1Char('a'));
    TextToField(name, field);
    EXPECT_EQ(std::strlen(field), 39u);
    EXPECT_EQ(field[39], '\0');
    EXPECT_EQ(TextFromField(field), QString(39, QLatin1Char('a')));
}

TEST(TextFieldTest, MultiByteNameIsNeverCutInsideACharacter)
{
    // Each case fills the field around the 39-byte limit with characters of
    // a different UTF-8 length; the stored text must be a whole-character
    // prefix of the name, as long as fits.
    struct Case {
        const char* what;
        QString name;
        std::size_t expectedBytes;
    };
    const QString euro = QString::fromUtf8("\u20AC");           // 3 bytes
    const QString umlaut = QString::fromUtf8("\u00FC");         // 2 bytes
    const QString clef = QString::fromUtf8("\U0001D11E");       // 4 bytes
    const Case cases[] = {
        {"3-byte characters, 13 fit exactly", euro.repeated(20), 39},
        {"2-byte characters, 19 fit", umlaut.repeated(25), 38},
        {"4-byte characters, 9 fit", clef.repeated(12), 36},
        {"ASCII then a 2-byte character straddling the limit", QString(38, QLatin1Char('a')) + umlaut, 38},
        {"ASCII then a 4-byte character straddling the limit", QString(37, QLatin1Char('a')) + clef, 37},
    };
    for (const Case& c : cases) {
        char field[40];
        std::memset(field, 'x', sizeof field);
        TextToField(c.name, field);
        EXPECT_EQ(std::strlen(field), c.expectedBytes) << c.what;
        const QString back = TextFromField(field);
        EXPECT_TRUE(c.name.startsWith(back)) << c.what;
        EXPECT_FALSE(back.contains(QChar::ReplacementCharacter)) << c.what;
        for (std::size_t i = c.expectedBytes; i < sizeof field; ++i)
            EXPECT_EQ(field[i], '\0') << c.what << " byte " << i;
    }
}

TEST(TextFieldTest, ReadingStopsAtTheFirstNulOrTheFieldsEnd)
{
    const char withNul[8] = {'I', 'n', ' ', '1', '\0', 'x', 'y', 'z'};
    EXPECT_EQ(TextFromField(withNul), QStringLiteral("In 1"));

    // A driver record whose text fills the whole field without a NUL: read
    // to the field's end and not a byte beyond it.
    struct Record {
        char name[6];
        char next[4];
    };
    const Record record = {{'A', 'B', 'C', 'D', 'E', 'F'}, {'G', 'H', 'I', '\0'}};
    EXPECT_EQ(TextFromField(record.name), QStringLiteral("ABCDEF"));
}

TEST(TextFieldTest, InvalidUtf8IsShownAsReplacementCharacters)
{
    const char field[8] = {'O', 'u', 't', '\xFF', '\xC3', '\0', 0, 0};
    const QString text = TextFromField(field);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Out")));
    EXPECT_TRUE(text.contains(QChar::ReplacementCharacter));
    EXPECT_EQ(text.size(), 5);
}

TEST(TextFieldTest, EmptyNameClearsTheWholeField)
{
    char field[40];
    std::memset(field, 'x', sizeof field);
    TextToField(QString(), field);
    for (char c : field)
        EXPECT_EQ(c, '\0');
}

} // namespace
