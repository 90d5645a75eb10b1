// SPDX-License-Identifier: GPL-2.0-or-later
#include "pages/DlgPgSync.h"

#include "driver/Drv.h"
#include "pages/DriverRefusal.h"
#include "pages/FitButtonCaption.h"
#include "res/Strings.h"
#include "res/resource.h"
#include "ui/DialogBuilder.h"
#include "ui/MessageBox.h"
#include "ui/TextField.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <cstdint>

namespace {

// Maps the driver's rate-selection mode to a radio index: mode 1 is radio 0 (automatic), mode 0 is
// radio 1 (manual). Any other value gives -1, which checks no radio and disables both through
// UpdateControls. OnApplySelectionMode maps back the other way.
int SelectionModeRadioFor(std::uint32_t mode)
{
    switch (mode) {
    case 1:
        return 0;
    case 0:
        return 1;
    default:
        return -1;
    }
}

// Clock master 0 is radio 0 (PC) and 1 is radio 1 (device); any other value gives -1, disabling
// both radios.
int ClockMasterRadioFor(std::uint32_t clockMaster)
{
    return clockMaster <= 1 ? static_cast<int>(clockMaster) : -1;
}

} // namespace

// Example: 44100 gives the arguments 44 and 1.
QString DlgPgSync::FormatSamplingRate(std::uint32_t rate)
{
    // Whole kilohertz and the first decimal, cut rather than rounded:
    // 22050 Hz reads 22.0 kHz.
    return FormatResString(IDS_SAMPLING_RATE_FORMAT,
                           {static_cast<int>(rate / 1000), static_cast<int>(rate % 1000 / 100)});
}

DlgPgSync::DlgPgSync()
    : CDialogPage(IDD_PG_SYNC)
{
}

DlgPgSync::~DlgPgSync() = default;

bool DlgPgSync::OnInitDialog()
{
    m_btnApplySamplingRate = DlgItem<QPushButton>(IDC_SAMPLING_RATE_APPLY);
    m_btnApplyClockMaster = DlgItem<QPushButton>(IDC_CLOCK_MASTER_APPLY);
    m_cbSamplingRate = DlgItem<QComboBox>(IDC_SAMPLING_RATE);
    m_cbClockSource = DlgItem<QComboBox>(IDC_CLOCK_SOURCE);
    m_rbPcClockMaster = DlgItem<QRadioButton>(IDC_PC_CLOCK_MASTER);
    m_rbDeviceClockMaster = DlgItem<QRadioButton>(IDC_DEVICE_CLOCK_MASTER);
    m_btnApplySelectionMode = DlgItem<QPushButton>(IDC_SELECTION_MODE_APPLY);
    m_rbAutomaticMode = DlgItem<QRadioButton>(IDC_AUTOMATIC_MODE);
    m_rbManualMode = DlgItem<QRadioButton>(IDC_MANUAL_MODE);
    m_btnApplyClockSource = DlgItem<QPushButton>(IDC_CLOCK_SOURCE_APPLY);
    // Each radio's caption is fitted once the control pointers are known.
    for (QRadioButton* radio : {m_rbAutomaticMode, m_rbManualMode, m_rbPcClockMaster, m_rbDeviceClockMaster})
        FitButtonCaption(radio);

    // Clicking a radio again, or re-choosing the same rate or source, still
    // counts as a change: the user may want to send the value once more.
    // Only the user's own clicks and choices signal here, so filling the
    // controls from the driver never marks a group changed.
    const auto selectionModeClicked = [this] {
        m_bSelectionModeChanged = true;
        UpdateControls();
    };
    const auto clockMasterClicked = [this] {
        m_bClockMasterChanged = true;
        UpdateControls();
    };
    connect(m_rbAutomaticMode, &QRadioButton::clicked, this, selectionModeClicked);
    connect(m_rbManualMode, &QRadioButton::clicked, this, selectionModeClicked);
    connect(m_rbPcClockMaster, &QRadioButton::clicked, this, clockMasterClicked);
    connect(m_rbDeviceClockMaster, &QRadioButton::clicked, this, clockMasterClicked);
    // QComboBox::activated fires only for the user's choices, never for setCurrentIndex or addItem
    // calls made while filling.
    connect(m_cbSamplingRate, &QComboBox::activated, this, [this] {
        m_bSamplingRateChanged = true;
        UpdateControls();
    });
    connect(m_cbClockSource, &QComboBox::activated, this, [this] {
        m_bClockSourceChanged = true;
        UpdateControls();
    });
    connect(m_btnApplySelectionMode, &QPushButton::clicked, this, &DlgPgSync::OnApplySelectionMode);
    connect(m_btnApplySamplingRate, &QPushButton::clicked, this, &DlgPgSync::OnApplySamplingRate);
    connect(m_btnApplyClockSource, &QPushButton::clicked, this, &DlgPgSync::OnApplyClockSource);
    connect(m_btnApplyClockMaster, &QPushButton::clicked, this, &DlgPgSync::OnApplyClockMaster);

    // The signals are connected before Refresh fills the controls; since only clicks and
    // activations signal, the fill leaves every changed flag false.
    CDialogPage::OnInitDialog();
    Refresh();
    return true;
}

