// SPDX-License-Identifier: GPL-2.0-or-later
#include "HwTestBed.h"

#include <umockdev.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace usbd::test {

namespace {

// Turns a failed umockdev add into an exception. The GError is freed before throwing, and a
// missing error object still gives a message.
void Check(gboolean added, GError* error, const std::string& what)
{
    if (added)
        return;
    const std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("cannot add " + what + " to the test bed: " + message);
}

// The directory comes from the macro MERLOX_USBD_TESTBEDS, with the name appended after a slash.
std::string Path(const std::string& name)
{
    return std::string(MERLOX_USBD_TESTBEDS) + "/" + name;
}

} // namespace

CHwTestBed::CHwTestBed()
    : m_testbed(umockdev_testbed_new())
{
    // umockdev decides this by looking at /sys once, which only the preload
    // redirects once a test bed exists; the answer is kept from then on.
    if (!umockdev_in_mock_environment()) {
        // A constructor that throws never runs the destructor, so the test bed is released here by
        // hand.
        g_object_unref(m_testbed);
        throw std::runtime_error("run this program under umockdev-wrapper");
    }
}

CHwTestBed::~CHwTestBed()
{
    g_object_unref(m_testbed);
}

void CHwTestBed::Load(const std::string& name)
{
    GError* error = nullptr;
    const std::string path = Path(name);
    Check(umockdev_testbed_add_from_file(m_testbed, path.c_str(), &error), error, path);
}

void CHwTestBed::Add(const std::string& text)
{
    GError* error = nullptr;
    Check(umockdev_testbed_add_from_string(m_testbed, text.c_str(), &error), error, "a device text");
}

std::string CHwTestBed::Text(const std::string& name)
{
    std::ifstream file(Path(name));
    std::ostringstream text;
    text << file.rdbuf();
    // A file that could not be opened leaves the stream failed, which turns into an exception
    // instead of an empty text.
    if (!file)
        throw std::runtime_error("cannot read " + Path(name));
    return text.str();
}

} // namespace usbd::test
