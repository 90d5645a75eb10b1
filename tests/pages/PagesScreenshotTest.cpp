// SPDX-License-Identifier: GPL-2.0-or-later
// Renders the pages with the demonstration devices into PNG files for a
// person to look at; the test itself checks only that they were written.
#include "tests/pages/PagesTest.h"

#include "ui/ListCtrlEx.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

namespace pagestest {
namespace {

class PageScreenshots : public CPagesTest {};

TEST_F(PageScreenshots, DemonstrationDevices)
{
    StartDemonstration();
    ASSERT_GT(DeviceList()->GetItemCount(), 0);
    DeviceList()->SelectItem(0);
    ChannelList(InputPage())->SelectItem(0);
    ChannelList(OutputPage())->SelectItem(0);

    const QString folder = QStringLiteral(MERLOX_ARTIFACTS_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::pair<QWidget*, const char*> shots[] = {
        {m_devices.get(), "devices-page.png"},
        {&InputPage(), "input-channels-page.png"},
        {&OutputPage(), "output-channels-page.png"},
    };
    m_window.show();
    for (const auto& [page, file] : shots) {
        page->show();
        page->raise();
        QApplication::processEvents();
        const QPixmap shot = page->grab();
        EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + QLatin1String(file))) << file;
        page->hide();
    }
}

} // namespace
} // namespace pagestest