// Each radio group is addressed by its first control's id; index 0 is that control.
void DlgPgSync::DoDataExchange(bool save)
{
    if (save) {
        m_nSelectionModeRadio = GetRadioGroupIndex(this, IDC_AUTOMATIC_MODE);
        m_nClockMasterRadio = GetRadioGroupIndex(this, IDC_PC_CLOCK_MASTER);
    } else {
        SetRadioGroupIndex(this, IDC_AUTOMATIC_MODE, m_nSelectionModeRadio);
        SetRadioGroupIndex(this, IDC_PC_CLOCK_MASTER, m_nClockMasterRadio);
    }
}

void DlgPgSync::Refresh()
{
    if (!m_cbSamplingRate)
        return; // the page's window does not exist yet
    // The four groups are re-read from the driver, which overwrites g_Drv's shared fields. The
    // changed flags are cleared only afterwards, dropping any choice the user had not applied.
    RefreshSelectionMode();
    RefreshClockMaster();
    FillSampleRates();
    FillClockSources();
    m_bSelectionModeChanged = false;
    m_bSamplingRateChanged = false;
    m_bClockSourceChanged = false;
    m_bClockMasterChanged = false;
    UpdateControls();
}

// Radios are enabled only when the driver's value was read and mapped to a radio; the lists follow
// their enabled flags; each Apply follows its changed flag.
void DlgPgSync::UpdateControls()
{
    m_rbAutomaticMode->setEnabled(m_nSelectionModeRadio >= 0);
    m_rbManualMode->setEnabled(m_nSelectionModeRadio >= 0);
    m_rbPcClockMaster->setEnabled(m_nClockMasterRadio >= 0);
    m_rbDeviceClockMaster->setEnabled(m_nClockMasterRadio >= 0);
    m_cbSamplingRate->setEnabled(m_bSamplingRateEnabled);
    m_cbClockSource->setEnabled(m_bClockSourceEnabled);
    m_btnApplySelectionMode->setEnabled(m_bSelectionModeChanged);
    m_btnApplySamplingRate->setEnabled(m_bSamplingRateChanged);
    m_btnApplyClockSource->setEnabled(m_bClockSourceChanged);
    m_btnApplyClockMaster->setEnabled(m_bClockMasterChanged);
}

// Storing the index and pushing it to the radios together keeps m_nSelectionModeRadio and the
// checked radio in step.
void DlgPgSync::SetSelectionModeRadio(int index)
{
    m_nSelectionModeRadio = index;
    DoDataExchange(false);
    UpdateControls();
}

void DlgPgSync::SetClockMasterRadio(int index)
{
    m_nClockMasterRadio = index;
    DoDataExchange(false);
    UpdateControls();
}

void DlgPgSync::RefreshSelectionMode()
{
    // The mode is read into the shared g_Drv field; a failed read shows no radio checked.
    const bool read = g_Drv.GetSamplingRateMode(&g_Drv.m_SamplingRateMode) == 0;
    SetSelectionModeRadio(read ? SelectionModeRadioFor(g_Drv.m_SamplingRateMode) : -1);
}

void DlgPgSync::RefreshClockMaster()
{
    const bool read = g_Drv.GetClockMaster(&g_Drv.m_ClockMaster) == 0;
    SetClockMasterRadio(read ? ClockMasterRadioFor(g_Drv.m_ClockMaster.ClockMaster) : -1);
}

