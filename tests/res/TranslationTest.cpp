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
