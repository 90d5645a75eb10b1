// SPDX-License-Identifier: GPL-2.0-or-later
#include "res/resource.h"
#include "ui/DialogPage.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

// A page that records what the base class tells it.
class CRecordingPage : public CDialogPage {
public:
    // Defaults to the channels page template, whose controls the tests below use.
    explicit CRecordingPage(unsigned templateId = IDD_PG_CHANNELS)
        : CDialogPage(templateId)
    {
    }

    // Does nothing; these tests only watch the calls the base class makes.
    void Refresh() override {}

    using CDialogPage::HasTimer;
    using CDialogPage::KillTimer;
    using CDialogPage::SetTimer;

    // OnInitDialog calls so far, and whether the page was visible during the last one.
    int initCount = 0;
    bool visibleAtInit = true;
    // Each OnShowWindow, OnScreenChanged and OnTimer argument in order of arrival.
    std::vector<bool> shows;
    std::vector<bool> screens;
    std::vector<int> timers;

protected:
    // Counts the call and records visibility at that moment, then hands over to the base class so
    // the page is set up as usual.
    bool OnInitDialog() override
    {
        ++initCount;
        visibleAtInit = isVisible();
        return CDialogPage::OnInitDialog();
    }
    void OnShowWindow(bool show) override { shows.push_back(show); }
    void OnScreenChanged(bool onScreen) override { screens.push_back(onScreen); }
    void OnTimer(int timerId) override { timers.push_back(timerId); }
};

TEST(DialogPageTest, CreateBuildsTheTemplateHiddenUnderTheParentOnce)
{
    QWidget view;
    view.show();
    CRecordingPage page;
    ASSERT_TRUE(page.Create(&view));
    EXPECT_EQ(page.parentWidget(), &view);
    EXPECT_FALSE(page.isVisible());
    EXPECT_EQ(page.initCount, 1);
    // The template is built before the page is ever visible.
    EXPECT_FALSE(page.visibleAtInit);
    EXPECT_NE(page.DlgItem<QCheckBox>(IDC_INCLUDE_DEVICE_NAME), nullptr);
    // DlgItem gives null when the control exists but is not of the asked type, as for the hardware
    // name edit asked for as a check box.
    EXPECT_EQ(page.DlgItem<QCheckBox>(IDC_HARDWARE_NAME), nullptr) << "wrong type must give null";
    EXPECT_EQ(page.GetDlgItem(4711), nullptr);

    // A second Create on the same page fails without setting the page up again.
    EXPECT_FALSE(page.Create(&view));
    EXPECT_EQ(page.initCount, 1);

    CRecordingPage unknown(999);
    // An unknown template fails Create before OnInitDialog is reached.
    EXPECT_FALSE(unknown.Create(&view));
    EXPECT_EQ(unknown.initCount, 0);
}