void DlgPgSync::FillSampleRates()
{
    m_cbSamplingRate->clear();
    // Without the rate information the list stays empty and disabled.
    if (g_Drv.GetSamplingRateInfo(&g_Drv.m_SamplingRateInfo) != 0) {
        m_bSamplingRateEnabled = false;
        UpdateControls();
        return;
    }
    // The mode is read again because it decides below whether the list may be changed.
    if (g_Drv.GetSamplingRateMode(&g_Drv.m_SamplingRateMode) != 0) {
        SetSelectionModeRadio(-1);
        return;
    }

    const _ZAV_USB_SAMPLING_RATE_INFO& info = g_Drv.m_SamplingRateInfo;
    const std::uint32_t count = zav::ClampCount(info.SamplingRateCount, zav::kMaxSamplingRates);
    for (std::uint32_t i = 0; i < count; ++i)
        m_cbSamplingRate->addItem(FormatSamplingRate(info.SamplingRates[i]), info.SamplingRates[i]);

    // The list is enabled only when it has rates and the mode is 0 (manual). In mode 1 the rates
    // are shown but cannot be chosen.
    m_bSamplingRateEnabled = m_cbSamplingRate->count() > 0 && g_Drv.m_SamplingRateMode == 0;
    // findData returns -1 when the current rate is not listed, which leaves no rate selected.
    m_cbSamplingRate->setCurrentIndex(m_cbSamplingRate->findData(info.CurrentSamplingRate));
    UpdateControls();
}

void DlgPgSync::FillClockSources()
{
    m_cbClockSource->clear();
    m_bClockSourceEnabled = false;
    // Only the first synch-mode record fills the list; an empty cache or a failed read leaves the
    // list empty and disabled.
    if (g_Drv.RefreshSynchModeInfos() == 0 && !g_Drv.m_SynchModeInfos.empty()) {
        const _ZAV_USB_DEVICE_SYNCH_MODE_INFO& info = *g_Drv.m_SynchModeInfos.front();
        const std::uint32_t count = zav::ClampCount(info.SourceCount, zav::kMaxClockSources);
        for (std::uint32_t i = 0; i < count; ++i)
            m_cbClockSource->addItem(TextFromField(info.Sources[i].SourceName), info.Sources[i].SourceId);
        m_bClockSourceEnabled = m_cbClockSource->count() > 0;
        // The current source is selected by its id; an id not in the list leaves nothing selected.
        m_cbClockSource->setCurrentIndex(m_cbClockSource->findData(info.CurrentSource.SourceId));
    }
    UpdateControls();
}

void DlgPgSync::OnApplySelectionMode()
{
    // Reads the checked radio into m_nSelectionModeRadio before it is mapped back to a driver
    // mode.
    DoDataExchange(true);
    // Radio 0 sends mode 1 (automatic); any other index sends mode 0.
    g_Drv.m_SamplingRateMode = m_nSelectionModeRadio == 0 ? 1 : 0;
    const std::uint32_t status = g_Drv.SetSamplingRateMode(g_Drv.m_SamplingRateMode);
    // Cleared before the status is checked, so Apply is disabled on success and on refusal.
    m_bSelectionModeChanged = false;
    if (status != 0) {
        // The mode stays the driver's, so the rate list keeps its state.
        RefreshSelectionMode();
        ReportRefusal(IDS_REFUSED_SELECTION_MODE, status);
        return;
    }
    // Re-reading the rates and the mode enables the rate list exactly in
    // manual mode.
    FillSampleRates();
    UpdateControls();
}

void DlgPgSync::OnApplySamplingRate()
{
    const int selected = m_cbSamplingRate->currentIndex();
    if (selected < 0)
        return;
    bool ok = false;
    // The rate comes from the item's data, not from its formatted text.
    const std::uint32_t rate = m_cbSamplingRate->itemData(selected).toUInt(&ok);
    if (!ok)
        return;

    const std::uint32_t status = g_Drv.SetSamplingRate(rate);
    if (status == 0) {
        // The shared copy follows the driver only once the driver took the
        // rate; a refused rate must not stand in the cache as current.
        g_Drv.m_SamplingRateInfo.CurrentSamplingRate = rate;
        m_bSamplingRateChanged = false;
        UpdateControls();
        return;
    }
    ReadBackSamplingRate();
    // A refusal because streaming is active gets its own message; every other status gets the
    // general one.
    const unsigned text = status == ZAV_USB_STATUS_STREAMING_ACTIVE ? IDS_SAMPLE_RATE_FAILED_STREAMING
                                                                    : IDS_SAMPLE_RATE_FAILED;
    ShowMessageBox(this, LoadResString(text), LoadResString(IDS_ERROR), MB_OK);
}

