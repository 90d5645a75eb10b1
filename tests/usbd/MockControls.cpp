// SPDX-License-Identifier: GPL-2.0-or-later
#include "MockControls.h"

#include <sound/asound.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace usbd::test {

namespace {

// The ioctl's argument as a local copy of the client's T; changes go back to
// the client when the request completes.
template <typename T>
struct SResolved {
    // Resolves sizeof(T) bytes at offset 0 of the client's argument. data stays null when that
    // fails, which operator bool reports and callers answer with EFAULT.
    explicit SResolved(UMockdevIoctlData* arg) : data(umockdev_ioctl_data_resolve(arg, 0, sizeof(T), nullptr)) {}
    ~SResolved()
    {
        if (data)
            g_object_unref(data);
    }
    // A copy would release the same data twice.
    SResolved(const SResolved&) = delete;
    SResolved& operator=(const SResolved&) = delete;
    T* operator->() const { return reinterpret_cast<T*>(data->data); }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return data != nullptr; }
    UMockdevIoctlData* data;
};

// Fills a fixed name field of the kernel's structs; a text that fills it
// whole is left without a NUL, as a device can make the kernel do.
template <typename C, std::size_t N>
void CopyName(C (&field)[N], const std::string& text)
{
    // Zeroing the whole field first leaves a shorter text NUL-padded. memcpy copies at most N
    // bytes, so a text of N or more bytes fills the field with no terminator.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

// Zeroing the whole id leaves every field the mock does not set at zero. Each element is reported
// on the mixer interface.
void FillId(snd_ctl_elem_id& id, const SMockElement& element)
{
    std::memset(&id, 0, sizeof(id));
    id.numid = element.numid;
    id.iface = SNDRV_CTL_ELEM_IFACE_MIXER;
    CopyName(id.name, element.name);
}

// Maps the mock's three types to the kernel's. NONE comes back only for a value outside those
// three.
int TypeOf(EMockType type)
{
    switch (type) {
    case EMockType::Boolean:
        return SNDRV_CTL_ELEM_TYPE_BOOLEAN;
    case EMockType::Integer:
        return SNDRV_CTL_ELEM_TYPE_INTEGER;
    case EMockType::Enumerated:
        return SNDRV_CTL_ELEM_TYPE_ENUMERATED;
    }
    return SNDRV_CTL_ELEM_TYPE_NONE;
}

} // namespace

// The elements are kept in the given order, which is the order ELEM_LIST reports them. On
// duplicate numids, Find returns the first.
CMockControls::CMockControls(std::vector<SMockElement> elements)
    : m_elements(std::move(elements))
{
}

CMockControls::~CMockControls()
{
    if (m_handler)
        g_object_unref(m_handler);
}

// Connects one ioctl handler to both the ioctl and read signals, with this as their user data. The
// object must therefore stay alive while the test bed can deliver requests. If attaching fails,
// the handler is still released by the destructor.
void CMockControls::Attach(UMockdevTestbed* testbed, int card)
{
    m_card = card;
    const std::string devnode = "/dev/snd/controlC" + std::to_string(card);
    m_handler = umockdev_ioctl_base_new();
    g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(HandleIoctl), this);
    g_signal_connect(m_handler, "handle-read", G_CALLBACK(HandleRead), this);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed, devnode.c_str(), m_handler, &error)) {
        const std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("cannot attach the control device: " + message);
    }
}

// From now on every ioctl and read fails with ENODEV, and queued events are never delivered.
void CMockControls::Unplug()
{
    std::lock_guard lock(m_mutex);
    m_unplugged = true;
}

// Events are handed out one per read, oldest first.
void CMockControls::QueueEvent(unsigned int numid, unsigned int mask)
{
    std::lock_guard lock(m_mutex);
    m_events.emplace_back(numid, mask);
}

// Changes the value without queuing an event; a test that wants the client told calls QueueEvent
// as well. An unknown numid is ignored.
void CMockControls::SetValue(unsigned int numid, long value)
{
    std::lock_guard lock(m_mutex);
    if (SMockElement* element = Find(numid))
        element->value = value;
}

