// SPDX-License-Identifier: GPL-2.0-or-later
#include "res/Strings.h"

#include "res/FindById.h"
#include "res/resource.h"

#include <QCoreApplication>

#include <vector>

namespace {

struct StringEntry {
    int id;
    const char* text;
};

// Texts are UTF-8. Format strings keep their printf conversions; a
// translator's note above each says what the arguments are.
constexpr StringEntry kStrings[] = {
    // Main frame, view and application.
    {IDR_MAINFRAME, "ZAV_USB_CPL\n\nZAV_USB_CPL\n\n\nZAVUCPL.Document\nZAV_USB_CPL Document"},
    {ID_FILE_HIDE, QT_TRANSLATE_NOOP("Strings", "Hide the application in the task bar.")},
    {IDS_READY, QT_TRANSLATE_NOOP("Strings", "Ready")},
    {IDS_DEVICES, QT_TRANSLATE_NOOP("Strings", "Devices")},
    {IDS_SETTINGS, QT_TRANSLATE_NOOP("Strings", "Settings")},
    {IDS_INPUT_CHANNELS, QT_TRANSLATE_NOOP("Strings", "Input Channels")},
    {IDS_OUTPUT_CHANNELS, QT_TRANSLATE_NOOP("Strings", "Output Channels")},
    {IDS_STREAMS, QT_TRANSLATE_NOOP("Strings", "Streams")},
    // The product's name stays as it is in every language; it is also the
    // title by which another start finds the running panel.
    {IDS_APP_TITLE, "Merlox USB Control Panel"},
    {IDS_SYNCHRONISATION, QT_TRANSLATE_NOOP("Strings", "Synchronisation")},
    {IDS_INVALID_ARGUMENT, QT_TRANSLATE_NOOP("Strings", "An invalid argument was encountered.")},

    // About box.
    {IDS_ABOUT_VERSION, QT_TRANSLATE_NOOP("Strings", "V 1.20")},
    //: Title, version, interface major and minor, driver major, minor and build, copyright line.
    {IDS_ABOUT_FORMAT, QT_TRANSLATE_NOOP("Strings", "%s: %s\n\n - Driver Interface Version %d.%d\n\n - Driver Version %d.%d.%d\n\n%s")},
    //: Title, version, the driver maker's copyright line.
    {IDS_ABOUT_NO_DRIVER_FORMAT, QT_TRANSLATE_NOOP("Strings", "%s: %s\n\n%s\n")},
    {IDS_ABOUT_DRIVER_COPYRIGHT, QT_TRANSLATE_NOOP("Strings", "USB audio driver, copyright (C) 2026 Merlox Audio")},
    {IDS_ABOUT_PANEL_COPYRIGHT, QT_TRANSLATE_NOOP("Strings", "Control panel, copyright (C) 2026 Merlox Audio")},

    // Devices and Channels pages.
    {IDS_COL_DEVICE_NAME, QT_TRANSLATE_NOOP("Strings", "Device name")},
    {IDS_COL_SERIAL_NUMBER, QT_TRANSLATE_NOOP("Strings", "Serial number")},
    //: The number of devices connected, in the status bar.
    {IDS_DEVICES_CONNECTED, QT_TRANSLATE_NOOP("Strings", "%d Device(s) connected.")},
    {IDS_COL_CHANNEL_NAME, QT_TRANSLATE_NOOP("Strings", "Channel name")},
    {IDS_COL_ASIO_DISPLAY_NAME, QT_TRANSLATE_NOOP("Strings", "ASIO display name")},
    {IDS_RANKING_HINT, QT_TRANSLATE_NOOP("Strings", "Use Up and Down buttons to change device ranking and press Apply to store settings.\n"
                       "Device ranking defines the order of channels shown in ASIO hosts.")},

    // Streams page.
    {IDS_COL_AUDIO_OUT_PLUG, QT_TRANSLATE_NOOP("Strings", "Audio Out Plug")},
    {IDS_COL_AUDIO_IN_PLUG, QT_TRANSLATE_NOOP("Strings", "Audio In Plug")},
    {IDS_COL_SYNCH_OUT_PLUG, QT_TRANSLATE_NOOP("Strings", "Synch Out Plug")},
    {IDS_COL_SYNCH_IN_PLUG, QT_TRANSLATE_NOOP("Strings", "Synch In Plug")},
    {IDS_PLUG_AUDIO_OUT, QT_TRANSLATE_NOOP("Strings", "AudioOutPlug")},
    {IDS_PLUG_AUDIO_IN, QT_TRANSLATE_NOOP("Strings", "AudioInPlug")},
    {IDS_PLUG_SYNCH_OUT, QT_TRANSLATE_NOOP("Strings", "SynchOutPlug")},
    {IDS_PLUG_SYNCH_IN, QT_TRANSLATE_NOOP("Strings", "SynchInPlug")},
    {IDS_CONNECT_FAILED, QT_TRANSLATE_NOOP("Strings", "connect failed")},
    //: A connected plug's description: the plug's title (such as "AudioOutPlug"; in
    //: gendered languages the words agree with it), its stream number and, on the
    //: last line, the supported sampling rates. Keep the three spaces that indent
    //: the second and third lines.
    {IDS_PLUG_CONNECTED_FORMAT, QT_TRANSLATE_NOOP("Strings", "%s: successfully connected\n   Isochronous stream number: %u\n   %s")},
    //: A plug that failed to connect: the plug's title (such as "AudioOutPlug"; in
    //: gendered languages the words agree with it) and the driver's status.
    {IDS_PLUG_FAILED_FORMAT, QT_TRANSLATE_NOOP("Strings", "%s: connect failed (%s)")},
    {IDS_ERROR_CODE, QT_TRANSLATE_NOOP("Strings", "Error code")},
    {IDS_FCP_NEGATIVE_RESPONSE, QT_TRANSLATE_NOOP("Strings", "Negative response for an FCP request.")},
    {IDS_BANDWIDTH_ALLOCATION_FAILED, QT_TRANSLATE_NOOP("Strings", "Bandwidth allocation failed.")},
    {IDS_CHANNEL_ALLOCATION_FAILED, QT_TRANSLATE_NOOP("Strings", "Channel allocation failed.")},
    {IDS_ISO_RESOURCE_ALLOCATION_FAILED, QT_TRANSLATE_NOOP("Strings", "ISO resource allocation failed.")},
    {IDS_START_STREAMING_FAILED, QT_TRANSLATE_NOOP("Strings", "Start streaming failed.")},
    {IDS_CHANNEL_NUMBER_CHANGED, QT_TRANSLATE_NOOP("Strings", "Channel number has changed because of bus reset.")},
    {IDS_SAMPLING_RATE_NOT_SUPPORTED, QT_TRANSLATE_NOOP("Strings", "Selected sampling rate not supported.")},
    //: The list of rates, each followed by two spaces, the current one in brackets.
    {IDS_SUPPORTED_SAMPLING_RATES, QT_TRANSLATE_NOOP("Strings", "Supported sampling rates (Hz): %s")},
    //: A list cell under a plug's column ("Audio Out Plug"; in gendered languages
    //: the word agrees with it): the plug is connected on this stream number.
    {IDS_CONNECTED_STREAM_FORMAT, QT_TRANSLATE_NOOP("Strings", "connected (%u)")},
    {IDS_UNKNOWN_SAMPLING_RATE, QT_TRANSLATE_NOOP("Strings", "unknown  ")},
    //: "Error code", the status in hexadecimal, the status in words.
    {IDS_DRIVER_STATUS_FORMAT, QT_TRANSLATE_NOOP("Strings", "%s 0x%08X: %s")},

    // Synchronisation page.
    {IDS_ERROR, QT_TRANSLATE_NOOP("Strings", "Error")},
    {IDS_SAMPLE_RATE_FAILED_STREAMING, QT_TRANSLATE_NOOP("Strings", "Select Sample Rate failed, Audio Streaming is in progress.")},
    {IDS_SAMPLE_RATE_FAILED, QT_TRANSLATE_NOOP("Strings", "Select Sample Rate failed.")},
    {IDS_CLOCK_SOURCE_FAILED_STREAMING, QT_TRANSLATE_NOOP("Strings", "Select Clock Source failed, Audio Streaming is in progress.")},
    {IDS_CLOCK_SOURCE_FAILED, QT_TRANSLATE_NOOP("Strings", "Select Clock Source failed.")},
    //: Whole kilohertz and the tenths digit.
    {IDS_SAMPLING_RATE_FORMAT, QT_TRANSLATE_NOOP("Strings", "%d.%d kHz")},

    // ASIO settings page. The leading spaces line the items up in the
    // proportional dialog font.
    {IDS_MODE_MINIMUM_LATENCY, QT_TRANSLATE_NOOP("Strings", "    Minimum latency")},
    {IDS_MODE_LOW_LATENCY, QT_TRANSLATE_NOOP("Strings", "    Low latency")},
    {IDS_MODE_STANDARD, QT_TRANSLATE_NOOP("Strings", "    Standard")},
    {IDS_MODE_RELAXED, QT_TRANSLATE_NOOP("Strings", "    Relaxed")},
    {IDS_MODE_RELIABLE, QT_TRANSLATE_NOOP("Strings", "    Reliable")},
    {IDS_MODE_SAFE, QT_TRANSLATE_NOOP("Strings", "    Safe")},
    //: The number comes padded so that the digits line up; keep the space before it.
    {IDS_BUFFER_SIZE_FORMAT_4, QT_TRANSLATE_NOOP("Strings", " %4u samples")},
    {IDS_BUFFER_SIZE_FORMAT_5, QT_TRANSLATE_NOOP("Strings", " %5u samples")},
    {IDS_BUFFER_SIZE_FORMAT_6, QT_TRANSLATE_NOOP("Strings", " %6u samples")},
    {IDS_BUFFER_TOO_SMALL_CAPTION, QT_TRANSLATE_NOOP("Strings", "ASIO Buffer Size Too Small")},
    //: Sampling rate in Hz, smallest buffer size in samples.
    {IDS_BUFFER_TOO_SMALL, QT_TRANSLATE_NOOP("Strings", "At %u Hz sampling rate the selected ASIO buffer size is too small for the current "
                           "USB streaming mode. To avoid audio distortions, you should select a larger ASIO "
                           "buffer size, larger than %u samples.")},

    // Latency beside the ASIO buffer size.
    //: Whole milliseconds and the tenths digit.
    {IDS_LATENCY_FORMAT, QT_TRANSLATE_NOOP("Strings", "%llu.%u ms")},

    // Diagnostics report, copied from the Info menu or printed by --diagnostics.
    {ID_COPY_DIAGNOSTICS, QT_TRANSLATE_NOOP("Strings", "Copy the versions, devices and settings to the clipboard.")},
    {IDS_DIAGNOSTICS_COPIED, QT_TRANSLATE_NOOP("Strings", "Diagnostics copied to the clipboard.")},
    //: A label and its value.
    {IDS_DIAG_LINE, QT_TRANSLATE_NOOP("Strings", "%s: %s")},
    //: Said of a value the driver did not give: its status in hexadecimal.
    {IDS_DIAG_NOT_AVAILABLE, QT_TRANSLATE_NOOP("Strings", "not available (error 0x%08X)")},
    {IDS_DIAG_PANEL_VERSION, QT_TRANSLATE_NOOP("Strings", "Control panel version")},
    {IDS_DIAG_INTERFACE_VERSION, QT_TRANSLATE_NOOP("Strings", "Driver interface version")},
    {IDS_DIAG_DRIVER_VERSION, QT_TRANSLATE_NOOP("Strings", "Driver version")},
    {IDS_DIAG_DEVICE_COUNT, QT_TRANSLATE_NOOP("Strings", "Devices")},
    //: The device's place in the list, from 1.
    {IDS_DIAG_DEVICE, QT_TRANSLATE_NOOP("Strings", "Device %u")},
    {IDS_DIAG_DEVICE_ID, QT_TRANSLATE_NOOP("Strings", "Device ID")},
    {IDS_DIAG_RANKING, QT_TRANSLATE_NOOP("Strings", "Ranking")},
    {IDS_DIAG_CONNECTED, QT_TRANSLATE_NOOP("Strings", "Connected")},
    {IDS_DIAG_YES, QT_TRANSLATE_NOOP("Strings", "yes")},
    {IDS_DIAG_CLOCK_SOURCE, QT_TRANSLATE_NOOP("Strings", "Clock source")},
    {IDS_DIAG_SELECTION_MODE, QT_TRANSLATE_NOOP("Strings", "Sampling rate selection mode")},
    {IDS_DIAG_AUTOMATIC, QT_TRANSLATE_NOOP("Strings", "automatic")},
    {IDS_DIAG_MANUAL, QT_TRANSLATE_NOOP("Strings", "manual")},
    //: A selection mode the panel has no name for.
    {IDS_DIAG_UNKNOWN_VALUE, QT_TRANSLATE_NOOP("Strings", "unknown (%u)")},
    {IDS_DIAG_SAMPLING_RATE, QT_TRANSLATE_NOOP("Strings", "Sampling rate")},
    {IDS_DIAG_STREAMING_MODE, QT_TRANSLATE_NOOP("Strings", "Stream buffer depth")},
    {IDS_DIAG_ASIO_BUFFER_SIZE, QT_TRANSLATE_NOOP("Strings", "ASIO buffer depth")},
    {IDS_DIAG_LATENCY, QT_TRANSLATE_NOOP("Strings", "ASIO latency")},
    {IDS_DIAG_DROP_OUTS, QT_TRANSLATE_NOOP("Strings", "Drop outs detected")},
    //: A stream plug in neither the connected nor the failed state.
    {IDS_DIAG_PLUG_IDLE, QT_TRANSLATE_NOOP("Strings", "not connected (state %u)")},
    {IDS_DIAG_DATE, QT_TRANSLATE_NOOP("Strings", "Date")},
    {IDS_DIAG_SYSTEM, QT_TRANSLATE_NOOP("Strings", "Operating system")},
    {IDS_DIAG_KERNEL, QT_TRANSLATE_NOOP("Strings", "Kernel")},
    {IDS_DIAG_QT_VERSION, QT_TRANSLATE_NOOP("Strings", "Qt version")},
    {IDS_DIAG_PLATFORM, QT_TRANSLATE_NOOP("Strings", "Desktop platform")},
    {IDS_DIAG_DRIVER_KIND, QT_TRANSLATE_NOOP("Strings", "Driver")},
    {IDS_DIAG_DRIVER_UNNAMED, QT_TRANSLATE_NOOP("Strings", "not named by the driver")},
    {IDS_DIAG_DRIVER_SUBSTITUTE, QT_TRANSLATE_NOOP("Strings", "substitute driver (merlox-usb-sim)")},
    {IDS_DIAG_DRIVER_LINUX, QT_TRANSLATE_NOOP("Strings", "Linux driver service (merlox-usbd), PipeWire not connected")},
    //: PipeWire's major, minor and micro version.
    {IDS_DIAG_DRIVER_LINUX_PIPEWIRE, QT_TRANSLATE_NOOP("Strings", "Linux driver service (merlox-usbd), PipeWire %u.%u.%u")},

    // The message pane after a write the driver refused.
    //: The reason: a status in words with its code, or the code alone.
    {IDS_REFUSED_DEVICE_NAME, QT_TRANSLATE_NOOP("Strings", "The driver refused the new device name: %s.")},
    //: The reason: a status in words with its code, or the code alone.
    {IDS_REFUSED_DEVICE_RANKING, QT_TRANSLATE_NOOP("Strings", "The driver refused the new device ranking: %s.")},
    //: The reason: a status in words with its code, or the code alone.
    {IDS_REFUSED_CHANNEL_NAME, QT_TRANSLATE_NOOP("Strings", "The driver refused the new channel name: %s.")},
    //: The reason: a status in words with its code, or the code alone.
    {IDS_REFUSED_ASIO_NAME_MODE, QT_TRANSLATE_NOOP("Strings", "The driver refused the new ASIO display names: %s.")},
    //: The reason: a status in words with its code, or the code alone.
    {IDS_REFUSED_SELECTION_MODE, QT_TRANSLATE_NOOP("Strings", "The driver refused the new rate selection mode: %s.")},
    //: The reason: a status in words with its code, or the code alone.
    {IDS_REFUSED_CLOCK_MASTER, QT_TRANSLATE_NOOP("Strings", "The driver refused the new clock master: %s.")},
    //: The reason: a status in words with its code, or the code alone.
    {IDS_REFUSED_STREAMING_MODE, QT_TRANSLATE_NOOP("Strings", "The driver refused the new stream buffer depth: %s.")},
    //: The reason: a status in words with its code, or the code alone.
    {IDS_REFUSED_ASIO_BUFFER_SIZE, QT_TRANSLATE_NOOP("Strings", "The driver refused the new ASIO buffer depth: %s.")},
    //: A status in words and its decimal code; ends a sentence.
    {IDS_REASON_WORDS, QT_TRANSLATE_NOOP("Strings", "%s (%u)")},
    //: A status in words and its hexadecimal code; ends a sentence.
    {IDS_REASON_WORDS_HEX, QT_TRANSLATE_NOOP("Strings", "%s (0x%08X)")},
    //: A status the panel has no words for, in decimal; ends a sentence.
    {IDS_REASON_CODE, QT_TRANSLATE_NOOP("Strings", "error %u")},
    //: A status the panel has no words for, in hexadecimal; ends a sentence.
    {IDS_REASON_CODE_HEX, QT_TRANSLATE_NOOP("Strings", "error 0x%08X")},
    {IDS_REASON_NOT_FOUND, QT_TRANSLATE_NOOP("Strings", "driver not found")},
    {IDS_REASON_ACCESS_DENIED, QT_TRANSLATE_NOOP("Strings", "access denied")},
    {IDS_REASON_NOT_READY, QT_TRANSLATE_NOOP("Strings", "not ready")},
    {IDS_REASON_DEVICE_NOT_WORKING, QT_TRANSLATE_NOOP("Strings", "general failure")},
    {IDS_REASON_NOT_SUPPORTED, QT_TRANSLATE_NOOP("Strings", "not supported")},
    {IDS_REASON_INVALID_VALUE, QT_TRANSLATE_NOOP("Strings", "value not accepted")},
    {IDS_REASON_NO_ANSWER, QT_TRANSLATE_NOOP("Strings", "no answer in time")},
    {IDS_REASON_DEVICE_GONE, QT_TRANSLATE_NOOP("Strings", "device gone")},
    {IDS_REASON_NOT_OPEN, QT_TRANSLATE_NOOP("Strings", "driver not open")},
    {IDS_REASON_VERSION_MISMATCH, QT_TRANSLATE_NOOP("Strings", "wrong interface version")},
    {IDS_REASON_STREAMING_ACTIVE, QT_TRANSLATE_NOOP("Strings", "audio is streaming")},
};

constexpr const char* kStringContext = "Strings";
constexpr const char* kTemplateContext = "DialogTemplates";
constexpr const char* kMenuContext = "Menus";

// Set while a CEnglishTexts exists.
bool g_bEnglishTexts = false;

QString Translate(const char* context, const char* text)
{
    if (text == nullptr || *text == '\0' || g_bEnglishTexts)
        return QString::fromUtf8(text ? text : "");
    return QCoreApplication::translate(context, text);
}

// The printf conversion that starts at format[at] ('%'), with its flags,
// width, precision and size; empty for "%%" or a cut-off conversion.
QByteArray ConversionAt(const QByteArray& format, qsizetype at)
{
    qsizetype end = at + 1;
    while (end < format.size() && QByteArray("-+ #0123456789.hlzjt").contains(format[end]))
        ++end;
    if (end >= format.size() || format[end] == '%')
        return {};
    return format.mid(at, end - at + 1);
}

// The format with each conversion replaced by its argument's text, "%%" by "%".
QString FillPrintf(const QByteArray& format, const std::vector<CFormatArg>& args)
{
    QByteArray filled;
    std::size_t next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            filled += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            filled += '%';
            ++i;
            continue;
        }
        const QByteArray conversion = ConversionAt(format, i);
        if (conversion.isEmpty())
            break;
        if (next < args.size())
            filled += args[next].Format(conversion).toUtf8();
        ++next;
        i += conversion.size() - 1;
    }
    return QString::fromUtf8(filled);
}