void DlgPgSync::OnApplyClockSource()
{
    const int selected = m_cbClockSource->currentIndex();
    bool ok = false;
    // With no selection ok stays false, so the branch below drops the change without sending
    // anything.
    const std::uint32_t sourceId = selected >= 0 ? m_cbClockSource->itemData(selected).toUInt(&ok) : 0;
    if (!ok) {
        m_bClockSourceChanged = false;
        UpdateControls();
        return;
    }
    // The cache may have been emptied by a failed re-read since the list was filled; the list is
    // then disabled.
    if (g_Drv.m_SynchModeInfos.empty()) {
        m_bClockSourceEnabled = false;
        m_bClockSourceChanged = false;
        UpdateControls();
        return;
    }

    _ZAV_USB_DEVICE_SYNCH_MODE_INFO& info = *g_Drv.m_SynchModeInfos.front();
    const std::uint32_t count = zav::ClampCount(info.SourceCount, zav::kMaxClockSources);
    const _ZAV_USB_CLOCK_SOURCE* chosen = nullptr;
    // The list stores only ids, so the full source record is looked up in the cache by id.
    for (std::uint32_t i = 0; i < count && !chosen; ++i) {
        if (info.Sources[i].SourceId == sourceId)
            chosen = &info.Sources[i];
    }
    if (!chosen) {
        m_bClockSourceChanged = false;
        UpdateControls();
        return;
    }

    // The choice is written into the cached record and then sent with the rest of the cache's
    // synch-mode records.
    info.CurrentSource = *chosen;
    const std::uint32_t status = g_Drv.ApplySynchModes();
    if (status == 0) {
        m_bClockSourceChanged = false;
        UpdateControls();
        return;
    }
    // Re-reading replaces the cache record that still holds the refused source.
    ReadBackClockSource();
    const unsigned text = status == ZAV_USB_STATUS_STREAMING_ACTIVE ? IDS_CLOCK_SOURCE_FAILED_STREAMING
                                                                    : IDS_CLOCK_SOURCE_FAILED;
    ShowMessageBox(this, LoadResString(text), LoadResString(IDS_ERROR), MB_OK);
}

void DlgPgSync::OnApplyClockMaster()
{
    DoDataExchange(true);
    // Radio 0 (PC) sends 0; any other index sends 1.
    g_Drv.m_ClockMaster.ClockMaster = m_nClockMasterRadio == 0 ? 0 : 1;
    const std::uint32_t status = g_Drv.SetClockMaster(&g_Drv.m_ClockMaster);
    m_bClockMasterChanged = false;
    if (status != 0) {
        // Re-reading shows the driver's clock master again in place of the refused choice.
        RefreshClockMaster();
        ReportRefusal(IDS_REFUSED_CLOCK_MASTER, status);
        return;
    }
    UpdateControls();
}

void DlgPgSync::ReadBackSamplingRate()
{
    // The list stays as it is: only the current rate was touched. Without
    // an answer nothing is selected, as without a driver.
    const bool read = g_Drv.GetSamplingRateInfo(&g_Drv.m_SamplingRateInfo) == 0;
    m_cbSamplingRate->setCurrentIndex(read ? m_cbSamplingRate->findData(g_Drv.m_SamplingRateInfo.CurrentSamplingRate)
                                           : -1);
    m_bSamplingRateChanged = false;
    UpdateControls();
}

void DlgPgSync::ReadBackClockSource()
{
    // The cache's records are read again: the refused source stands in them.
    const bool read = g_Drv.RefreshSynchModeInfos() == 0 && !g_Drv.m_SynchModeInfos.empty();
    m_cbClockSource->setCurrentIndex(
        read ? m_cbClockSource->findData(g_Drv.m_SynchModeInfos.front()->CurrentSource.SourceId) : -1);
    m_bClockSourceChanged = false;
    UpdateControls();
}
