// SPDX-License-Identifier: GPL-2.0-or-later
// The panel in German, as LANG=de_DE.UTF-8 gives it: pages, menus, the
// notification-area menu, message boxes and Qt's own dialog buttons.
#include "tests/common/PanelWindow.h"

#include "res/Translations.h"
#include "res/resource.h"
#include "tests/common/SimProcess.h"
#include "ui/DialogPage.h"
#include "ui/MessageBox.h"
#include "ui/TreeCtrlEx.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace {

using apptest::CPanelWindow;

// Action texts in menu order, including the '&' that marks each shortcut letter, so the expected
// strings carry it too.
QStringList ActionTexts(const QWidget* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

// The constructor runs before the test body builds its window, so every text the window creates is
// already German.
class GermanTest : public testing::Test {
protected:
    GermanTest() { InstallTranslators(QLocale(QLocale::German, QLocale::Germany)); }
    // Removes the test's message box handler and puts the untranslated C locale back, so later
    // tests see neither the German texts nor a handler capturing a lambda that no longer exists.
    ~GermanTest() override
    {
        SetMessageBoxHandler(nullptr);
        InstallTranslators(QLocale::c());
    }

    // Linear search by dialog template; nullptr when no page has that template, which is why every
    // caller asserts before using the result.
    CDialogPage* Page(const CPanelWindow& window, unsigned templateId) const
    {
        for (CDialogPage* page : window.Pages())
            if (page->TemplateId() == templateId)
                return page;
        return nullptr;
    }

    // Declared before `m_sim`, so it is constructed first and destroyed last.
    simtest::CTempRuntimeDir m_runtime;
    simtest::CSimProcess m_sim;
};

TEST_F(GermanTest, PagesMenusAndTheTrayMenu)
{
    CPanelWindow window;
    CMainFrame* frame = window.Frame();

    const QList<QAction*> popups = frame->menuBar()->actions();
    ASSERT_EQ(popups.size(), 2);
    EXPECT_EQ(popups[0]->text(), QStringLiteral("&Datei"));
    EXPECT_EQ(ActionTexts(popups[0]->menu()), QStringList({"&Schließen", "&Beenden"}));
    EXPECT_EQ(popups[1]->text(), QStringLiteral("&Info"));
    EXPECT_EQ(ActionTexts(popups[1]->menu()), QStringList({"Ü&ber das Bedienfeld …", "&Diagnosedaten kopieren"}));
    EXPECT_EQ(popups[0]->menu()->actions()[0]->statusTip(), QStringLiteral("Blendet das Programm in die Taskleiste aus."));

    QStringList items;
    // Column 0 of each top-level tree item, top to bottom, so the expected list checks the order
    // as well as the words.
    for (int i = 0; i < window.View()->Tree()->topLevelItemCount(); ++i)
        items << window.View()->Tree()->topLevelItem(i)->text(0);
    EXPECT_EQ(items, QStringList({"Geräte", "Eingangskanäle", "Ausgangskanäle", "Synchronisation", "Einstellungen",
                                  "Streams"}));
    EXPECT_EQ(frame->PaneText(0), QStringLiteral("Geräte"));
    EXPECT_EQ(frame->PaneText(1), QStringLiteral("3 Gerät(e) angeschlossen."));

    auto* devices = Page(window, IDD_PG_DEVICES);
    ASSERT_NE(devices, nullptr);
    auto* list = devices->DlgItem<QTreeWidget>(IDC_DEVICE_LIST);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Gerätename"));
    EXPECT_EQ(devices->DlgItem<QPushButton>(IDC_DEVICES_APPLY)->text(), QStringLiteral("Übernehmen"));

    auto* settings = Page(window, IDD_PG_ASIO_SETTINGS);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->DlgItem<QGroupBox>(IDC_AUDIO_BUFFERS_GROUP)->title(), QStringLiteral("Audiopuffer"));
    auto* sizes = settings->DlgItem<QComboBox>(IDC_ASIO_BUFFER_SIZE);
    // The expected texts keep the combo boxes' leading blanks exactly, and the latency uses the
    // German decimal comma: 512 / 48000 s is 10.67 ms, shown as 10,7.
    EXPECT_EQ(sizes->currentText(), QStringLiteral("   512 Samples"));
    EXPECT_EQ(settings->DlgItem<QComboBox>(IDC_STREAMING_MODE)->currentText(), QStringLiteral("    Standard"));
    EXPECT_EQ(settings->DlgItem<QLabel>(IDC_ASIO_LATENCY)->text(), QStringLiteral("10,7 ms"));

    auto* sync = Page(window, IDD_PG_SYNC);
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->DlgItem<QComboBox>(IDC_SAMPLING_RATE)->currentText(), QStringLiteral("48,0 kHz"));

    EXPECT_EQ(ActionTexts(frame->TrayIcon().Menu()), QStringList({"Ö&ffnen", "&Beenden"}));
}

TEST_F(GermanTest, MessageBoxesAndQtsOwnButtons)
{
    CPanelWindow window;
    std::vector<std::pair<QString, QString>> boxes;
    // Records each box's text and caption in order instead of showing a dialog, and answers IDOK
    // so nothing waits for a click.
    SetMessageBoxHandler([&boxes](QWidget*, const QString& text, const QString& caption, unsigned) {
        boxes.emplace_back(text, caption);
        return IDOK;
    });
    auto* settings = Page(window, IDD_PG_ASIO_SETTINGS);
    ASSERT_NE(settings, nullptr);
    auto* sizes = settings->DlgItem<QComboBox>(IDC_ASIO_BUFFER_SIZE);
    // Choosing the 64-sample entry must raise exactly one box, the too-small-buffer warning,
    // before anything else is checked.
    sizes->setCurrentIndex(sizes->findData(64u));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second, QStringLiteral("ASIO-Puffer zu klein"));
    EXPECT_TRUE(boxes[0].first.startsWith(QStringLiteral("Bei einer Abtastrate von 48000 Hz "))) << boxes[0].first.toStdString();
    EXPECT_TRUE(boxes[0].first.contains(QStringLiteral("mit mehr als 211 Samples"))) << boxes[0].first.toStdString();

    // Goes through the same handler, so its text becomes the second recorded entry.
    ReportInvalidArgument(window.Frame());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].first, QStringLiteral("Ein ungültiges Argument ist aufgetreten."));

    // The buttons of Qt's own dialogs come from Qt's German translation.
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Only Yes and No carry a shortcut letter in Qt's German texts; Cancel is expected without
    // one.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("&Nein"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Abbrechen"));
}

} // namespace
