// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/pages/PagesTest.h"

#include "driver/Drv.h"
#include "res/resource.h"
#include "ui/DialogPage.h"
#include "ui/ListCtrlEx.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <cstring>

namespace pagestest {

// Builds one scenario device for the simulator; an empty channel vector becomes an empty JSON
// array rather than a missing key.
nlohmann::json Device(std::uint32_t id, const std::string& name, const std::string& serial,
                      const std::vector<SScenarioChannel>& inputs, const std::vector<SScenarioChannel>& outputs)
{
    const auto channels = [](const std::vector<SScenarioChannel>& entries) {
        nlohmann::json list = nlohmann::json::array();
        for (const SScenarioChannel& entry : entries)
            list.push_back({{"id", entry.id}, {"name", entry.name}, {"hardwareName", entry.hardwareName}});
        return list;
    };
    return {{"id", id}, {"name", name}, {"serial", serial}, {"inputs", channels(inputs)},
            {"outputs", channels(outputs)}};
}

nlohmann::json Scenario(const std::vector<nlohmann::json>& devices, std::uint32_t asioNameMode)
{
    return {{"asioNameMode", asioNameMode}, {"devices", devices}};
}

// The name field holds 40 bytes with the last one NUL, so at most 39 bytes of UTF-8 are stored and
// a character that would cross byte 39 is dropped whole. For example, "ab" plus nineteen two-byte
// characters is 40 bytes, so the last one goes and 38 bytes remain; 1 + 13×3 = 40 keeps 12
// three-byte characters, and 10×4 = 40 keeps 9 four-byte ones.
const std::vector<SNameCase>& NameCases()
{
    const QString e = QString::fromUtf8("\xc3\xa9");          // 2 bytes
    const QString sun = QString::fromUtf8("\xe6\x97\xa5");   // 3 bytes
    const QString face = QString::fromUtf8("\xf0\x9f\x98\x80"); // 4 bytes, a surrogate pair
    // Built once on the first call and shared by every caller.
    static const std::vector<SNameCase> cases = {
        {"45 one-byte characters keep their first 39", QString(45, QLatin1Char('n')), QString(39, QLatin1Char('n'))},
        {"39 one-byte characters stay whole", QString(39, QLatin1Char('m')), QString(39, QLatin1Char('m'))},
        {"two-byte characters ending on byte 39", QStringLiteral("a") + e.repeated(19), QStringLiteral("a") + e.repeated(19)},
        {"a two-byte character across byte 39", QStringLiteral("ab") + e.repeated(19), QStringLiteral("ab") + e.repeated(18)},
        {"a three-byte character across byte 39", QStringLiteral("x") + sun.repeated(13), QStringLiteral("x") + sun.repeated(12)},
        {"a four-byte character across byte 39", face.repeated(10), face.repeated(9)},
        {"an empty name", QString(), QString()},
    };
    return cases;
}

QString InvalidArgumentText()
{
    return QStringLiteral("An invalid argument was encountered.");
}

// Reads four bytes in host byte order; input too short for them yields 0 instead of reading past
// its end.
std::uint32_t Word(const std::vector<std::uint8_t>& in, std::size_t offset)
{
    std::uint32_t value = 0;
    if (in.size() >= offset + sizeof value)
        std::memcpy(&value, in.data() + offset, sizeof value);
    return value;
}

// Decodes the 40-byte name field up to its first NUL, or all 40 bytes if there is none; a record
// too short for the field returns a marker text, so comparisons fail visibly.
QString FieldText(const std::vector<std::uint8_t>& in, std::size_t offset)
{
    constexpr std::size_t kFieldSize = 40;
    if (in.size() < offset + kFieldSize)
        return QStringLiteral("<short record>");
    return QString::fromUtf8(reinterpret_cast<const char*>(in.data() + offset),
                             static_cast<qsizetype>(qstrnlen(reinterpret_cast<const char*>(in.data() + offset), kFieldSize)));
}

CPagesTest::CPagesTest()
{
    // Every message box is recorded in m_boxes and answered with IDOK.
    SetMessageBoxHandler([this](QWidget*, const QString& text, const QString& caption, unsigned type) {
        m_boxes.push_back({text, caption, type});
        return IDOK;
    });
}

CPagesTest::~CPagesTest()
{
    // Tears down the pages, driver and simulator first, then removes both handlers so neither can
    // reach this destroyed fixture.
    Stop();
    SetMessageBoxHandler({});
    SetModalHandler({});
}

void CPagesTest::StartDriver(const nlohmann::json& scenario)
{
    // The driver is closed before its simulator is replaced; a null scenario becomes an empty
    // string, which is what StartDemonstration passes.
    g_Drv.Close();
    m_sim.reset(); // one service per runtime folder
    m_sim = std::make_unique<simtest::CSimProcess>(scenario.is_null() ? std::string() : scenario.dump());
    ASSERT_EQ(g_Drv.Open(zav::kInterfaceName), 0u);
    // Drops the requests made while opening the driver.
    m_sim->ClearLog();
}

void CPagesTest::StartDemonstration()
{
    Start(nlohmann::json());
}

void CPagesTest::Start(const nlohmann::json& scenario)
{
    StartDriver(scenario);
    // A failed assertion in StartDriver returns only from StartDriver, so Start checks for it and
    // stops before building pages on an unopened driver.
    if (HasFatalFailure())
        return;
    // Until a test installs its own answer, any dialog counts as a failure and is cancelled.
    SetModalHandler([](QDialog&) {
        ADD_FAILURE() << "a dialog was shown that the test did not expect";
        return IDCANCEL;
    });
    // Pages are created only after the driver is open, since they read from it; the log is cleared
    // again so tests see only the requests made after setup.
    m_pageHost = std::make_unique<CFakePageHost>();
    m_pageHost->CreatePages(&m_window);
    m_devices = std::make_unique<CDlgPgDevices>();
    m_devices->Create(&m_window);
    m_sim->ClearLog();
}

void CPagesTest::Stop()
{
    // Teardown runs in reverse of Start: pages, host, then the driver, then the simulator behind
    // it.
    m_devices.reset();
    m_pageHost.reset();
    g_Drv.Close();
    m_sim.reset();
}

// Runs a simulator command and fails the test with its error output on a nonzero result.
void CPagesTest::SimCommand(const std::vector<std::string>& args)
{
    std::string err;
    ASSERT_EQ(m_sim->Run(args, nullptr, &err), 0) << err;
}

void CPagesTest::Create(CDialogPage& page)
{
    ASSERT_TRUE(page.Create(&m_window));
    m_window.resize(page.size());
}

void CPagesTest::Show(CDialogPage& page)
{
    m_window.show();
    page.ShowWindow(true);
    QApplication::processEvents();
}

CListCtrlEx* CPagesTest::DeviceList() const
{
    return dynamic_cast<CListCtrlEx*>(m_devices->GetDlgItem(IDC_DEVICE_LIST));
}

CListCtrlEx* CPagesTest::ChannelList(CDlgPgChannels& page) const
{
    return dynamic_cast<CListCtrlEx*>(page.GetDlgItem(IDC_CHANNEL_LIST));
}

QStringList CPagesTest::Column(const CListCtrlEx* list, int column)
{
    QStringList texts;
    for (int row = 0; row < list->GetItemCount(); ++row)
        texts.append(list->GetItemText(row, column));
    return texts;
}

std::vector<std::uintptr_t> CPagesTest::ItemData(const CListCtrlEx* list)
{
    std::vector<std::uintptr_t> data;
    for (int row = 0; row < list->GetItemCount(); ++row)
        data.push_back(list->GetItemData(row));
    return data;
}

void CPagesTest::AnswerNextDialog(int editId, const QString& text, bool accept)
{
    // Finds the edit box by its object name ctl_<id>, types the text, then accepts or rejects; the
    // return code follows the dialog's resulting state, and each call counts one shown dialog.
    SetModalHandler([this, editId, text, accept](QDialog& dialog) {
        ++m_dialogsShown;
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("ctl_%1").arg(editId));
        if (!edit) {
            ADD_FAILURE() << "no edit box " << editId << " in the dialog";
            dialog.reject();
            return IDCANCEL;
        }
        edit->setText(text);
        if (accept)
            dialog.accept();
        else
            dialog.reject();
        return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
}

void CPagesTest::AcceptNextDialogAsShown(int editId, QString* shown)
{
    // The window is placed and exposed first so the handler can check that the dialog is parented
    // to it, has its window as transient parent and is centred on it within 2 pixels.
    m_window.move(20, 30);
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    SetModalHandler([this, editId, shown](QDialog& dialog) {
        ++m_dialogsShown;
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("ctl_%1").arg(editId));
        if (!edit) {
            ADD_FAILURE() << "no edit box " << editId << " in the dialog";
            return IDCANCEL;
        }
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.parentWidget(), &m_window);
        const QWindow* window = dialog.windowHandle();
        EXPECT_EQ(window != nullptr ? window->transientParent() : nullptr, m_window.windowHandle());
        const QPoint offCentre = dialog.frameGeometry().center() - m_window.frameGeometry().center();
        EXPECT_LE(offCentre.manhattanLength(), 2) << "dialog at " << dialog.x() << "," << dialog.y();
        *shown = edit->text();
        dialog.accept();
        return IDOK;
    });
}

