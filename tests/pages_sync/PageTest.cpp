// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/pages_sync/PageTest.h"

#include "driver/Drv.h"
#include "ui/DialogPage.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>

#include <cstdio>

CPageTest::CPageTest()
{
    // Every message box raised during a test is recorded in m_boxes and answered with OK, so a
    // page that asks a question takes its OK branch without a real dialog appearing.
    SetMessageBoxHandler([this](QWidget*, const QString& text, const QString& caption, unsigned type) {
        m_boxes.push_back({text, caption, type});
        return IDOK;
    });
}

CPageTest::~CPageTest()
{
    // The handler captures this fixture, so it is cleared before anything else is torn down; a box
    // raised afterwards no longer calls back into the object being destroyed.
    SetMessageBoxHandler({});
    // g_Drv is global and outlives the fixture; closing it here keeps the next test from
    // inheriting a handle onto this test's service.
    g_Drv.Close();
}

void CPageTest::StartDriver(const nlohmann::json& scenario)
{
    // g_Drv is closed first so that it holds no connection to the service that the reset on the
    // next line ends.
    g_Drv.Close();
    m_sim.reset(); // one service per runtime folder
    // A null scenario is passed as an empty string; any other scenario is serialized to compact
    // JSON.
    m_sim = std::make_unique<simtest::CSimProcess>(scenario.is_null() ? std::string() : scenario.dump());
    ASSERT_EQ(g_Drv.Open(zav::kInterfaceName), 0u);
    // Clearing after Open leaves the requests made by Open itself out of Requests and LoggedCodes.
    m_sim->ClearLog();
}

void CPageTest::SimCommand(const std::vector<std::string>& args)
{
    std::string err;
    // The service's error output is appended to the failure message; the ASSERT returns only from
    // this helper, so the calling test keeps running.
    ASSERT_EQ(m_sim->Run(args, nullptr, &err), 0) << err;
}

void CPageTest::Create(CDialogPage& page)
{
    ASSERT_TRUE(page.Create(&m_host));
    m_host.resize(page.size());
}

void CPageTest::Show(CDialogPage& page)
{
    m_host.show();
    page.ShowWindow(true);
    // Handling pending events lets the show, resize and paint events take effect before the test
    // inspects the page.
    QApplication::processEvents();
}

std::vector<nlohmann::json> CPageTest::Requests(std::uint32_t code) const
{
    std::vector<nlohmann::json> found;
    for (const nlohmann::json& entry : m_sim->Log()) {
        if (entry.at("code").get<std::uint32_t>() == code)
            found.push_back(entry);
    }
    return found;
}

std::vector<std::uint32_t> CPageTest::LoggedCodes() const
{
    std::vector<std::uint32_t> codes;
    for (const nlohmann::json& entry : m_sim->Log())
        codes.push_back(entry.at("code").get<std::uint32_t>());
    return codes;
}

std::string CPageTest::HexWords(std::initializer_list<std::uint32_t> words)
{
    std::string hex;
    for (std::uint32_t word : words) {
        for (int byte = 0; byte < 4; ++byte) {
            char digits[3];
            // Bytes are written lowest first, two hex digits each: 0x01020304 gives "04030201".
            // The three-character buffer holds the two digits and the terminating NUL.
            std::snprintf(digits, sizeof digits, "%02x", (word >> (8 * byte)) & 0xFFu);
            hex += digits;
        }
    }
    return hex;
}

void CPageTest::Choose(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    // setCurrentIndex alone signals nothing when the index does not change, and never emits
    // activated, which is the signal a user's pick raises; emitting it here reaches the page's
    // handler in both cases.
    emit combo->activated(index);
}

int CPageTest::IndexOfData(const QComboBox* combo, std::uint32_t value)
{
    // Qt's findData returns -1 when no item carries this value.
    return combo->findData(value);
}

std::vector<std::uint32_t> CPageTest::ItemData(const QComboBox* combo)
{
    std::vector<std::uint32_t> data;
    // An item without data converts to 0.
    for (int i = 0; i < combo->count(); ++i)
        data.push_back(combo->itemData(i).toUInt());
    return data;
}

std::string CPageTest::ArtifactPath(const std::string& fileName)
{
    // The folder is created if it does not exist yet, so callers can write the file straight away.
    QDir().mkpath(QStringLiteral(MERLOX_ARTIFACTS_DIR));
    return std::string(MERLOX_ARTIFACTS_DIR) + "/" + fileName;
}
