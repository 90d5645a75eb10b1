// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/DiagnosticsReport.h"

#include "app/DisplayCheck.h"

#include "driver/Drv.h"
#include "pages/DlgPgASIOSettings.h"
#include "pages/DlgPgStreams.h"
#include "pages/DlgPgSync.h"
#include "platform/TerminalText.h"
#include "res/Strings.h"
#include "res/resource.h"
#include "ui/TextField.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QSysInfo>
#include <QtGlobal>

namespace {

// Device details and plugs stand under their device.
constexpr int kIndent = 3;

// The value is written in plain decimal, with no sign and no grouping: 48000 gives "48000".
QString Unsigned(std::uint32_t value)
{
    return QString::number(value);
}

// What the system says of itself (the release file, uname), cut to a
// line's length and with anything that is not printable shown as "?".
QString SystemText(const QString& text)
{
    // Text is cut before the printable check, so a 200-character name keeps only its first 120
    // characters.
    constexpr qsizetype kLongest = 120;
    QString line = text.left(kLongest);
    for (QChar& c : line) {
        // Tabs and newlines are not printable, so a multi-line text becomes one line with '?' in
        // their place.
        if (!c.isPrint())
            c = QLatin1Char('?');
    }
    return line;
}

// The platform the panel's window runs on; a process without one (the
// terminal command) names the one the environment asks for.
QString DesktopPlatform()
{
    // A window process (the panel, or its copy command) asks Qt itself. The terminal command has
    // only a QCoreApplication, so it falls back to what the environment variables name.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        return QGuiApplication::platformName();
    return QString::fromStdString(NamedDesktopPlatform());
}

// Which driver serves, as its info record's reserved word tells.
QString DriverKind(std::uint32_t identity)
{
    // Bytes 0, 1 and 2 of the identity word are the major, minor and micro parts shown for the
    // Linux service.
    const unsigned major = zav::DriverIdentityByte(identity, 0);
    const unsigned minor = zav::DriverIdentityByte(identity, 1);
    const unsigned micro = zav::DriverIdentityByte(identity, 2);
    switch (zav::DriverKindOf(identity)) {
    case zav::EDriverKind::Substitute:
        return LoadResString(IDS_DIAG_DRIVER_SUBSTITUTE);
    case zav::EDriverKind::LinuxService:
        // A version of 0.0.0 gets the plain Linux text. A version of 1.2.3 gets the PipeWire text,
        // filled with 1, 2 and 3.
        if (major == 0 && minor == 0 && micro == 0)
            return LoadResString(IDS_DIAG_DRIVER_LINUX);
        return FormatResString(IDS_DIAG_DRIVER_LINUX_PIPEWIRE, {major, minor, micro});
    case zav::EDriverKind::Unknown:
        // Unknown leaves the switch and gets the unnamed-driver text below.
        break;
    }
    return LoadResString(IDS_DIAG_DRIVER_UNNAMED);
}

} // namespace