std::vector<nlohmann::json> CPagesTest::Requests(std::uint32_t code) const
{
    std::vector<nlohmann::json> found;
    // Keeps the logged entries whose code matches, in log order.
    for (const nlohmann::json& entry : m_sim->Log()) {
        if (entry.at("code").get<std::uint32_t>() == code)
            found.push_back(entry);
    }
    return found;
}

std::vector<SRequest> CPagesTest::DecodedRequests(std::uint32_t code) const
{
    std::vector<SRequest> requests;
    for (const nlohmann::json& entry : Requests(code)) {
        SRequest request;
        request.code = code;
        request.status = entry.at("status").get<std::uint32_t>();
        const std::string hex = entry.at("in").get<std::string>();
        // The input is a hex string with two digits per byte; an odd trailing digit is ignored.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            request.in.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        requests.push_back(std::move(request));
    }
    return requests;
}

std::vector<std::uint32_t> CPagesTest::LoggedCodes() const
{
    std::vector<std::uint32_t> codes;
    for (const nlohmann::json& entry : m_sim->Log())
        codes.push_back(entry.at("code").get<std::uint32_t>());
    return codes;
}

nlohmann::json CPagesTest::StateDevices() const
{
    // The simulator's current devices as JSON, read at call time.
    return m_sim->State().at("devices");
}

