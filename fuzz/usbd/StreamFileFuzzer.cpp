// SPDX-License-Identifier: GPL-2.0-or-later
// Any text as a stream file: the parser and the helpers over its result stay
// inside their bounds, and what they return is what the kernel could write.
#include "usbd/ChannelNames.h"
#include "usbd/Rates.h"
#include "usbd/StreamFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// A label passes only if it has at most 15 ASCII letters, digits or underscores. The empty label
// passes.
bool IsPlainLabel(const std::string& label)
{
    return label.size() <= 15 && std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

void Check(const usbd::SStreamDirectionInfo& direction, usbd::EStreamDirection which)
{
    Require(direction.altsets.size() <= usbd::kMaxAltsets);
    // A direction has running details exactly when its status is kRunning, never one without the
    // other.
    Require(direction.running.has_value() == (direction.status == usbd::EStreamStatus::kRunning));
    for (const usbd::SAltset& altset : direction.altsets) {
        Require(altset.channels <= usbd::kMaxAltsetChannels);
        Require(altset.rates.size() <= usbd::kMaxAltsetRates);
        // is_sorted allows equal neighbours, so this checks only that the rates ascend and not
        // that they are unique.
        Require(std::is_sorted(altset.rates.begin(), altset.rates.end()));
        for (const std::uint32_t rate : altset.rates)
            Require(rate >= usbd::kMinStreamRate && rate <= usbd::kMaxStreamRate);
        if (altset.continuousRates)
            Require(altset.continuousRates->low <= altset.continuousRates->high);
        Require(altset.channelMap.size() <= usbd::kMaxChannelMapEntries);
        Require(std::all_of(altset.channelMap.begin(), altset.channelMap.end(), IsPlainLabel));
        // An endpoint number must fit in four bits, 0 to 15.
        Require(!altset.dataEndpoint || altset.dataEndpoint->number <= 15);
        Require(!altset.syncEndpoint || altset.syncEndpoint->number <= 15);
    }
    if (const usbd::SAltset* widest = usbd::WidestAltset(direction))
        Require(usbd::HardwareChannelNames(which, widest->channels, widest->channelMap).size() == widest->channels);
    const std::vector<std::uint32_t> rates = usbd::SupportedRates(direction);
    if (direction.running) {
        const std::uint32_t nearest = usbd::NearestRate(rates, direction.running->momentaryFreqHz);
        // NearestRate must return one of the supported rates, or 0 when there are none.
        Require(rates.empty() ? nearest == 0 : std::binary_search(rates.begin(), rates.end(), nearest));
    }
    // An altset in use must be found exactly when the file lists any altset.
    Require(direction.altsets.empty() == (usbd::AltsetInUse(direction) == nullptr));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const usbd::SStreamFile file =
        usbd::ParseStreamFile(std::string_view(reinterpret_cast<const char*>(data), size));
    Check(file.playback, usbd::EStreamDirection::kPlayback);
    Check(file.capture, usbd::EStreamDirection::kCapture);
    // The result is dropped; the call is made only so the sanitizers watch it merge both
    // directions' rates.
    usbd::OfferedRates({usbd::SupportedRates(file.playback), usbd::SupportedRates(file.capture)});
    return 0;
}
