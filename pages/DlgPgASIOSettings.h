// SPDX-License-Identifier: GPL-2.0-or-later
// The ASIO settings page: USB streaming mode and ASIO buffer size, each sent
// to the driver as soon as it is chosen, and the driver's drop-out count.
#pragma once

#include "ui/DialogPage.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>

class QComboBox;

class CDlgPgASIOSettings : public CDialogPage {
public:
    CDlgPgASIOSettings();
    ~CDlgPgASIOSettings() override;

    // Selects the driver's current streaming mode and buffer size.
    void Refresh() override;

    // The drop-out count is polled with this timer while the page is shown
    // and its window can be seen (see OnScreenChanged).
    static constexpr int kStatisticsTimerId = 27;
    static constexpr int kStatisticsPeriodMs = 1000;

    // The words the page shows for a streaming mode (empty for a value it
    // does not offer), a buffer size in its list, and the latency a buffer
    // size means at a sampling rate ("10.7 ms"; empty at 0 Hz).
    static QString StreamingModeText(std::uint32_t mode);
    static QString BufferSizeText(std::uint32_t size);
    static QString LatencyText(std::uint32_t bufferSize, std::uint32_t samplingRate);
    // The smallest ASIO buffer, in samples, for a streaming mode at a rate,
    // and the message that refuses a smaller one.
    static std::uint64_t MinimumBufferSize(std::uint32_t rate, std::uint32_t streamingMode);
    static QString FormatBufferTooSmall(std::uint32_t rate, std::uint64_t minimum);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    void OnShowWindow(bool show) override;
    void OnScreenChanged(bool onScreen) override;
    void OnTimer(int timerId) override;

private:
    void FillStreamingModes();
    void AddStreamingMode(std::uint32_t mode);
    void FillAsioBufferSizes();
    // Selects the driver's values; a value that cannot be read or is not in
    // the list leaves a combo as it was, except the one a refused write
    // touched (`refused`), which then shows no choice.
    void SelectDriverValues(QComboBox* refused = nullptr);
    // Beside the buffer size: its latency at the driver's sampling rate, or
    // nothing when the size (nullopt) or the rate cannot be read.
    void ShowLatency(std::optional<std::uint32_t> bufferSize);
    // Whether the driver may take this buffer size with this streaming mode
    // at its current sampling rate; explains a refusal to the user.
    bool CheckAsioBufferSize(std::uint32_t bufferSize, std::uint32_t streamingMode);

    void OnSelChangeStreamingMode();
    void OnSelChangeAsioBufferSize();
    void StartStatisticsTimer();
    void StopStatisticsTimer();

    QComboBox* m_cbStreamingMode = nullptr;
    QComboBox* m_cbAsioBufferSize = nullptr;
    QString m_strDropOuts;
    QString m_strLatency;
    int m_nTimerId = 0;
    std::set<std::uint32_t> m_asioBufferSizes;
    bool m_bUpdating = false; // set while the combos are filled from the driver
};