QStringList CPagesTest::MessageTexts() const
{
    QStringList texts;
    for (const SMessageBox& box : m_boxes)
        texts.append(box.text);
    return texts;
}

// Encodes each word as four bytes, lowest first, with two lowercase hex digits per byte, the
// layout DecodedRequests reads; 0x12345678 becomes 78563412.
std::string CPagesTest::HexWords(std::initializer_list<std::uint32_t> words)
{
    std::string hex;
    for (std::uint32_t word : words) {
        for (int byte = 0; byte < 4; ++byte) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", (word >> (8 * byte)) & 0xFFu);
            hex += digits;
        }
    }
    return hex;
}

void CPagesTest::Choose(QComboBox* combo, int index)
{
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is emitted by hand to reach whatever is connected to it.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

int CPagesTest::IndexOfData(const QComboBox* combo, std::uint32_t value)
{
    return combo->findData(value);
}

std::vector<std::uint32_t> CPagesTest::ItemData(const QComboBox* combo)
{
    std::vector<std::uint32_t> data;
    // A value that does not convert to an unsigned int comes out as 0.
    for (int i = 0; i < combo->count(); ++i)
        data.push_back(combo->itemData(i).toUInt());
    return data;
}

std::string CPagesTest::ArtifactPath(const std::string& fileName)
{
    // Creates the artifact folder before returning a path into it.
    QDir().mkpath(QStringLiteral(MERLOX_ARTIFACTS_DIR));
    return std::string(MERLOX_ARTIFACTS_DIR) + "/" + fileName;
}

} // namespace pagestest
