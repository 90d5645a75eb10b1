// SPDX-License-Identifier: GPL-2.0-or-later
// A change the driver refuses, read as assistive technology reads it: the
// control's value through the accessibility tree is the driver's, and the
// status bar's message pane says what was refused, in each language, in full.
#include "PanelUnderTest.h"

#include "pages/DlgPgASIOSettings.h"
#include "pages/DriverRefusal.h"
#include "res/Strings.h"
#include "res/Translations.h"
#include "res/resource.h"
#include "window/MainFrame.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>

#include <gtest/gtest.h>

namespace a11ytest {
namespace {

// Returns an empty string when the widget has no accessible interface.
QString AccessibleText(QWidget* widget, QAccessible::Text kind)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(kind) : QString();
}

class Refusal : public testing::TestWithParam<const char*> {
protected:
    // Puts back the untranslated C locale after each language, so the next test does not start
    // with its translators.
    ~Refusal() override { InstallTranslators(QLocale::c()); }
};

TEST_P(Refusal, RefusedBufferDepthReadsAsTheDriversWithTheReasonInTheStatusBar)
{
    const QString language = QString::fromLatin1(GetParam());
    // Installed before the panel is built, so every widget takes its texts in this language.
    InstallTranslators(QLocale(language));
    CPanelUnderTest panel;
    CMainFrame* frame = panel.Frame();
    frame->show();
    ASSERT_TRUE(panel.ShowPage(QStringLiteral("Settings")));
    auto* sizes = frame->findChild<QComboBox*>(QStringLiteral("ctl_%1").arg(IDC_ASIO_BUFFER_SIZE));
    ASSERT_NE(sizes, nullptr);
    // The value before the refused write is the one the driver reports, and it must not be empty.
    const QString drivers = AccessibleText(sizes, QAccessible::Value);
    ASSERT_FALSE(drivers.isEmpty());

    // The simulator fails every later set-buffer-size request with status 5; a result of 0 means
    // the command was taken.
    ASSERT_EQ(panel.Sim().Run({"fail", std::to_string(IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE), "5"}), 0);
    sizes->setCurrentIndex(sizes->findData(16384u));

    // The combo box must read as it did before the write, not as the size that was picked.
    EXPECT_EQ(AccessibleText(sizes, QAccessible::Value), drivers);
    // The expected sentence is built from the same string and reason text that the panel uses.
    const QString said = FormatResString(IDS_REFUSED_ASIO_BUFFER_SIZE, {RefusalReason(5)});
    EXPECT_EQ(frame->PaneText(0), said);
    QLabel* pane = nullptr;
    // If several labels carry the sentence, the last one found is the one checked.
    for (QLabel* label : frame->statusBar()->findChildren<QLabel*>())
        if (label->text() == said)
            pane = label;
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(AccessibleText(pane, QAccessible::Name), said);
    // The contents width must hold the whole sentence as the label's own font draws it.
    EXPECT_GE(pane->contentsRect().width(), pane->fontMetrics().horizontalAdvance(said)) << "cut: " << said.toStdString();

    const QString folder = LanguageFolder(language);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(frame->grab().save(folder + QStringLiteral("/settings-refused.png")));
}

// Every sentence the pane may show for a write, with each reason the panel
// has its own words for, fits the pane in full: nothing is cut off.
TEST_P(Refusal, EverySentenceFitsTheMessagePane)
{
    InstallTranslators(QLocale(QString::fromLatin1(GetParam())));
    CPanelUnderTest panel;
    CMainFrame* frame = panel.Frame();
    frame->show();
    // The first label of the status bar is taken as the message pane.
    const QLabel* pane = frame->statusBar()->findChildren<QLabel*>().value(0);
    ASSERT_NE(pane, nullptr);
    const unsigned changes[] = {IDS_REFUSED_DEVICE_NAME,    IDS_REFUSED_DEVICE_RANKING, IDS_REFUSED_CHANNEL_NAME,
                                IDS_REFUSED_ASIO_NAME_MODE, IDS_REFUSED_SELECTION_MODE, IDS_REFUSED_CLOCK_MASTER,
                                IDS_REFUSED_STREAMING_MODE, IDS_REFUSED_ASIO_BUFFER_SIZE};
    // Eight changes times twelve statuses give 96 sentences per language.
    const std::uint32_t statuses[] = {2,    5,    21,   31, 50, 87, 121, 1167, ZAV_USB_STATUS_NOT_OPEN,
                                      ZAV_USB_STATUS_VERSION_MISMATCH, ZAV_USB_STATUS_STREAMING_ACTIVE, 0xE00000FF};
    for (const unsigned change : changes) {
        for (const std::uint32_t status : statuses) {
            const QString said = FormatResString(change, {RefusalReason(status)});
            EXPECT_LE(pane->fontMetrics().horizontalAdvance(said), pane->contentsRect().width()) << said.toStdString();
        }
    }
}

// Each parameterised test runs once for each of the three languages.
INSTANTIATE_TEST_SUITE_P(Languages, Refusal, testing::Values("en_GB", "de_DE", "fr_FR"));

} // namespace
} // namespace a11ytest