TEST(DialogPageTest, OnlyTheViewsShowAndHideReachOnShowWindow)
{
    QWidget view;
    view.show();
    CRecordingPage page;
    page.Create(&view);
    page.ShowWindow(true);
    page.ShowWindow(true);
    page.ShowWindow(false);
    page.ShowWindow(true);
    // Repeated ShowWindow(true) is reported once: four calls give only true, false, true.
    EXPECT_EQ(page.shows, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(page.isVisible());
    EXPECT_TRUE(page.screens.empty()) << "the view's own show is no change of the window around the page";
}

// Hiding, minimising and restoring the window around the pages shows and
// hides them in Qt's sense; the pages must not take it for the view's doing.
TEST(DialogPageTest, TheWindowsHideMinimiseAndRestoreAreNoShowOrHideOfThePage)
{
    QWidget window;
    CRecordingPage shown;
    CRecordingPage hidden;
    shown.Create(&window);
    hidden.Create(&window);
    window.show();
    shown.ShowWindow(true);
    ASSERT_TRUE(shown.IsOnScreen());

    // Each step is a window action called through a member pointer and whether the shown page must
    // then be on screen.
    struct Step {
        const char* what;
        void (QWidget::*act)();
        bool onScreen;
    };
    const Step steps[] = {
        {"hide", &QWidget::hide, false},        {"show", &QWidget::show, true},
        {"minimise", &QWidget::showMinimized, false}, {"restore", &QWidget::showNormal, true},
        {"minimise again", &QWidget::showMinimized, false}, {"hide while minimised", &QWidget::hide, false},
        {"show normal", &QWidget::showNormal, true},
    };
    std::vector<bool> expected;
    for (const Step& step : steps) {
        (window.*step.act)();
        // Lets the show, hide and state change events of the step reach the page before it is
        // checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.IsOnScreen(), step.onScreen) << step.what;
        // IsShown keeps the view's last ShowWindow, whatever happens to the window.
        EXPECT_TRUE(shown.IsShown()) << step.what;
        // Only changes are expected: the steps give false, true, false, true, false, false, true,
        // and the repeated false is dropped, leaving false, true, false, true, false, true.
        if (expected.empty() || expected.back() != step.onScreen)
            expected.push_back(step.onScreen);
    }
    EXPECT_EQ(shown.shows, (std::vector<bool>{true}));
    EXPECT_EQ(shown.screens, expected);
    EXPECT_TRUE(hidden.shows.empty());
    EXPECT_TRUE(hidden.screens.empty());
    // A page the view never showed gets no callback and is never on screen.
    EXPECT_FALSE(hidden.IsOnScreen());
}

// A page the view shows while the window is away comes on screen with the window.
TEST(DialogPageTest, PageShownInAHiddenOrMinimisedWindowComesOnScreenWithIt)
{
    for (void (QWidget::*away)() : {&QWidget::hide, &QWidget::showMinimized}) {
        QWidget window;
        CRecordingPage page;
        page.Create(&window);
        (window.*away)();
        QCoreApplication::processEvents();
        page.ShowWindow(true);
        EXPECT_EQ(page.shows, (std::vector<bool>{true}));
        // While the window is away the page counts as shown but not as on screen.
        EXPECT_FALSE(page.IsOnScreen());
        window.showNormal();
        QCoreApplication::processEvents();
        EXPECT_TRUE(page.IsOnScreen());
        // The window's return brings exactly one OnScreenChanged(true).
        EXPECT_EQ(page.screens, (std::vector<bool>{true}));
    }
}

// On a page in the main window (no dialog around it), Enter on a focused push
// button clicks it, as in any dialog; Enter and Escape elsewhere do nothing.
TEST(DialogPageTest, EnterClicksTheFocusedPushButtonAndNothingElse)
{
    QWidget window;
    CRecordingPage page;
    page.Create(&window);
    window.show();
    // Waits until the window is active so key presses reach the focused widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    page.ShowWindow(true);
    auto* button = page.DlgItem<QPushButton>(IDC_EDIT_CHANNEL_NAME);
    ASSERT_NE(button, nullptr);
    // Enabled here, since a disabled button emits no click.
    button->setEnabled(true);
    QSignalSpy clicks(button, &QPushButton::clicked);

    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        button->setFocus();
        QTest::keyClick(button, key);
    }
    // Return and Enter each clicked the focused button once.
    EXPECT_EQ(clicks.size(), 2);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Escape);
    // Escape on the button clicks nothing.
    EXPECT_EQ(clicks.size(), 2);

    // The check box, the channel list and the page itself get all three keys, and none of them may
    // click the button or hide the page.
    for (QWidget* target : {page.GetDlgItem(IDC_INCLUDE_DEVICE_NAME), page.GetDlgItem(IDC_CHANNEL_LIST),
                            static_cast<QWidget*>(&page)}) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            target->setFocus();
            QTest::keyClick(target, key);
        }
    }
    EXPECT_EQ(clicks.size(), 2);
    EXPECT_TRUE(page.isVisible());
    EXPECT_EQ(page.shows, (std::vector<bool>{true}));
}

// Hosted in a real dialog, the keys that would end that dialog must stop at
// the page, from whichever control has the focus.
TEST(DialogPageTest, EnterAndEscapeLeaveThePageOpenAndUnchanged)
{
    QDialog window;
    CRecordingPage page;
    page.Create(&window);
    window.show();
    page.ShowWindow(true);
    auto* edit = page.DlgItem<QLineEdit>(IDC_HARDWARE_NAME);
    auto* check = page.DlgItem<QCheckBox>(IDC_INCLUDE_DEVICE_NAME);
    // Made writable with text set, so any effect of Return or Escape on the edit would show.
    edit->setReadOnly(false);
    edit->setText(QStringLiteral("Analog In 1"));
    check->setChecked(true);

    for (QWidget* target : {static_cast<QWidget*>(edit), static_cast<QWidget*>(check), page.GetDlgItem(IDC_CHANNEL_LIST),
                            static_cast<QWidget*>(&page)}) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            target->setFocus();
            QTest::keyClick(target, key);
            EXPECT_TRUE(window.isVisible()) << target->objectName().toStdString() << " key " << key;
            // The dialog stays visible and its result keeps its first value 0, so neither accept
            // nor reject ran.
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
    page.SetTimer(27, 5);
    // The second SetTimer with the same id must replace the first rather than add a timer.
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
    // Waits up to 5000 ms for four ticks from the two 1 ms timers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.timers.size() >= 4; }, 5000));
    page.KillTimer(27);
    page.KillTimer(5);
    // Every tick carries the id the page gave to SetTimer, 27 or 5.
    for (int id : page.timers)
        EXPECT_TRUE(id == 27 || id == 5) << id;
    // Killing an id a second time is allowed, and afterwards timer 5 is still gone.
    page.KillTimer(27);
    EXPECT_FALSE(page.HasTimer(5));
}

} // namespace
