// SPDX-License-Identifier: GPL-2.0-or-later
// The settings pages against a real substitute driver: a private runtime
// folder, the driver service with a scenario, the global cache opened on it,
// message boxes answered and recorded, modal dialogs answered by the test.
// For the Devices and Channels pages also the pages themselves, on a fake
// host that stands in for the view.
#pragma once

#include "tests/pages/FakePageHost.h"
#include "pages/DlgPgDevices.h"
#include "tests/common/SimProcess.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CDialogPage;
class CListCtrlEx;
class QComboBox;

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace pagestest {

struct SScenarioChannel {
    std::uint32_t id;
    std::string name;
    std::string hardwareName;
};

nlohmann::json Device(std::uint32_t id, const std::string& name, const std::string& serial,
                      const std::vector<SScenarioChannel>& inputs = {},
                      const std::vector<SScenarioChannel>& outputs = {});
nlohmann::json Scenario(const std::vector<nlohmann::json>& devices, std::uint32_t asioNameMode = 0);

// A name typed into a name dialog and what a 40-byte field keeps of it.
struct SNameCase {
    const char* what;
    QString typed;
    QString stored;
};
// Cuts at the 39-byte limit, one-byte to four-byte characters, and the empty name.
const std::vector<SNameCase>& NameCases();

// What the pages show for a row whose cache index has gone stale.
QString InvalidArgumentText();

// The little-endian word at `offset` in a request's input (0 past its end).
std::uint32_t Word(const std::vector<std::uint8_t>& in, std::size_t offset);
// The text of a 40-byte name field at `offset` in a request's input.
QString FieldText(const std::vector<std::uint8_t>& in, std::size_t offset);

// A control request the driver received, with its input decoded from hex.
struct SRequest {
    std::uint32_t code = 0;
    std::vector<std::uint8_t> in;
    std::uint32_t status = 0;
};

struct SMessageBox {
    QString text;
    QString caption;
    unsigned type;
};

class CPagesTest : public ::testing::Test {
protected:
    CPagesTest();
    ~CPagesTest() override;

    // Starts the driver service with this scenario (null: the demonstration
    // devices), opens g_Drv on it and clears the request log.
    void StartDriver(const nlohmann::json& scenario = nullptr);
    // StartDriver(), then the Devices page and both Channels pages on the
    // fake host; a modal dialog the test did not ask for fails it.
    void Start(const nlohmann::json& scenario);
    void StartDemonstration();
    // Ends what Start() began: the pages, g_Drv and the driver service.
    void Stop();

    simtest::CSimProcess& Sim() { return *m_sim; }
    // `merlox-usb-sim <args>`, which must succeed.
    void SimCommand(const std::vector<std::string>& args);

    // Builds the page's window inside the test's window, sized like the view's form.
    void Create(CDialogPage& page);
    // Shows the test's window with the page in it, as the view does.
    void Show(CDialogPage& page);

    CListCtrlEx* DeviceList() const;
    CListCtrlEx* ChannelList(CDlgPgChannels& page) const;
    CDlgPgChannels& InputPage() { return *m_pageHost->InputChannelsPage(); }
    CDlgPgChannels& OutputPage() { return *m_pageHost->OutputChannelsPage(); }
    static QStringList Column(const CListCtrlEx* list, int column);
    static std::vector<std::uintptr_t> ItemData(const CListCtrlEx* list);

    // The next modal dialog gets `text` typed into its control `editId`, then OK
    // (or Cancel when `accept` is false).
    void AnswerNextDialog(int editId, const QString& text, bool accept = true);
    // Shows the pages' window away from the screen's centre, then has the
    // next modal dialog shown, checked to be owned by that window (transient
    // for it, centred over it) and closed with OK, its text as it opened; the
    // text is kept in `shown`.
    void AcceptNextDialogAsShown(int editId, QString* shown);

    // Logged requests with this code, oldest first.
    std::vector<nlohmann::json> Requests(std::uint32_t code) const;
    // The same with their input decoded.
    std::vector<SRequest> DecodedRequests(std::uint32_t code) const;
    // Codes of every logged request, oldest first.
    std::vector<std::uint32_t> LoggedCodes() const;
    // The driver's device records as the `state` command prints them.
    nlohmann::json StateDevices() const;
    // The texts of the message boxes shown, in order.
    QStringList MessageTexts() const;

    // Little-endian words as the request log writes input bytes.
    static std::string HexWords(std::initializer_list<std::uint32_t> words);
    // Picks an item as the user does: the selection changes and the combo
    // reports the choice, even when the same item is picked again.
    static void Choose(QComboBox* combo, int index);
    static int IndexOfData(const QComboBox* combo, std::uint32_t value);
    // The data of every item, in list order.
    static std::vector<std::uint32_t> ItemData(const QComboBox* combo);
    // The folder under the build tree where screenshots are kept.
    static std::string ArtifactPath(const std::string& fileName);

    simtest::CTempRuntimeDir m_runtime;
    std::unique_ptr<simtest::CSimProcess> m_sim;
    QWidget m_window; // destroyed after the pages below
    std::unique_ptr<CFakePageHost> m_pageHost;
    std::unique_ptr<CDlgPgDevices> m_devices;
    std::vector<SMessageBox> m_boxes;
    int m_dialogsShown = 0;
};

} // namespace pagestest