// The translation with %1..%9 replaced by the arguments, each written with
// the conversion at its place in the table's format. Inserted texts are not
// looked at again, so a "%1" inside a device name stays as it is.
QString FillPositional(const QString& translation, const QByteArray& format, const std::vector<CFormatArg>& args)
{
    std::vector<QString> values;
    for (qsizetype i = 0; i < format.size() && values.size() < args.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        const QByteArray conversion = ConversionAt(format, i);
        if (conversion.isEmpty())
            break;
        values.push_back(args[values.size()].Format(conversion));
        i += conversion.size() - 1;
    }
    QString filled;
    for (qsizetype i = 0; i < translation.size(); ++i) {
        const QChar c = translation[i];
        const int number = i + 1 < translation.size() ? translation[i + 1].digitValue() : -1;
        if (c == QLatin1Char('%') && number >= 1 && static_cast<std::size_t>(number) <= values.size()) {
            filled += values[static_cast<std::size_t>(number) - 1];
            ++i;
        } else {
            filled += c;
        }
    }
    return filled;
}

// A conversion without its size letters, sized for long long instead.
QByteArray LongLongConversion(const QByteArray& conversion)
{
    QByteArray sized = conversion.left(conversion.size() - 1);
    while (!sized.isEmpty() && QByteArray("hlzjt").contains(sized.back()))
        sized.chop(1);
    return sized + "ll" + conversion.back();
}

} // namespace