QString CDiagnosticsReport::Build()
{
    // Support reads the report: it is the same in every language.
    const CEnglishTexts english;
    // A new report collects the lines on each call. The sections follow in a fixed order, and the
    // panel's own version stands between the environment and the driver's versions.
    CDiagnosticsReport report;
    report.AddEnvironment();
    report.AddLine(LoadResString(IDS_DIAG_PANEL_VERSION),
                   LoadResString(IDS_APP_TITLE) + QLatin1Char(' ') + LoadResString(IDS_ABOUT_VERSION));
    report.AddVersions();
    report.AddDevices();
    report.AddChannelCounts();
    report.AddSynchronisation();
    report.AddBuffers();
    // Every line ends with a newline, the last one too: lines a, b and c give "a\nb\nc\n".
    return report.m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The indent is a count of leading spaces. Only the value is escaped, not the label.
void CDiagnosticsReport::AddLine(const QString& label, const QString& value, int indent)
{
    // Values carry what the driver and its devices named; the report goes to
    // a terminal or the clipboard, where a control character would be obeyed.
    const QString shown = QString::fromStdString(plat::EscapeTerminalText(value.toStdString()));
    // IDS_DIAG_LINE places the label and the escaped value, and the spaces go in front of the
    // whole line.
    m_lines << QString(indent, QLatin1Char(' ')) + FormatResString(IDS_DIAG_LINE, {label, shown});
}

void CDiagnosticsReport::AddUnavailable(const QString& label, std::uint32_t status, int indent)
{
    // The driver's status is shown as an unsigned decimal number inside the not-available text.
    AddLine(label, FormatResString(IDS_DIAG_NOT_AVAILABLE, {static_cast<unsigned>(status)}), indent);
}

void CDiagnosticsReport::AddEnvironment()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The time is turned into one with an explicit offset, so the ISO text ends with the local
    // offset (such as +02:00) and does not leave the zone out.
    AddLine(LoadResString(IDS_DIAG_DATE), now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate));
    AddLine(LoadResString(IDS_DIAG_SYSTEM), SystemText(QSysInfo::prettyProductName()));
    AddLine(LoadResString(IDS_DIAG_KERNEL), SystemText(QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion()));
    AddLine(LoadResString(IDS_DIAG_QT_VERSION), SystemText(QString::fromLatin1(qVersion())));
    AddLine(LoadResString(IDS_DIAG_PLATFORM), SystemText(DesktopPlatform()));
}

void CDiagnosticsReport::AddVersions()
{
    _ZAV_USB_DRIVER_INFO info{};
    // A status of 0 is success. Any other status is reported on both version lines, and the driver
    // kind line is left out.
    const std::uint32_t status = g_Drv.GetDriverInfo(&info);
    if (status != 0) {
        AddUnavailable(LoadResString(IDS_DIAG_INTERFACE_VERSION), status);
        AddUnavailable(LoadResString(IDS_DIAG_DRIVER_VERSION), status);
        return;
    }
    AddLine(LoadResString(IDS_DIAG_INTERFACE_VERSION),
            QStringLiteral("%1.%2").arg(info.InterfaceVersionMajor).arg(info.InterfaceVersionMinor));
    // The build is a signed number, as the About box shows it.
    AddLine(LoadResString(IDS_DIAG_DRIVER_VERSION),
            QStringLiteral("%1.%2.%3")
                .arg(info.DriverVersionMajor)
                .arg(info.DriverVersionMinor)
                .arg(static_cast<std::int32_t>(info.DriverVersionBuild)));
    // The driver's kind is decoded from the record's Reserved word.
    AddLine(LoadResString(IDS_DIAG_DRIVER_KIND), DriverKind(info.Reserved));
}

void CDiagnosticsReport::AddDevices()
{
    _ZAV_USB_DEVICE_LIST list{};
    const std::uint32_t status = g_Drv.GetDeviceList(&list);
    if (status != 0) {
        AddUnavailable(LoadResString(IDS_DIAG_DEVICE_COUNT), status);
        return;
    }
    // The count goes through zav::ClampCount with kMaxDevices before it is printed and before it
    // is used as the loop bound over DeviceIds.
    const std::uint32_t count = zav::ClampCount(list.DeviceCount, zav::kMaxDevices);
    AddLine(LoadResString(IDS_DIAG_DEVICE_COUNT), Unsigned(count));
    for (std::uint32_t i = 0; i < count; ++i)
        AddDevice(i + 1, list.DeviceIds[i]);
}

