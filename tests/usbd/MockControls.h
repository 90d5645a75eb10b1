// SPDX-License-Identifier: GPL-2.0-or-later
// A card's control device for umockdev's ioctl emulation: a list of elements
// answered as the kernel answers alsa-lib, writes recorded, events queued,
// and a switch that makes it answer as an unplugged card does.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace usbd::test {

enum class EMockType { Boolean, Integer, Enumerated };

struct SMockElement {
    unsigned int numid = 0;
    std::string name; // may fill the kernel's 44-byte field without a NUL
    EMockType type = EMockType::Boolean;
    std::vector<std::string> items; // Enumerated: may fill the 64-byte field
    long value = 0;
    bool writable = true;
};

struct SMockWrite {
    unsigned int numid = 0;
    long value = 0;
};

class CMockControls {
public:
    explicit CMockControls(std::vector<SMockElement> elements);
    ~CMockControls();
    CMockControls(const CMockControls&) = delete;
    CMockControls& operator=(const CMockControls&) = delete;

    // Answers for card `card`'s control device in `testbed` from now on.
    void Attach(UMockdevTestbed* testbed, int card);

    // From now on every request fails with ENODEV, as after an unplug.
    void Unplug();
    void QueueEvent(unsigned int numid, unsigned int mask);
    void SetValue(unsigned int numid, long value);
    // Drops the element and queues the event the kernel sends for that.
    void Remove(unsigned int numid);
    std::vector<SMockWrite> Writes() const;

private:
    static int HandleIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
    static int HandleRead(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
    void Answer(UMockdevIoctlClient* client);
    void AnswerRead(UMockdevIoctlClient* client);
    SMockElement* Find(unsigned int numid);

    // Guards everything below: the handler runs on umockdev's worker thread.
    mutable std::mutex m_mutex;
    std::vector<SMockElement> m_elements;
    std::vector<SMockWrite> m_writes;
    std::deque<std::pair<unsigned int, unsigned int>> m_events; // numid, mask
    bool m_unplugged = false;
    int m_card = -1;
    UMockdevIoctlBase* m_handler = nullptr;
};

} // namespace usbd::test
