// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/CardControls.h"

#include "platform/Status.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace usbd {

namespace {

// The kernel's fixed field sizes: a name that fills its field has no NUL.
constexpr std::size_t kMaxElementName = 44;
// Item names of an enumerated control are capped at 64 bytes, with no NUL when full.
constexpr std::size_t kMaxItemName = 64;
// Cards list a few hundred controls at most; a larger count is not believed.
constexpr unsigned int kMaxElements = 4096;
// Events read by one DrainEvents call; more stay pending for the next poll.
constexpr int kMaxEventsPerDrain = 256;

// A name ending in the first suffix marks the clock selector; one ending in the second marks a
// per-source validity switch.
constexpr std::string_view kSelectorSuffix = " Clock Source";
constexpr std::string_view kValiditySuffix = " Validity";

// One deleter per alsa-lib type. For a list it also frees the entry space that
// snd_ctl_elem_list_alloc_space added.
struct SAlsaFree {
    void operator()(snd_ctl_elem_list_t* list) const
    {
        snd_ctl_elem_list_free_space(list);
        snd_ctl_elem_list_free(list);
    }
    void operator()(snd_ctl_elem_info_t* info) const { snd_ctl_elem_info_free(info); }
    void operator()(snd_ctl_elem_value_t* value) const { snd_ctl_elem_value_free(value); }
    void operator()(snd_ctl_event_t* event) const { snd_ctl_event_free(event); }
};

template <typename T>
using CAlsaPtr = std::unique_ptr<T, SAlsaFree>;

// Calls the given *_malloc function and returns null when it fails; every caller tests the result.
template <typename T>
CAlsaPtr<T> Allocate(int (*allocate)(T**))
{
    T* object = nullptr;
    if (allocate(&object) < 0)
        return nullptr;
    return CAlsaPtr<T>(object);
}

// The text must be strictly longer than the suffix, so " Clock Source" on its own does not count.
bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Only a vanished device (-ENODEV) gets its own status; every other error becomes a general
// failure.
std::uint32_t StatusOf(int error)
{
    return error == -ENODEV ? ERROR_DEVICE_NOT_CONNECTED : ERROR_GEN_FAILURE;
}

// The element's type and item count, or false when the card does not answer.
bool ElementInfo(snd_ctl_t* ctl, snd_ctl_elem_info_t* info, unsigned int numid)
{
    snd_ctl_elem_info_clear(info);
    snd_ctl_elem_info_set_numid(info, numid);
    return snd_ctl_elem_info(ctl, info) >= 0;
}

// alsa-lib writes its own complaints (a card index it cannot resolve, a
// configuration it cannot read) to the standard error; here every failure
// is answered with a status, and the service's output stays its own lines.
void IgnoreLibraryError(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                        const char* /*format*/, ...)
{
}

} // namespace

// A negative card leaves no control handle; Read and Select then report not supported, and
// DrainEvents returns false.
CCardControls::CCardControls(int card)
{
    if (card < 0)
        return;
    // The handler is process-wide and is set again on every construction.
    snd_lib_error_set_handler(IgnoreLibraryError);
    const std::string name = "hw:" + std::to_string(card);
    // Opened non-blocking, so DrainEvents' snd_ctl_read returns at once when no event is pending.
    if (snd_ctl_open(&m_ctl, name.c_str(), SND_CTL_NONBLOCK) < 0) {
        m_ctl = nullptr;
        return;
    }
    pollfd descriptor{};
    // If subscribing or getting the single poll descriptor fails, no event descriptor is recorded.
    // DrainEvents then reports nothing, while Read and Select still work.
    if (snd_ctl_subscribe_events(m_ctl, 1) >= 0 && snd_ctl_poll_descriptors(m_ctl, &descriptor, 1) == 1)
        m_eventFd = descriptor.fd;
    // The selector is looked up once here and again whenever DrainEvents sees elements added or
    // removed.
    FindSelector();
}

CCardControls::~CCardControls()
{
    if (m_ctl)
        snd_ctl_close(m_ctl);
}

