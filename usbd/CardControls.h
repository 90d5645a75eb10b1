// SPDX-License-Identifier: GPL-2.0-or-later
// One sound card's ALSA controls as far as the panel shows them: the clock
// selector the kernel's USB audio driver creates for a device with more than
// one clock, the validity of its sources, and the events that change them.
// Everything goes through alsa-lib's control interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _snd_ctl;

namespace usbd {

struct SClockSourceItem {
    std::string name;           // the item's bytes as the card reports them (caller sanitises)
    std::optional<bool> valid;  // from "<name> Validity" where the card has one
};

struct SClockSelector {
    std::vector<SClockSourceItem> sources;
    std::uint32_t current = 0; // index into sources
};

// One thread uses an object: the service's poll loop. Read and Select go to
// the device through the kernel and return when it answered (a USB control
// transfer); nothing else waits.
class CCardControls {
public:
    static constexpr std::size_t kMaxSources = 16;

    // Opens hw:<card> without blocking and looks for the selector. Never
    // throws: a card whose controls cannot be opened has no selector.
    explicit CCardControls(int card);
    ~CCardControls();
    CCardControls(const CCardControls&) = delete;
    CCardControls& operator=(const CCardControls&) = delete;

    bool HasSelector() const { return m_selector.has_value(); }

    // Reads the selector's items, current index and validities now.
    // ERROR_SUCCESS; ERROR_NOT_SUPPORTED without a selector;
    // ERROR_DEVICE_NOT_CONNECTED when the card is gone; ERROR_GEN_FAILURE when
    // the card answers with something that cannot be shown (an index past the
    // listed sources) or fails otherwise.
    [[nodiscard]] std::uint32_t Read(SClockSelector& out) const;

    // Writes the selector's index. ERROR_SUCCESS once the card took it
    // (also when it was already selected); ERROR_NOT_SUPPORTED without a
    // selector; ERROR_INVALID_PARAMETER for an index past the sources;
    // ERROR_DEVICE_NOT_CONNECTED when the card is gone; ERROR_GEN_FAILURE
    // when the card refuses.
    [[nodiscard]] std::uint32_t Select(std::uint32_t index);

    // Non-blocking descriptor for poll, readable when control events are
    // pending; -1 when the controls could not be opened or subscribed.
    int EventFd() const { return m_eventFd; }

    // Reads every pending event without blocking. True when the selector's
    // value or a validity changed, or controls were added or removed (the
    // selector is looked for again then).
    bool DrainEvents();

private:
    struct SElement {
        unsigned int numid = 0;
    };
    struct SSelector {
        SElement element;
        std::vector<std::string> items;
        std::vector<std::optional<SElement>> validity; // one per item
    };

    void FindSelector();
    bool IsWatched(unsigned int numid) const;

    _snd_ctl* m_ctl = nullptr;
    int m_eventFd = -1;
    std::optional<SSelector> m_selector;
};

} // namespace usbd
