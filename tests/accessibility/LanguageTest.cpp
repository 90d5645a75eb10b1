// SPDX-License-Identifier: GPL-2.0-or-later
// Every page and dialog in each language the panel ships: a screenshot for
// people to look at under <build>/artifacts/languages/<language>/, and the
// check that no translated text is cut off and no control is in another's
// way. Then the panel under a pseudo-translation that marks every text it
// translates: whatever a person can read that carries no mark has escaped
// translation, unless it comes from the driver.
#include "PanelUnderTest.h"

#include "driver/Drv.h"
#include "res/Translations.h"
#include "res/resource.h"
#include "ui/DialogPage.h"
#include "ui/MessageBox.h"
#include "ui/TextField.h"
#include "window/MainFrame.h"
#include "window/View.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTranslator>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace a11ytest {
namespace {

class Languages : public testing::TestWithParam<const char*> {
protected:
    ~Languages() override { InstallTranslators(QLocale::c()); }
};

TEST_P(Languages, EveryPageAndDialogShowsAllItsTextAndIsSaved)
{
    const QString language = QString::fromLatin1(GetParam());
    InstallTranslators(QLocale(language));
    CPanelUnderTest panel;
    // The language is in place: the menu bar no longer reads "&File".
    ASSERT_NE(panel.Frame()->menuBar()->actions().value(0)->text(), QStringLiteral("&File"));
    const QString folder = LanguageFolder(language);
    ASSERT_TRUE(QDir().mkpath(folder));
    panel.Frame()->show();
    QStringList faults = panel.SaveAndCheckEachWindow(folder);
    // The status bar's panes are laid out by the frame, not by a template.
    for (const QLabel* pane : panel.Frame()->statusBar()->findChildren<QLabel*>())
        if (pane->contentsRect().width() < pane->fontMetrics().horizontalAdvance(pane->text()))
            faults << QStringLiteral("status bar: \"%1\" is cut").arg(pane->text());
    EXPECT_TRUE(faults.isEmpty()) << "in " << GetParam() << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shipped, Languages, testing::Values("de_DE", "fr_FR"));

// Wraps every text in marks; a printf format becomes the numbered form a
// translator writes, so formats go the way of a real translation too.
class CPseudoTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }

    QString translate(const char*, const char* source, const char*, int) const override
    {
        if (source == nullptr || *source == '\0')
            return {};
        static const QRegularExpression conversion(QStringLiteral("%[-+ #0-9.]*(?:ll|l|h)?[diouxXs]"));
        QString text = QString::fromUtf8(source);
        int number = 0;
        QRegularExpressionMatch match;
        qsizetype from = 0;
        while ((match = conversion.match(text, from)).hasMatch()) {
            const QString numbered = QStringLiteral("%") + QString::number(++number);
            text.replace(match.capturedStart(), match.capturedLength(), numbered);
            from = match.capturedStart() + numbered.size();
        }
        return QStringLiteral("\u27E6") + text + QStringLiteral("\u27E7");
    }
};

// What is left of a text once every marked part and every text the driver
// gave are taken out; nothing with a letter may be left.
QString Unmarked(QString text, const QStringList& driverTexts)
{
    static const QRegularExpression innermost(QStringLiteral("\u27E6[^\u27E6\u27E7]*\u27E7"));
    while (text.contains(innermost))
        text.remove(innermost);
    for (const QString& driverText : driverTexts)
        text.remove(driverText);
    static const QRegularExpression hexNumber(QStringLiteral("0x[0-9A-F]+"));
    text.remove(hexNumber);
    return text;
}

// The texts the driver gave, as the pages show them: device names, serial
// numbers, channel names, clock sources; longest first, so that a name is
// never taken out of a longer one that holds it. The name dialogs show "In 1".
QStringList DriverTexts()
{
    QStringList texts{QStringLiteral("In 1")};
    for (const auto& device : g_Drv.m_DeviceProperties)
        texts << TextFromField(device->DeviceName) << TextFromField(device->SerialNumber);
    for (const auto* channels : {&g_Drv.m_InputChannels, &g_Drv.m_OutputChannels})
        for (const auto& channel : *channels)
            texts << TextFromField(channel->ChannelName) << TextFromField(channel->HardwareName);
    for (const auto& synch : g_Drv.m_SynchModeInfos)
        for (std::uint32_t i = 0; i < zav::ClampCount(synch->SourceCount, zav::kMaxClockSources); ++i)
            texts << TextFromField(synch->Sources[i].SourceName);
    std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return texts;
}

bool HasLetters(const QString& text)
{
    for (const QChar c : text)
        if (c.isLetter())
            return true;
    return false;
}

// Every text a person can read in `widget` and its children.
QStringList ReadableTexts(const QWidget* widget)
{
    QStringList texts{widget->windowTitle()};
    for (const QWidget* child : widget->findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(child))
            texts << label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(child))
            texts << button->text();
        else if (const auto* box = qobject_cast<const QGroupBox*>(child))
            texts << box->title();
        else if (const auto* edit = qobject_cast<const QLineEdit*>(child))
            texts << edit->text();
        if (const auto* combo = qobject_cast<const QComboBox*>(child))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        if (const auto* tree = qobject_cast<const QTreeWidget*>(child)) {
            for (int c = 0; c < tree->columnCount(); ++c) {
                texts << tree->headerItem()->text(c);
                for (int row = 0; row < tree->topLevelItemCount(); ++row)
                    texts << tree->topLevelItem(row)->text(c);
            }
        }
        for (const QAction* action : child->actions())
            texts << action->text() << action->statusTip();
    }
    return texts;
}

TEST(PseudoTranslation, NoReadableTextEscapesTranslation)
{
    CPseudoTranslator pseudo;
    QCoreApplication::installTranslator(&pseudo);
    std::vector<QString> boxes;
    SetMessageBoxHandler([&boxes](QWidget*, const QString& text, const QString& caption, unsigned) {
        boxes.push_back(text);
        boxes.push_back(caption);
        return IDOK;
    });
    {
        CPanelUnderTest panel;
        const QStringList driverTexts = DriverTexts();
        QStringList texts;
        CMainFrame* frame = panel.Frame();
        for (const STemplateWindow& window : panel.Windows()) {
            if (!window.navigationItem.isEmpty())
                panel.ShowPage(window.navigationItem);
            texts << ReadableTexts(window.widget->window());
        }
        for (const QAction* popup : frame->menuBar()->actions())
            texts << ReadableTexts(popup->menu());
        texts << frame->PaneText(0) << frame->PaneText(1);
        texts << ReadableTexts(frame->TrayIcon().Menu());

        // The message boxes: a buffer too small for the mode, and an index
        // the cache no longer holds.
        auto* sizes = frame->findChild<QComboBox*>(QStringLiteral("ctl_%1").arg(IDC_ASIO_BUFFER_SIZE));
        ASSERT_NE(sizes, nullptr);
        sizes->setCurrentIndex(sizes->findData(64u));
        ReportInvalidArgument(frame);
        ASSERT_EQ(boxes.size(), 4u);
        texts << QStringList(boxes.begin(), boxes.end());

        for (const QString& text : texts) {
            const QString left = Unmarked(text, driverTexts);
            EXPECT_FALSE(HasLetters(left)) << "\"" << text.toStdString() << "\" leaves \"" << left.toStdString() << "\"";
        }
        // The check sees what it should: the marks are there.
        EXPECT_TRUE(texts.contains(QStringLiteral("\u27E6Devices\u27E7")));
    }
    SetMessageBoxHandler(nullptr);
    QCoreApplication::removeTranslator(&pseudo);
}

} // namespace
} // namespace a11ytest