void CCardControls::FindSelector()
{
    // Cleared first, so every early return leaves no selector and Read and Select report not
    // supported.
    m_selector.reset();
    auto list = Allocate(snd_ctl_elem_list_malloc);
    auto info = Allocate(snd_ctl_elem_info_malloc);
    // The first snd_ctl_elem_list call only counts elements; entries are fetched after space for
    // them is allocated.
    if (!m_ctl || !list || !info || snd_ctl_elem_list(m_ctl, list.get()) < 0)
        return;
    const unsigned int count = snd_ctl_elem_list_get_count(list.get());
    if (count == 0 || count > kMaxElements || snd_ctl_elem_list_alloc_space(list.get(), count) < 0
        || snd_ctl_elem_list(m_ctl, list.get()) < 0)
        return;
    // Fewer elements than counted may come back; the min keeps every index inside the allocated
    // entries.
    const unsigned int used = std::min(snd_ctl_elem_list_get_used(list.get()), count);

    auto nameAt = [&list](unsigned int i) {
        const char* text = snd_ctl_elem_list_get_name(list.get(), i);
        // strnlen keeps a name that fills the kernel's field, and so has no NUL, within that
        // field.
        return std::string_view(text, strnlen(text, kMaxElementName));
    };
    // The first enumerated element whose name ends in " Clock Source" and has at least one item
    // wins; the loop stops once it is set.
    for (unsigned int i = 0; i < used && !m_selector; ++i) {
        const unsigned int numid = snd_ctl_elem_list_get_numid(list.get(), i);
        if (!EndsWith(nameAt(i), kSelectorSuffix) || !ElementInfo(m_ctl, info.get(), numid)
            || snd_ctl_elem_info_get_type(info.get()) != SND_CTL_ELEM_TYPE_ENUMERATED)
            continue;
        SSelector selector;
        selector.element.numid = numid;
        // At most kMaxSources items are read, however many the control reports.
        const unsigned int items = std::min<unsigned int>(snd_ctl_elem_info_get_items(info.get()), kMaxSources);
        for (unsigned int item = 0; item < items; ++item) {
            snd_ctl_elem_info_set_item(info.get(), item);
            if (snd_ctl_elem_info(m_ctl, info.get()) < 0)
                return;
            const char* text = snd_ctl_elem_info_get_item_name(info.get());
            selector.items.emplace_back(text, strnlen(text, kMaxItemName));
        }
        // An enumerated control with no items is skipped, and the search goes on to the next
        // element.
        if (selector.items.empty())
            continue;
        // One empty validity slot per item, filled in the second pass.
        selector.validity.resize(selector.items.size());
        m_selector = std::move(selector);
    }
    if (!m_selector)
        return;

    // "<item> Validity": the kernel names it after the clock's own name,
    // which is also the selector's item. A validity named after the clock's
    // number ("Clock Source 22 Validity") cannot be tied to an item by name
    // and is left out.
    for (unsigned int i = 0; i < used; ++i) {
        const std::string_view name = nameAt(i);
        if (!EndsWith(name, kValiditySuffix))
            continue;
        const std::string_view source = name.substr(0, name.size() - kValiditySuffix.size());
        for (std::size_t item = 0; item < m_selector->items.size(); ++item) {
            // For example, "Internal Validity" gives the source "Internal" and fills the slot of
            // the item with that name. An item that already has a validity keeps the first match.
            if (m_selector->items[item] != source || m_selector->validity[item])
                continue;
            const unsigned int numid = snd_ctl_elem_list_get_numid(list.get(), i);
            // The element must be a readable boolean to be used as the source's validity.
            if (ElementInfo(m_ctl, info.get(), numid)
                && snd_ctl_elem_info_get_type(info.get()) == SND_CTL_ELEM_TYPE_BOOLEAN
                && snd_ctl_elem_info_is_readable(info.get()))
                m_selector->validity[item] = SElement{numid};
        }
    }
}

