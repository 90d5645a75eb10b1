// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

namespace {

// TearDown resets both handlers to empty functions. Otherwise a handler capturing a finished
// test's locals would go on answering boxes in the next test.
class MessageBoxTest : public testing::Test {
protected:
    void TearDown() override
    {
        SetMessageBoxHandler({});
        SetModalHandler({});
    }
};

// Holds the arguments of the handler's last call and how many calls it has had.
struct Shown {
    QString text;
    QString caption;
    unsigned type = 0;
    int calls = 0;
};

TEST_F(MessageBoxTest, HandlerReadsAndAnswersInsteadOfTheBox)
{
    Shown shown;
    // The handler stands in for the box: its IDNO becomes ShowMessageBox's result, and each call
    // bumps the count.
    SetMessageBoxHandler([&](QWidget*, const QString& text, const QString& caption, unsigned type) {
        shown = {text, caption, type, shown.calls + 1};
        return IDNO;
    });
    EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("Select Sample Rate failed."), QStringLiteral("Error"), MB_YESNO),
              IDNO);
    EXPECT_EQ(shown.calls, 1);
    EXPECT_EQ(shown.text, QStringLiteral("Select Sample Rate failed."));
    EXPECT_EQ(shown.caption, QStringLiteral("Error"));
    EXPECT_EQ(shown.type, MB_YESNO);

    // ReportInvalidArgument goes through the same handler, with a fixed text, caption and MB_OK |
    // MB_ICONERROR.
    ReportInvalidArgument(nullptr);
    EXPECT_EQ(shown.calls, 2);
    EXPECT_EQ(shown.text, QStringLiteral("An invalid argument was encountered."));
    EXPECT_EQ(shown.caption, QStringLiteral("Merlox USB Control Panel"));
    EXPECT_EQ(shown.type, MB_OK | MB_ICONERROR);
}

// With the handler removed, the real box appears; read it and press a button.
TEST_F(MessageBoxTest, EmptyHandlerRestoresTheRealBox)
{
    // Setting a handler and then an empty one shows the empty one undoes it; otherwise IDCANCEL
    // would come back without a box.
    SetMessageBoxHandler([](QWidget*, const QString&, const QString&, unsigned) { return IDCANCEL; });
    SetMessageBoxHandler({});

    struct Case {
        unsigned type;
        QMessageBox::StandardButton press;
        QMessageBox::Icon icon;
        int expected;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONERROR, QMessageBox::Ok, QMessageBox::Critical, IDOK},
        {MB_OK | MB_ICONINFORMATION, QMessageBox::Ok, QMessageBox::Information, IDOK},
        {MB_OKCANCEL, QMessageBox::Cancel, QMessageBox::NoIcon, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes, QMessageBox::Question, IDYES},
        {MB_YESNO | MB_ICONWARNING, QMessageBox::No, QMessageBox::Warning, IDNO},
    };
    for (const Case& c : cases) {
        QString seenText;
        QString seenCaption;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        // The zero timer fires once ShowMessageBox's modal loop runs events. It reads the active
        // box, then clicks the case's button, which ends that loop. For example, MB_YESNO |
        // MB_ICONWARNING must show the Warning icon, and pressing No returns IDNO.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seenText = box->text();
            seenCaption = box->windowTitle();
            seenIcon = box->icon();
            box->button(c.press)->click();
        });
        // The text holds markup and an ampersand, and the box must show it unchanged.
        EXPECT_EQ(ShowMessageBox(nullptr, QStringLiteral("<b>Dev</b> & text"), QStringLiteral("Caption"), c.type),
                  c.expected);
        EXPECT_EQ(seenText, QStringLiteral("<b>Dev</b> & text"));
        EXPECT_EQ(seenCaption, QStringLiteral("Caption"));
        EXPECT_EQ(seenIcon, c.icon);
    }
}

TEST_F(MessageBoxTest, RunModalUsesTheHandlerOrTheDialogsOwnLoop)
{
    QDialog dialog;
    int handled = 0;
    // The handler receives the very dialog passed to RunModal and returns IDOK without running the
    // dialog's loop.
    SetModalHandler([&](QDialog& d) {
        ++handled;
        EXPECT_EQ(&d, &dialog);
        d.accept();
        return IDOK;
    });
    EXPECT_EQ(RunModal(dialog), IDOK);
    EXPECT_EQ(handled, 1);

    SetModalHandler({});
    // With no handler, RunModal runs the dialog's own loop; the zero timer ends it once it runs.
    // Reject maps to IDCANCEL and accept to IDOK, and the handler count stays 1.
    QTimer::singleShot(0, &dialog, &QDialog::reject);
    EXPECT_EQ(RunModal(dialog), IDCANCEL);
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    EXPECT_EQ(RunModal(dialog), IDOK);
    EXPECT_EQ(handled, 1);
}

} // namespace