void CDiagnosticsReport::AddDevice(std::uint32_t number, std::uint32_t deviceId)
{
    const QString title = FormatResString(IDS_DIAG_DEVICE, {static_cast<unsigned>(number)});
    _ZAV_USB_DEVICE_PROPERTIES properties{};
    // If the properties cannot be read, only the name, serial number and ranking are lost. The id,
    // connected, clock source and plug lines still follow.
    const std::uint32_t status = g_Drv.GetDeviceProperties(&deviceId, &properties);
    if (status != 0)
        AddUnavailable(title, status);
    else
        AddLine(title, TextFromField(properties.DeviceName));
    // The id is printed as eight upper-case hex digits: 42 gives 0x0000002A.
    AddLine(LoadResString(IDS_DIAG_DEVICE_ID), QString::asprintf("0x%08X", static_cast<unsigned>(deviceId)), kIndent);
    if (status == 0) {
        AddLine(LoadResString(IDS_COL_SERIAL_NUMBER), TextFromField(properties.SerialNumber), kIndent);
        AddLine(LoadResString(IDS_DIAG_RANKING), Unsigned(properties.Ranking), kIndent);
    }
    // The driver lists connected devices only.
    AddLine(LoadResString(IDS_DIAG_CONNECTED), LoadResString(IDS_DIAG_YES), kIndent);

    _ZAV_USB_DEVICE_SYNCH_MODE_INFO synch{};
    // The clock source has its own status, so a failure here does not hide the plugs below.
    const std::uint32_t synchStatus = g_Drv.GetDeviceSynchModeInfo(&deviceId, &synch);
    if (synchStatus != 0)
        AddUnavailable(LoadResString(IDS_DIAG_CLOCK_SOURCE), synchStatus, kIndent);
    else
        AddLine(LoadResString(IDS_DIAG_CLOCK_SOURCE), TextFromField(synch.CurrentSource.SourceName), kIndent);
    AddPlugs(deviceId);
}

void CDiagnosticsReport::AddPlugs(std::uint32_t deviceId)
{
    _ZAV_USB_STREAM_INFO info{};
    const std::uint32_t status = g_Drv.GetStreamInfo(&deviceId, &info);
    if (status != 0) {
        AddUnavailable(LoadResString(IDS_STREAMS), status, kIndent);
        return;
    }
    // kPlugs comes from the Streams page. Each entry's member pointer picks one plug record out of
    // info, and its title id names that plug, so the report lists the plugs as the page does.
    for (const CDlgPgStreams::PlugField& field : CDlgPgStreams::kPlugs) {
        const _ZAV_USB_PLUG_INFO& plug = info.*field.plug;
        const QString title = LoadResString(field.titleId);
        const QString details = CDlgPgStreams::FormatPlugDetails(plug, title);
        // Empty details mean the page has nothing to show for this plug. The report then gives the
        // idle text with the raw PlugState number.
        if (details.isEmpty()) {
            AddLine(title, FormatResString(IDS_DIAG_PLUG_IDLE, {static_cast<unsigned>(plug.PlugState)}), kIndent);
            continue;
        }
        // The details can span several lines. Each line is indented and appended as it is, without
        // the label format of AddLine.
        for (const QString& line : details.split(QLatin1Char('\n')))
            m_lines << QString(kIndent, QLatin1Char(' ')) + line;
    }
}

void CDiagnosticsReport::AddChannelCounts()
{
    _ZAV_USB_CHANNEL_LIST list{};
    const std::uint32_t status = g_Drv.GetChannelList(&list);
    if (status != 0) {
        AddUnavailable(LoadResString(IDS_INPUT_CHANNELS), status);
        AddUnavailable(LoadResString(IDS_OUTPUT_CHANNELS), status);
        return;
    }
    // Both counts pass through zav::ClampCount with kMaxChannels before they are printed. One
    // failed status is reported on both lines.
    AddLine(LoadResString(IDS_INPUT_CHANNELS), Unsigned(zav::ClampCount(list.InputChannelCount, zav::kMaxChannels)));
    AddLine(LoadResString(IDS_OUTPUT_CHANNELS), Unsigned(zav::ClampCount(list.OutputChannelCount, zav::kMaxChannels)));
}

