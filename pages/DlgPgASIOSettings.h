// The ASIO settings page: USB streaming mode and ASIO buffer size, each sent
// to the driver as soon as it is chosen, and the driver's drop-out count.
#pragma once

#include "ui/DialogPage.h"

#include <QString>

#include <cstdint>
#include <set>

class QComboBox;

class CDlgPgASIOSettings : public CDialogPage {
public:
    CDlgPgASIOSettings();
    ~CDlgPgASIOSettings() override;

    // Selects the driver's current streaming mode and buffer size.
    void Refresh() override;

    // The drop-out count is polled with this timer while the page is shown.
    static constexpr int kStatisticsTimerId = 27;
    static constexpr int kStatisticsPeriodMs = 1000;

    // The texts and the one figure of the page, from their arguments and the
    // string table alone.
    static QString FormatBufferSize(std::uint32_t size);
    // Empty for a mode the page does not know.
    static QString StreamingModeName(std::uint32_t mode);
    // The smallest ASIO buffer, in samples, for a streaming mode at a rate.
    static std::uint64_t MinimumBufferSize(std::uint32_t rate, std::uint32_t streamingMode);
    static QString FormatBufferTooSmall(std::uint32_t rate, std::uint64_t minimum);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;
    void OnShowWindow(bool show) override;
    void OnTimer(int timerId) override;

private:
    void FillStreamingModes();
    void AddStreamingMode(std::uint32_t mode);
    void FillAsioBufferSizes();
    void SelectDriverValues();
    // Whether the driver may take this buffer size with this streaming mode
    // at its current sampling rate; explains a refusal to the user.
    bool CheckAsioBufferSize(std::uint32_t bufferSize, std::uint32_t streamingMode);

    void OnSelChangeStreamingMode();
    void OnSelChangeAsioBufferSize();

    QComboBox* m_cbStreamingMode = nullptr;
    QComboBox* m_cbAsioBufferSize = nullptr;
    QString m_strDropOuts;
    int m_nTimerId = 0;
    std::set<std::uint32_t> m_asioBufferSizes;
    bool m_bUpdating = false; // set while the combos are filled from the driver
};
