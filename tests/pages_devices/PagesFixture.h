// SPDX-License-Identifier: GPL-2.0-or-later
// A substitute driver with a scenario, the global cache connected to it, the
// Devices page and both Channels pages on a fake host, and handlers that
// answer modal dialogs and record message boxes.
#pragma once

#include "FakePageHost.h"
#include "pages/DlgPgDevices.h"
#include "tests/common/SimProcess.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CListCtrlEx;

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

class CPagesTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the driver with `scenario` (empty: the demonstration devices),
    // connects the cache and creates the pages.
    void Start(const nlohmann::json& scenario);
    void StartDemonstration();

    CListCtrlEx* DeviceList() const;
    CListCtrlEx* ChannelList(CDlgPgChannels& page) const;
    CDlgPgChannels& InputPage() { return *m_host->InputChannelsPage(); }
    CDlgPgChannels& OutputPage() { return *m_host->OutputChannelsPage(); }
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
    // Requests with `code` since the log was last cleared.
    std::vector<SRequest> Requests(std::uint32_t code) const;
    // The driver's device records as the `state` command prints them.
    nlohmann::json StateDevices() const;

    simtest::CTempRuntimeDir m_runtime;
    std::unique_ptr<simtest::CSimProcess> m_sim;
    QWidget m_window; // destroyed after the pages below
    std::unique_ptr<CFakePageHost> m_host;
    std::unique_ptr<CDlgPgDevices> m_devices;
    QStringList m_messages; // texts of the message boxes shown
    int m_dialogsShown = 0;
};

} // namespace pagestest
