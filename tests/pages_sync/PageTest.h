// SPDX-License-Identifier: GPL-2.0-or-later
// A settings page against a real substitute driver: private runtime folder,
// driver service, g_Drv opened on it, message boxes answered and recorded.
#pragma once

#include "tests/common/SimProcess.h"

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CDialogPage;
class QComboBox;

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

struct SMessageBox {
    QString text;
    QString caption;
    unsigned type;
};

class CPageTest : public ::testing::Test {
protected:
    CPageTest();
    ~CPageTest() override;

    // Starts the driver service with this scenario (null: the demonstration
    // devices), opens g_Drv on it and clears the request log.
    void StartDriver(const nlohmann::json& scenario = nullptr);
    simtest::CSimProcess& Sim() { return *m_sim; }
    // `merlox-usb-sim <args>`, which must succeed.
    void SimCommand(const std::vector<std::string>& args);

    // Builds the page's window inside a host sized like the view's form.
    void Create(CDialogPage& page);
    // Shows the host with the page in it, as the view does.
    void Show(CDialogPage& page);

    // Logged requests with this code, oldest first.
    std::vector<nlohmann::json> Requests(std::uint32_t code) const;
    // Codes of every logged request, oldest first.
    std::vector<std::uint32_t> LoggedCodes() const;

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

    std::vector<SMessageBox> m_boxes;
    QWidget m_host;

private:
    simtest::CTempRuntimeDir m_runtimeDir;
    std::unique_ptr<simtest::CSimProcess> m_sim;
};
