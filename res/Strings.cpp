#include "res/Strings.h"

#include "res/FindById.h"
#include "res/resource.h"

namespace {

struct StringEntry {
    int id;
    const char* text;
};

// Texts are UTF-8; format strings keep their printf conversions so callers
// fill them with QString::asprintf.
constexpr StringEntry kStrings[] = {
    // Main frame, view and application.
    {IDR_MAINFRAME, "ZAV_USB_CPL\n\nZAV_USB_CPL\n\n\nZAVUCPL.Document\nZAV_USB_CPL Document"},
    {ID_FILE_HIDE, "Hide the application in the task bar."},
    {IDS_READY, "Ready"},
    {IDS_DEVICES, "Devices"},
    {IDS_SETTINGS, "Settings"},
    {IDS_INPUT_CHANNELS, "Input Channels"},
    {IDS_OUTPUT_CHANNELS, "Output Channels"},
    {IDS_STREAMS, "Streams"},
    {IDS_APP_TITLE, "Merlox USB Control Panel"},
    {IDS_SYNCHRONISATION, "Synchronisation"},
    {IDS_INVALID_ARGUMENT, "An invalid argument was encountered."},

    // About box.
    {IDS_ABOUT_VERSION, "V 1.20"},
    {IDS_ABOUT_FORMAT, "%s: %s\n\n - Driver Interface Version %d.%d\n\n - Driver Version %d.%d.%d\n\n%s"},
    {IDS_ABOUT_NO_DRIVER_FORMAT, "%s: %s\n\n%s\n"},
    {IDS_ABOUT_DRIVER_COPYRIGHT, "USB audio driver, copyright (C) 2026 Merlox Audio"},
    {IDS_ABOUT_PANEL_COPYRIGHT, "Control panel, copyright (C) 2026 Merlox Audio"},

    // Devices and Channels pages.
    {IDS_COL_DEVICE_NAME, "Device name"},
    {IDS_COL_SERIAL_NUMBER, "Serial number"},
    {IDS_DEVICES_CONNECTED, "Device(s) connected."},
    {IDS_COL_CHANNEL_NAME, "Channel name"},
    {IDS_COL_ASIO_DISPLAY_NAME, "ASIO display name"},
    {IDS_RANKING_HINT, "Use Up and Down buttons to change device ranking and press Apply to store settings.\n"
                       "Device ranking defines the order of channels shown in ASIO hosts."},

    // Streams page.
    {IDS_COL_AUDIO_OUT_PLUG, "Audio Out Plug"},
    {IDS_COL_AUDIO_IN_PLUG, "Audio In Plug"},
    {IDS_COL_SYNCH_OUT_PLUG, "Synch Out Plug"},
    {IDS_COL_SYNCH_IN_PLUG, "Synch In Plug"},
    {IDS_PLUG_AUDIO_OUT, "AudioOutPlug"},
    {IDS_PLUG_AUDIO_IN, "AudioInPlug"},
    {IDS_PLUG_SYNCH_OUT, "SynchOutPlug"},
    {IDS_PLUG_SYNCH_IN, "SynchInPlug"},
    {IDS_CONNECT_FAILED, "connect failed"},
    {IDS_SUCCESSFULLY_CONNECTED, "successfully connected"},
    {IDS_ISO_STREAM_NUMBER, "Isochronous stream number"},
    {IDS_CONNECTED, "connected"},
    {IDS_ERROR_CODE, "Error code"},
    {IDS_FCP_NEGATIVE_RESPONSE, "Negative response for an FCP request."},
    {IDS_BANDWIDTH_ALLOCATION_FAILED, "Bandwidth allocation failed."},
    {IDS_CHANNEL_ALLOCATION_FAILED, "Channel allocation failed."},
    {IDS_ISO_RESOURCE_ALLOCATION_FAILED, "ISO resource allocation failed."},
    {IDS_START_STREAMING_FAILED, "Start streaming failed."},
    {IDS_CHANNEL_NUMBER_CHANGED, "Channel number has changed because of bus reset."},
    {IDS_SAMPLING_RATE_NOT_SUPPORTED, "Selected sampling rate not supported."},
    {IDS_SUPPORTED_SAMPLING_RATES, "Supported sampling rates (Hz): "},
    {IDS_CONNECTED_STREAM_FORMAT, " (%u)"},
    {IDS_UNKNOWN_SAMPLING_RATE, "unknown  "},
    {IDS_DRIVER_STATUS_FORMAT, "%s 0x%08X: %s"},

    // Synchronisation page.
    {IDS_ERROR, "Error"},
    {IDS_SAMPLE_RATE_FAILED_STREAMING, "Select Sample Rate failed, Audio Streaming is in progress."},
    {IDS_SAMPLE_RATE_FAILED, "Select Sample Rate failed."},
    {IDS_CLOCK_SOURCE_FAILED_STREAMING, "Select Clock Source failed, Audio Streaming is in progress."},
    {IDS_CLOCK_SOURCE_FAILED, "Select Clock Source failed."},
    {IDS_SAMPLING_RATE_FORMAT, "%d.%d kHz"},

    // ASIO settings page. The leading spaces line the items up in the
    // proportional dialog font.
    {IDS_MODE_MINIMUM_LATENCY, "    Minimum latency"},
    {IDS_MODE_LOW_LATENCY, "    Low latency"},
    {IDS_MODE_STANDARD, "    Standard"},
    {IDS_MODE_RELAXED, "    Relaxed"},
    {IDS_MODE_RELIABLE, "    Reliable"},
    {IDS_MODE_SAFE, "    Safe"},
    {IDS_BUFFER_SIZE_FORMAT_4, " %4u samples"},
    {IDS_BUFFER_SIZE_FORMAT_5, " %5u samples"},
    {IDS_BUFFER_SIZE_FORMAT_6, " %6u samples"},
    {IDS_BUFFER_TOO_SMALL_CAPTION, "ASIO Buffer Size Too Small"},
    {IDS_BUFFER_TOO_SMALL, "At %u Hz sampling rate the selected ASIO buffer size is too small for the current "
                           "USB streaming mode. To avoid audio distortions, you should select a larger ASIO "
                           "buffer size, larger than %u samples."},
};

} // namespace

QString LoadResString(unsigned id)
{
    const StringEntry* entry = FindById(kStrings, id);
    return entry ? QString::fromUtf8(entry->text) : QString();
}
