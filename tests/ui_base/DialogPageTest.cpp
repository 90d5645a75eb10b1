/*
 * Exercises a page base class built from a resource template. CRecordingPage overrides the init,
 * show and timer hooks to record every call the base makes. The tests check four things: Create
 * builds the template hidden under its parent exactly once, and showing or hiding reaches
 * OnShowWindow only when visibility changes. Enter and Escape must not end a hosting dialog, and
 * timers tick with the page's own identifiers and are not duplicated by a repeated SetTimer.
 */
#include "res/resource.h"
#include "ui/DialogPage.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <vector>

namespace {

// A page that records what the base class tells it.
class CRecordingPage : public CDialogPage {
public:
    // The default template IDD_PG_CHANNELS provides the check box, line edit and channel list that
    // the tests look up.
    explicit CRecordingPage(unsigned templateId = IDD_PG_CHANNELS)
        : CDialogPage(templateId)
    {
    }

    void Refresh() override {}

    using CDialogPage::HasTimer;
    using CDialogPage::KillTimer;
    using CDialogPage::SetTimer;

    int initCount = 0;
    bool visibleAtInit = true;
    std::vector<bool> shows;
    std::vector<int> timers;

protected:
    bool OnInitDialog() override
    {
        ++initCount;
        // Records visibility at the moment of init, so a test can show the page is still hidden
        // when OnInitDialog runs.
        visibleAtInit = isVisible();
        return CDialogPage::OnInitDialog();
    }
    void OnShowWindow(bool show) override { shows.push_back(show); }
    void OnTimer(int timerId) override { timers.push_back(timerId); }
};

TEST(DialogPageTest, CreateBuildsTheTemplateHiddenUnderTheParentOnce)
{
    QWidget view;
    view.show();
    CRecordingPage page;
    // After Create the controls exist: a lookup with the wrong widget type and an unknown id 4711
    // both give null.
    ASSERT_TRUE(page.Create(&view));
    EXPECT_EQ(page.parentWidget(), &view);
    EXPECT_FALSE(page.isVisible());
    EXPECT_EQ(page.initCount, 1);
    EXPECT_FALSE(page.visibleAtInit);
    EXPECT_NE(page.DlgItem<QCheckBox>(IDC_INCLUDE_DEVICE_NAME), nullptr);
    EXPECT_EQ(page.DlgItem<QCheckBox>(IDC_HARDWARE_NAME), nullptr) << "wrong type must give null";
    EXPECT_EQ(page.GetDlgItem(4711), nullptr);

    // A second Create fails without running init again, and an unknown template 999 fails before
    // init.
    EXPECT_FALSE(page.Create(&view));
    EXPECT_EQ(page.initCount, 1);

    CRecordingPage unknown(999);
    EXPECT_FALSE(unknown.Create(&view));
    EXPECT_EQ(unknown.initCount, 0);
}

TEST(DialogPageTest, ShowingAndHidingReachOnShowWindow)
{
    QWidget view;
    view.show();
    CRecordingPage page;
    page.Create(&view);
    page.show();
    // The repeated show changes nothing, so it adds no record and the calls are true, false, true.
    page.show();
    page.hide();
    page.show();
    EXPECT_EQ(page.shows, (std::vector<bool>{true, false, true}));
}

// Hosted in a real dialog, the keys that would end that dialog must stop at
// the page, from whichever control has the focus.
TEST(DialogPageTest, EnterAndEscapeLeaveThePageOpenAndUnchanged)
{
    QDialog window;
    CRecordingPage page;
    page.Create(&window);
    window.show();
    page.show();
    auto* edit = page.DlgItem<QLineEdit>(IDC_HARDWARE_NAME);
    auto* check = page.DlgItem<QCheckBox>(IDC_INCLUDE_DEVICE_NAME);
    edit->setReadOnly(false);
    edit->setText(QStringLiteral("Analog In 1"));
    check->setChecked(true);

    // Each key is tried from each of the edit, check box, channel list and page itself. A result
    // of 0 means the dialog was neither accepted nor rejected.
    for (QWidget* target : {static_cast<QWidget*>(edit), static_cast<QWidget*>(check), page.GetDlgItem(IDC_CHANNEL_LIST),
                            static_cast<QWidget*>(&page)}) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            target->setFocus();
            QTest::keyClick(target, key);
            EXPECT_TRUE(window.isVisible()) << target->objectName().toStdString() << " key " << key;
            EXPECT_EQ(window.result(), 0);
            EXPECT_TRUE(page.isVisible());
        }
    }
    EXPECT_EQ(edit->text(), QStringLiteral("Analog In 1"));
    EXPECT_TRUE(check->isChecked());
}

TEST(DialogPageTest, SettingATimerTwiceKeepsOneTimer)
{
    CRecordingPage page;
    // SetTimer with id 27 twice, then one KillTimer, must leave nothing ticking: at a 5 ms
    // interval, 60 ms of waiting would catch a leftover timer.
    page.SetTimer(27, 5);
    page.SetTimer(27, 5);
    EXPECT_TRUE(page.HasTimer(27));
    page.KillTimer(27);
    EXPECT_FALSE(page.HasTimer(27));
    // A timer left over from the first SetTimer would still tick.
    QTest::qWait(60);
    EXPECT_TRUE(page.timers.empty());
}

TEST(DialogPageTest, TimerTicksCarryThePagesOwnIdentifier)
{
    CRecordingPage page;
    page.SetTimer(27, 1);
    page.SetTimer(5, 1);
    // Two 1 ms timers run until four ticks arrive, waiting up to 5000 ms. Every recorded tick must
    // carry 27 or 5.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.timers.size() >= 4; }, 5000));
    page.KillTimer(27);
    page.KillTimer(5);
    for (int id : page.timers)
        EXPECT_TRUE(id == 27 || id == 5) << id;
    // Killing 27 a second time is allowed, and afterwards neither timer remains.
    page.KillTimer(27);
    EXPECT_FALSE(page.HasTimer(5));
}

} // namespace
