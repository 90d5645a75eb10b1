// SPDX-License-Identifier: GPL-2.0-or-later
// Every page and dialog at the screen scale this process runs with
// (QT_SCALE_FACTOR; CTest runs this at 1, 1.5 and 2): a screenshot for people
// to look at under <build>/artifacts/scale/<factor>/, and a check that no
// text is cut off and no controls overlap.
#include "LayoutCheck.h"
#include "PanelUnderTest.h"
#include "QtPrinting.h"

#include "window/MainFrame.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace a11ytest {
namespace {

QString ScaleName()
{
    const QString factor = qEnvironmentVariable("QT_SCALE_FACTOR");
    return factor.isEmpty() ? QStringLiteral("1") : factor;
}

// The check itself on a window with one fault of each kind, and a group box
// that rightly holds a control.
TEST(LayoutCheck, FindsCutTextsAndOverlapsButAcceptsGroupBoxes)
{
    QWidget window;
    window.resize(400, 200);
    auto* cut = new QLabel(QStringLiteral("A label far too long for its place"), &window);
    cut->setObjectName(QStringLiteral("cut"));
    cut->setGeometry(0, 0, 40, 20);
    auto* wrapped = new QLabel(QStringLiteral("A wrapped label two lines tall"), &window);
    wrapped->setObjectName(QStringLiteral("wrapped"));
    wrapped->setWordWrap(true);
    wrapped->setGeometry(0, 30, 120, 200);
    auto* first = new QPushButton(QStringLiteral("One"), &window);
    first->setObjectName(QStringLiteral("first"));
    first->setGeometry(200, 0, 80, 30);
    auto* second = new QPushButton(QStringLiteral("Two"), &window);
    second->setObjectName(QStringLiteral("second"));
    second->setGeometry(260, 10, 80, 30);
    auto* box = new QGroupBox(QStringLiteral("Box"), &window);
    box->setObjectName(QStringLiteral("box"));
    box->setGeometry(140, 60, 200, 120);
    auto* inside = new QCheckBox(QStringLiteral("Inside"), &window);
    inside->setObjectName(QStringLiteral("inside"));
    inside->setGeometry(160, 90, 150, 30);
    window.show();

    const QStringList problems = LayoutProblems(&window);
    ASSERT_EQ(problems.size(), 2) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("cut: "))) << problems[0].toStdString();
    EXPECT_EQ(problems[1], QStringLiteral("first and second overlap"));
}

TEST(Scale, EveryPageAndDialogShowsAllItsTextAndIsSaved)
{
    CPanelUnderTest panel;
    const QString folder = QStringLiteral(MERLOX_ARTIFACTS_DIR "/scale/") + ScaleName();
    ASSERT_TRUE(QDir().mkpath(folder));
    panel.Frame()->show();
    const QStringList faults = panel.SaveAndCheckEachWindow(folder);
    EXPECT_TRUE(faults.isEmpty()) << "at scale " << ScaleName().toStdString() << ":\n"
                                  << faults.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace a11ytest