CFormatArg::CFormatArg(int value)
    : m_kind(Kind::Signed)
    , m_signed(value)
{
}

CFormatArg::CFormatArg(unsigned value)
    : m_kind(Kind::Unsigned)
    , m_unsigned(value)
{
}

CFormatArg::CFormatArg(unsigned long long value)
    : m_kind(Kind::Unsigned)
    , m_unsigned(value)
{
}

CFormatArg::CFormatArg(const QString& value)
    : m_kind(Kind::Text)
    , m_text(value)
{
}

QString CFormatArg::Format(const QByteArray& conversion) const
{
    const char type = conversion.isEmpty() ? 's' : conversion.back();
    if (m_kind == Kind::Text)
        return type == 's' ? QString::asprintf(conversion.constData(), m_text.toUtf8().constData()) : m_text;
    if (type == 's')
        return m_kind == Kind::Signed ? QString::number(m_signed) : QString::number(m_unsigned);
    const QByteArray sized = LongLongConversion(conversion);
    return m_kind == Kind::Signed ? QString::asprintf(sized.constData(), m_signed)
                                  : QString::asprintf(sized.constData(), m_unsigned);
}

CEnglishTexts::CEnglishTexts()
    : m_bWasEnglish(g_bEnglishTexts)
{
    g_bEnglishTexts = true;
}

CEnglishTexts::~CEnglishTexts()
{
    g_bEnglishTexts = m_bWasEnglish;
}

QString LoadResString(unsigned id)
{
    const StringEntry* entry = FindById(kStrings, id);
    return entry ? Translate(kStringContext, entry->text) : QString();
}

QString FormatResString(unsigned id, std::initializer_list<CFormatArg> args)
{
    const StringEntry* entry = FindById(kStrings, id);
    if (entry == nullptr)
        return {};
    const QByteArray format(entry->text);
    const std::vector<CFormatArg> values(args);
    const QString translation = Translate(kStringContext, entry->text);
    if (translation == QString::fromUtf8(format))
        return FillPrintf(format, values);
    return FillPositional(translation, format, values);
}

QString LoadTemplateText(const char* caption)
{
    return Translate(kTemplateContext, caption);
}

QString LoadMenuText(const char* text)
{
    return Translate(kMenuContext, text);
}