std::uint32_t CCardControls::Read(SClockSelector& out) const
{
    if (!m_selector)
        return ERROR_NOT_SUPPORTED;
    auto value = Allocate(snd_ctl_elem_value_malloc);
    if (!value)
        return ERROR_GEN_FAILURE;
    snd_ctl_elem_value_set_numid(value.get(), m_selector->element.numid);
    if (const int error = snd_ctl_elem_read(m_ctl, value.get()); error < 0)
        return StatusOf(error);
    const unsigned int current = snd_ctl_elem_value_get_enumerated(value.get(), 0);
    // A current index beyond the cached items counts as a failure rather than being passed on.
    if (current >= m_selector->items.size())
        return ERROR_GEN_FAILURE;

    SClockSelector selector;
    selector.current = current;
    for (std::size_t item = 0; item < m_selector->items.size(); ++item) {
        // valid stays unset when the source has no validity element, or when reading it fails with
        // any error but -ENODEV.
        SClockSourceItem source{m_selector->items[item], std::nullopt};
        if (const auto& validity = m_selector->validity[item]) {
            // The value object is reused, so it is cleared before each validity read.
            snd_ctl_elem_value_clear(value.get());
            snd_ctl_elem_value_set_numid(value.get(), validity->numid);
            if (const int error = snd_ctl_elem_read(m_ctl, value.get()); error == -ENODEV)
                return ERROR_DEVICE_NOT_CONNECTED;
            else if (error >= 0)
                source.valid = snd_ctl_elem_value_get_boolean(value.get(), 0) != 0;
        }
        selector.sources.push_back(std::move(source));
    }
    // out is changed only here; every failure leaves it as it was.
    out = std::move(selector);
    return ERROR_SUCCESS;
}

std::uint32_t CCardControls::Select(std::uint32_t index)
{
    if (!m_selector)
        return ERROR_NOT_SUPPORTED;
    // The index is checked against the cached items, not against the card.
    if (index >= m_selector->items.size())
        return ERROR_INVALID_PARAMETER;
    auto value = Allocate(snd_ctl_elem_value_malloc);
    if (!value)
        return ERROR_GEN_FAILURE;
    snd_ctl_elem_value_set_numid(value.get(), m_selector->element.numid);
    // Enumerated value 0 of the selector element becomes the chosen item's index.
    snd_ctl_elem_value_set_enumerated(value.get(), 0, index);
    if (const int error = snd_ctl_elem_write(m_ctl, value.get()); error < 0)
        return StatusOf(error);
    return ERROR_SUCCESS;
}

bool CCardControls::IsWatched(unsigned int numid) const
{
    // Only the selector and its validity elements count; DrainEvents uses this to filter value
    // events.
    if (!m_selector)
        return false;
    if (m_selector->element.numid == numid)
        return true;
    for (const auto& validity : m_selector->validity) {
        if (validity && validity->numid == numid)
            return true;
    }
    return false;
}

bool CCardControls::DrainEvents()
{
    auto event = Allocate(snd_ctl_event_malloc);
    if (!m_ctl || m_eventFd < 0 || !event)
        return false;
    bool changed = false;
    bool listChanged = false;
    // The handle is non-blocking, so the loop ends when snd_ctl_read finds nothing pending, or
    // after 256 events.
    for (int i = 0; i < kMaxEventsPerDrain && snd_ctl_read(m_ctl, event.get()) > 0; ++i) {
        if (snd_ctl_event_get_type(event.get()) != SND_CTL_EVENT_ELEM)
            continue;
        const unsigned int mask = snd_ctl_event_elem_get_mask(event.get());
        // alsa-lib defines REMOVE as all bits set, so it is compared whole; tested by bit, it
        // would match every event.
        if (mask == SND_CTL_EVENT_MASK_REMOVE || (mask & SND_CTL_EVENT_MASK_ADD))
            listChanged = true;
        else if ((mask & SND_CTL_EVENT_MASK_VALUE) && IsWatched(snd_ctl_event_elem_get_numid(event.get())))
            changed = true;
    }
    // A changed element list may invalidate the cached numids, so the selector is looked up again.
    if (listChanged)
        FindSelector();
    // True tells the caller to read again. A list change counts even when no watched value moved.
    return changed || listChanged;
}

} // namespace usbd
