// SPDX-License-Identifier: GPL-2.0-or-later
// Formatted strings in translation, and the catalogues the panel ships.
#include "res/Strings.h"
#include "res/Translations.h"
#include "res/resource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>

namespace {

// Translates the driver-status format into an order of its own.
class CReorderingTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* source, const char*, int) const override
    {
        return qstrcmp(source, "%s 0x%08X: %s") == 0 ? QStringLiteral("%3 [%1 %2]") : QString();
    }
};

TEST(FormatResStringTest, TranslationsReorderArgumentsWrittenAsInEnglish)
{
    const QString english = FormatResString(IDS_DRIVER_STATUS_FORMAT, {QStringLiteral("Error code"), 5u, QString()});
    EXPECT_EQ(english, QStringLiteral("Error code 0x00000005: "));
    EXPECT_EQ(FormatResString(IDS_BUFFER_SIZE_FORMAT_6, {64u}), QStringLiteral("     64 samples"));
    EXPECT_EQ(FormatResString(IDS_LATENCY_FORMAT, {10ull, 7u}), QStringLiteral("10.7 ms"));

    CReorderingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // Eight hexadecimal digits as in English, in the translation's order; a
    // "%1" inside an argument is text, not another place to fill.
    EXPECT_EQ(FormatResString(IDS_DRIVER_STATUS_FORMAT, {QStringLiteral("Code %1"), 0xE0000073u, QStringLiteral("x%2")}),
              QStringLiteral("x%2 [Code %1 E0000073]"));
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(FormatResString(0xFFFFFFFFu, {1u}), QString());
}

// Every text of every shipped catalogue is translated, and every format's
// translation fills each of its arguments once, numbered, and nothing else.
TEST(CataloguesTest, EveryTextIsTranslatedAndFormatsAreNumbered)
{
    const QDir folder(QStringLiteral(MERLOX_TRANSLATIONS_DIR));
    const QStringList files = folder.entryList({QStringLiteral("merlox-usb-cpl_*.ts")}, QDir::Files);
    ASSERT_GE(files.size(), 2);
    static const QRegularExpression conversion(
        QStringLiteral("%[-+ #0]*[0-9]*(?:\\.[0-9]+)?(?:ll|l|h)?[diouxXs]"));
    static const QRegularExpression numbered(QStringLiteral("%([1-9])"));
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        QXmlStreamReader xml(&file);
        QString source;
        int messages = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                SCOPED_TRACE(name.toStdString() + ": " + source.toStdString());
                ++messages;
                EXPECT_TRUE(xml.attributes().value(QLatin1String("type")).isEmpty());
                const QString translation = xml.readElementText();
                EXPECT_FALSE(translation.isEmpty());
                EXPECT_FALSE(translation.contains(conversion));
                std::map<int, int> uses;
                for (auto match = numbered.globalMatch(translation); match.hasNext();)
                    ++uses[match.next().captured(1).toInt()];
                const int arguments = static_cast<int>(source.count(conversion));
                EXPECT_EQ(static_cast<int>(uses.size()), arguments);
                for (int n = 1; n <= arguments; ++n)
                    EXPECT_EQ(uses[n], 1) << "%" << n;
            }
        }
        EXPECT_FALSE(xml.hasError()) << name.toStdString() << ": " << xml.errorString().toStdString();
        EXPECT_GT(messages, 100) << name.toStdString();
    }
}

// The punctuation rules of each shipped language, over every translation:
// French sets ":", ";", "?" and "!" apart with a no-break space (a normal one
// would let the sign start a line), German sets them right after the word.
// A colon inside a token ("0x", a time) is not punctuation. After a colon
// comes a space, a line break or the end.
TEST(CatalogueTypography, HighPunctuationIsSpacedAsTheLanguageWants)
{
    const struct {
        const char* file;
        bool noBreakSpaceBefore;
    } languages[] = {{"merlox-usb-cpl_fr.ts", true}, {"merlox-usb-cpl_de.ts", false}};
    const QString noBreak = QStringLiteral("\u00A0\u202F");
    for (const auto& language : languages) {
        QFile file(QDir(QStringLiteral(MERLOX_TRANSLATIONS_DIR)).filePath(QString::fromLatin1(language.file)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << language.file;
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("translation"))
                continue;
            const QString text = xml.readElementText();
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (!QStringLiteral(":;?!").contains(text[i]))
                    continue;
                const QChar before = i > 0 ? text[i - 1] : QChar();
                const QChar after = i + 1 < text.size() ? text[i + 1] : QChar(QLatin1Char(' '));
                if (i > 0 && !before.isSpace() && !noBreak.contains(before) && !after.isSpace())
                    continue; // inside a token
                SCOPED_TRACE(std::string(language.file) + ": \"" + text.toStdString() + "\"");
                if (language.noBreakSpaceBefore) {
                    EXPECT_TRUE(noBreak.contains(before)) << "before " << text[i].toLatin1();
                } else {
                    EXPECT_FALSE(before.isSpace() || noBreak.contains(before)) << "before " << text[i].toLatin1();
                }
                if (text[i] == QLatin1Char(':')) {
                    EXPECT_TRUE(after.isSpace()) << "after the colon";
                }
            }
        }
        EXPECT_FALSE(xml.hasError()) << language.file;
    }
}

// The report for support is English whatever is installed, also when asked
// for inside another such request; the user's language comes back after it.
TEST(CataloguesTest, EnglishTextsWhileAskedFor)
{
    InstallTranslators(QLocale(QLocale::French, QLocale::France));
    {
        const CEnglishTexts english;
        EXPECT_EQ(LoadResString(IDS_READY), QStringLiteral("Ready"));
        {
            const CEnglishTexts nested;
            EXPECT_EQ(FormatResString(IDS_SAMPLING_RATE_FORMAT, {44, 1}), QStringLiteral("44.1 kHz"));
        }
        EXPECT_EQ(LoadMenuText("&File"), QStringLiteral("&File"));
    }
    EXPECT_EQ(LoadResString(IDS_READY), QStringLiteral("Prêt"));
    InstallTranslators(QLocale::c());
}

TEST(CataloguesTest, TheUsersLanguageIsLoadedAndEnglishComesBack)
{
    InstallTranslators(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(LoadResString(IDS_READY), QStringLiteral("Prêt"));
    EXPECT_EQ(LoadMenuText("&File"), QStringLiteral("&Fichier"));
    EXPECT_EQ(LoadTemplateText("Audio Buffers"), QStringLiteral("Tampons audio"));
    EXPECT_EQ(FormatResString(IDS_SAMPLING_RATE_FORMAT, {44, 1}), QStringLiteral("44,1 kHz"));
    EXPECT_EQ(LoadResString(IDS_APP_TITLE), QStringLiteral("Merlox USB Control Panel"));
    EXPECT_EQ(LoadTemplateText(""), QString());

    InstallTranslators(QLocale(QLocale::Italian, QLocale::Italy));
    EXPECT_EQ(LoadResString(IDS_READY), QStringLiteral("Ready"));
    EXPECT_EQ(FormatResString(IDS_SAMPLING_RATE_FORMAT, {44, 1}), QStringLiteral("44.1 kHz"));
    InstallTranslators(QLocale::c());
}

} // namespace
