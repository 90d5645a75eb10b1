// SPDX-License-Identifier: GPL-2.0-or-later
// A umockdev test bed for the card tests: made empty, filled from the
// recorded machines in testbeds/, dropped with the test.
#pragma once

#include <string>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace usbd::test {

class CHwTestBed {
public:
    // Throws std::runtime_error when the program does not run under
    // umockdev's preload: libudev and alsa-lib would see the real machine.
    CHwTestBed();
    ~CHwTestBed();
    CHwTestBed(const CHwTestBed&) = delete;
    CHwTestBed& operator=(const CHwTestBed&) = delete;

    // Adds the devices of testbeds/<name>. Throws std::runtime_error.
    void Load(const std::string& name);
    // Adds devices from a text in the same format. Throws std::runtime_error.
    // Like Load, it sends an `add` event for each device.
    void Add(const std::string& text);
    // The text of testbeds/<name>, to change before adding it.
    static std::string Text(const std::string& name);
    UMockdevTestbed* Get() const { return m_testbed; }

private:
    UMockdevTestbed* m_testbed = nullptr;
};

} // namespace usbd::test