void CDiagnosticsReport::AddSynchronisation()
{
    std::uint32_t mode = 0;
    const std::uint32_t modeStatus = g_Drv.GetSamplingRateMode(&mode);
    if (modeStatus != 0) {
        AddUnavailable(LoadResString(IDS_DIAG_SELECTION_MODE), modeStatus);
    } else {
        // 1 is automatic selection, 0 manual, as on the Synchronisation page.
        const QString words = mode == 1   ? LoadResString(IDS_DIAG_AUTOMATIC)
                              : mode == 0 ? LoadResString(IDS_DIAG_MANUAL)
                                          : FormatResString(IDS_DIAG_UNKNOWN_VALUE, {static_cast<unsigned>(mode)});
        AddLine(LoadResString(IDS_DIAG_SELECTION_MODE), words);
    }

    _ZAV_USB_SAMPLING_RATE_INFO rate{};
    const std::uint32_t rateStatus = g_Drv.GetSamplingRateInfo(&rate);
    if (rateStatus != 0)
        AddUnavailable(LoadResString(IDS_DIAG_SAMPLING_RATE), rateStatus);
    else
        AddLine(LoadResString(IDS_DIAG_SAMPLING_RATE), DlgPgSync::FormatSamplingRate(rate.CurrentSamplingRate));
}

void CDiagnosticsReport::AddBuffers()
{
    std::uint32_t mode = 0;
    const std::uint32_t modeStatus = g_Drv.GetStreamingMode(&mode);
    if (modeStatus != 0) {
        AddUnavailable(LoadResString(IDS_DIAG_STREAMING_MODE), modeStatus);
    } else {
        // Trimmed empty text means the page has no words for this mode; that case is shown as an
        // unknown value. Otherwise the number follows the words, so mode 2 shown as "X" gives "X
        // (2)".
        const QString words = CDlgPgASIOSettings::StreamingModeText(mode).trimmed();
        AddLine(LoadResString(IDS_DIAG_STREAMING_MODE),
                words.isEmpty() ? FormatResString(IDS_DIAG_UNKNOWN_VALUE, {static_cast<unsigned>(mode)})
                                : words + QStringLiteral(" (%1)").arg(mode));
    }

    std::uint32_t size = 0;
    const std::uint32_t sizeStatus = g_Drv.GetAsioBufferSize(&size);
    if (sizeStatus != 0)
        AddUnavailable(LoadResString(IDS_DIAG_ASIO_BUFFER_SIZE), sizeStatus);
    else
        AddLine(LoadResString(IDS_DIAG_ASIO_BUFFER_SIZE), CDlgPgASIOSettings::BufferSizeText(size).trimmed());

    // The latency needs the size and the rate; at 0 Hz it has no line.
    _ZAV_USB_SAMPLING_RATE_INFO rate{};
    // If the size could not be read, the rate is not asked for, and the latency line reports the
    // size's status.
    const std::uint32_t rateStatus = sizeStatus != 0 ? sizeStatus : g_Drv.GetSamplingRateInfo(&rate);
    // The latency text is worked out even after a failure, from the zero-initialised size and
    // rate. It is shown only when rateStatus is 0.
    const QString latency = CDlgPgASIOSettings::LatencyText(size, rate.CurrentSamplingRate);
    if (rateStatus != 0)
        AddUnavailable(LoadResString(IDS_DIAG_LATENCY), rateStatus);
    else if (!latency.isEmpty())
        AddLine(LoadResString(IDS_DIAG_LATENCY), latency);

    _ZAV_USB_ASIO_STATISTICS statistics{};
    const std::uint32_t statisticsStatus = g_Drv.GetAsioStatistics(&statistics);
    if (statisticsStatus != 0)
        AddUnavailable(LoadResString(IDS_DIAG_DROP_OUTS), statisticsStatus);
    else
        AddLine(LoadResString(IDS_DIAG_DROP_OUTS), Unsigned(statistics.DropOutCount));
}