// Erases every element with this numid and queues a remove event, even when no element matched.
void CMockControls::Remove(unsigned int numid)
{
    std::lock_guard lock(m_mutex);
    m_elements.erase(std::remove_if(m_elements.begin(), m_elements.end(),
                         [numid](const SMockElement& element) { return element.numid == numid; }),
        m_elements.end());
    m_events.emplace_back(numid, SNDRV_CTL_EVENT_MASK_REMOVE);
}

// Returns a copy taken under the lock, so the caller gets a fixed list while answers may still
// append to it.
std::vector<SMockWrite> CMockControls::Writes() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

// Forwards the signal to this object. Returning TRUE marks the request as handled by this handler.
int CMockControls::HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self)
{
    static_cast<CMockControls*>(self)->Answer(client);
    return TRUE;
}

int CMockControls::HandleRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self)
{
    static_cast<CMockControls*>(self)->AnswerRead(client);
    return TRUE;
}

// Linear search under the caller's lock. The pointer it returns is invalid once Remove erases
// elements.
SMockElement* CMockControls::Find(unsigned int numid)
{
    for (SMockElement& element : m_elements) {
        if (element.numid == numid)
            return &element;
    }
    return nullptr;
}

// Every path completes the client exactly once. fail returns early, the ELEM_LIST path with
// entries completes itself and returns, and all others reach the completion at the end.
void CMockControls::Answer(UMockdevIoctlClient* client)
{
    std::lock_guard lock(m_mutex);
    auto fail = [client](int error) { umockdev_ioctl_client_complete(client, -1, error); };
    if (m_unplugged)
        return fail(ENODEV);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    switch (umockdev_ioctl_client_get_request(client)) {
    case SNDRV_CTL_IOCTL_PVERSION: {
        SResolved<int> version(arg);
        if (!version)
            return fail(EFAULT);
        *version = SNDRV_CTL_VERSION;
        break;
    }
    case SNDRV_CTL_IOCTL_CARD_INFO: {
        SResolved<snd_ctl_card_info> info(arg);
        if (!info)
            return fail(EFAULT);
        // The whole struct is cleared first, so the text fields the mock does not fill come back
        // empty.
        std::memset(&*info, 0, sizeof(snd_ctl_card_info));
        info->card = m_card;
        CopyName(info->id, "A4x4");
        CopyName(info->driver, "USB-Audio");
        break;
    }
    case SNDRV_CTL_IOCTL_SUBSCRIBE_EVENTS: {
        SResolved<int> subscribe(arg);
        if (!subscribe)
            return fail(EFAULT);
        // A negative value asks for the current subscription, which the mock always reports as 1.
        // Any other value is accepted and left as it is.
        if (*subscribe < 0)
            *subscribe = 1;
        break;
    }
    case SNDRV_CTL_IOCTL_ELEM_LIST: {
        SResolved<snd_ctl_elem_list> list(arg);
        if (!list)
            return fail(EFAULT);
        // With 5 elements, offset 3 and space 10, first is 3 and used is 2, and count is 5. An
        // offset past the end gives used 0, and space 0 returns only the count.
        const unsigned int count = static_cast<unsigned int>(m_elements.size());
        const unsigned int first = std::min(list->offset, count);
        list->count = count;
        list->used = std::min(list->space, count - first);
        if (list->used > 0) {
            // pids is a pointer inside the client's struct. Resolving at its offset reaches the
            // client's array of used ids.
            UMockdevIoctlData* ids = umockdev_ioctl_data_resolve(
                list.data, offsetof(snd_ctl_elem_list, pids), list->used * sizeof(snd_ctl_elem_id), nullptr);
            if (!ids)
                return fail(EFAULT);
            auto* id = reinterpret_cast<snd_ctl_elem_id*>(ids->data);
            for (unsigned int i = 0; i < list->used; ++i)
                FillId(id[i], m_elements[first + i]);
            // Completes here while ids is still held, then returns so the completion at the end
            // does not run a second time.
            umockdev_ioctl_client_complete(client, 0, 0);
            g_object_unref(ids);
            return;
        }
        break;
    }
    case SNDRV_CTL_IOCTL_ELEM_INFO: {
        SResolved<snd_ctl_elem_info> info(arg);
        if (!info)
            return fail(EFAULT);
        const SMockElement* element = Find(info->id.numid);
        if (!element)
            return fail(ENOENT);
        // The client names the enumerated item it wants in the request. Each element exposes one
        // value, is always readable, and is writable only by its flag.
        const unsigned int item = info->value.enumerated.item;
        FillId(info->id, *element);
        info->type = TypeOf(element->type);
        info->access = SNDRV_CTL_ELEM_ACCESS_READ | (element->writable ? SNDRV_CTL_ELEM_ACCESS_WRITE : 0);
        info->count = 1;
        if (element->type == EMockType::Enumerated) {
            info->value.enumerated.items = static_cast<unsigned int>(element->items.size());
            if (item >= element->items.size())
                return fail(EINVAL);
            info->value.enumerated.item = item;
            CopyName(info->value.enumerated.name, element->items[item]);
        }
        break;
    }
    case SNDRV_CTL_IOCTL_ELEM_READ: {
        SResolved<snd_ctl_elem_value> value(arg);
        if (!value)
            return fail(EFAULT);
        const SMockElement* element = Find(value->id.numid);
        if (!element)
            return fail(ENOENT);
        // Enumerated values go in item[0]; boolean and integer values go in integer.value[0].
        if (element->type == EMockType::Enumerated)
            value->value.enumerated.item[0] = static_cast<unsigned int>(element->value);
        else
            value->value.integer.value[0] = element->value;
        break;
    }
    case SNDRV_CTL_IOCTL_ELEM_WRITE: {
        SResolved<snd_ctl_elem_value> value(arg);
        if (!value)
            return fail(EFAULT);
        SMockElement* element = Find(value->id.numid);
        if (!element)
            return fail(ENOENT);
        if (!element->writable)
            return fail(EPERM);
        const long written = element->type == EMockType::Enumerated
            ? static_cast<long>(value->value.enumerated.item[0])
            : value->value.integer.value[0];
        // The write is recorded before the range check, so a rejected enumerated write still shows
        // in Writes().
        m_writes.push_back({element->numid, written});
        // written comes from an unsigned item here, so the cast cannot turn a negative value into
        // a huge index.
        if (element->type == EMockType::Enumerated && static_cast<std::size_t>(written) >= element->items.size())
            return fail(EINVAL);
        element->value = written;
        break;
    }
    default:
        // Any request the mock does not know fails with ENOTTY.
        return fail(ENOTTY);
    }
    umockdev_ioctl_client_complete(client, 0, 0);
}

void CMockControls::AnswerRead(UMockdevIoctlClient* client)
{
    std::lock_guard lock(m_mutex);
    UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
    if (m_unplugged)
        return umockdev_ioctl_client_complete(client, -1, ENODEV);
    // The unplugged check comes first, so ENODEV wins even with events queued. An empty queue, or
    // a buffer too small for one event, gives EAGAIN.
    if (m_events.empty() || static_cast<std::size_t>(buffer->data_len) < sizeof(snd_ctl_event))
        return umockdev_ioctl_client_complete(client, -1, EAGAIN);
    snd_ctl_event event{};
    event.type = SNDRV_CTL_EVENT_ELEM;
    event.data.elem.mask = m_events.front().second;
    event.data.elem.id.numid = m_events.front().first;
    m_events.pop_front();
    std::memcpy(buffer->data, &event, sizeof(event));
    // Exactly one event is written per read, and its size is returned as the bytes read.
    umockdev_ioctl_client_complete(client, sizeof(event), 0);
}

} // namespace usbd::test
