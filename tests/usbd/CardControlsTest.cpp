// SPDX-License-Identifier: GPL-2.0-or-later
// A card's clock selector through alsa-lib, against a control device that
// umockdev's ioctl emulation answers as the kernel would.
#include "HwTestBed.h"
#include "MockControls.h"
#include "platform/Status.h"
#include "usbd/CardControls.h"

#include <gtest/gtest.h>
#include <sound/asound.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace usbd {

static bool operator==(const SClockSourceItem& a, const SClockSourceItem& b)
{
    return a.name == b.name && a.valid == b.valid;
}

static void PrintTo(const SClockSourceItem& item, std::ostream* out)
{
    *out << "'" << item.name << "' " << (item.valid ? (*item.valid ? "valid" : "invalid") : "validity unknown");
}

namespace {

using test::CHwTestBed;
using test::CMockControls;
using test::EMockType;
using test::SMockElement;
using test::SMockWrite;

constexpr unsigned int kSelector = 3;
constexpr unsigned int kSpdifValidity = 4;
constexpr unsigned int kUnrelated = 1;

// The controls of a two-clock card: the selector, the validity of its second
// source by name, one by the clock's number (which names no item) and a
// volume that has nothing to do with clocks.
std::vector<SMockElement> TwoClockCard()
{
    return {
        {kUnrelated, "PCM Playback Volume", EMockType::Integer, {}, 40, true},
        {2, "Clock Source 1 Validity", EMockType::Boolean, {}, 1, false},
        {kSelector, "Audio 4x4 Clock Source", EMockType::Enumerated, {"Internal", "S/PDIF"}, 0, true},
        {kSpdifValidity, "S/PDIF Validity", EMockType::Boolean, {}, 0, false},
        {5, "Internal Validity", EMockType::Integer, {}, 1, false},
    };
}

class CardControlsTest : public ::testing::Test {
protected:
    // Card 1 of the recorded machine, its control device answered by `elements`.
    void Plug(std::vector<SMockElement> elements)
    {
        m_bed.Load("usb-card.umockdev");
        m_mock = std::make_unique<CMockControls>(std::move(elements));
        m_mock->Attach(m_bed.Get(), 1);
        m_controls = std::make_unique<CCardControls>(1);
    }

    CHwTestBed m_bed;
    std::unique_ptr<CMockControls> m_mock;
    std::unique_ptr<CCardControls> m_controls;
};

TEST_F(CardControlsTest, ReadsTheSourcesTheCurrentOneAndTheirValidity)
{
    Plug(TwoClockCard());
    ASSERT_TRUE(m_controls->HasSelector());
    EXPECT_GE(m_controls->EventFd(), 0);

    SClockSelector selector;
    ASSERT_EQ(m_controls->Read(selector), ERROR_SUCCESS);
    // "Internal Validity" is no boolean, so Internal's validity stays unknown.
    const std::vector<SClockSourceItem> expected = {{"Internal", std::nullopt}, {"S/PDIF", false}};
    EXPECT_EQ(selector.sources, expected);
    EXPECT_EQ(selector.current, 0u);

    m_mock->SetValue(kSelector, 1);
    m_mock->SetValue(kSpdifValidity, 1);
    ASSERT_EQ(m_controls->Read(selector), ERROR_SUCCESS);
    EXPECT_EQ(selector.current, 1u);
    EXPECT_EQ(selector.sources[1].valid, std::optional<bool>(true));
}

TEST_F(CardControlsTest, SelectWritesTheIndexTheCardReadsBack)
{
    Plug(TwoClockCard());
    ASSERT_EQ(m_controls->Select(1), ERROR_SUCCESS);
    const auto writes = m_mock->Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].numid, kSelector);
    EXPECT_EQ(writes[0].value, 1);

    SClockSelector selector;
    ASSERT_EQ(m_controls->Read(selector), ERROR_SUCCESS);
    EXPECT_EQ(selector.current, 1u);
}

TEST_F(CardControlsTest, RefusesWhatTheCardCannotDo)
{
    auto readOnly = TwoClockCard();
    readOnly[2].writable = false;
    // An element that ends in "Clock Source" but is no enumeration is no
    // selector; neither is a volume.
    const std::vector<SMockElement> noSelector = {
        {1, "PCM Playback Volume", EMockType::Integer, {}, 40, true},
        {2, "USB Clock Source", EMockType::Boolean, {}, 1, true},
    };
    struct SCase {
        const char* what;
        std::vector<SMockElement> elements;
        bool unplug;
        std::uint32_t index;
        std::uint32_t readStatus;
        std::uint32_t selectStatus;
        std::size_t writes;
    };
    const SCase cases[] = {
        {"an index past the sources", TwoClockCard(), false, 2, ERROR_SUCCESS, ERROR_INVALID_PARAMETER, 0},
        {"no selector", noSelector, false, 0, ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED, 0},
        {"a card that refuses the write", readOnly, false, 1, ERROR_SUCCESS, ERROR_GEN_FAILURE, 0},
        {"a card unplugged after opening", TwoClockCard(), true, 1, ERROR_DEVICE_NOT_CONNECTED,
            ERROR_DEVICE_NOT_CONNECTED, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CHwTestBed bed;
        bed.Load("usb-card.umockdev");
        CMockControls mock(c.elements);
        mock.Attach(bed.Get(), 1);
        CCardControls controls(1);
        if (c.unplug)
            mock.Unplug();
        SClockSelector selector;
        EXPECT_EQ(controls.Read(selector), c.readStatus);
        EXPECT_EQ(controls.Select(c.index), c.selectStatus);
        EXPECT_EQ(mock.Writes().size(), c.writes);
    }
}

TEST_F(CardControlsTest, ACardWithoutControlsHasNoSelector)
{
    // Card 0 has no control device; card 1's is gone before it answers.
    m_bed.Load("usb-card.umockdev");
    CMockControls gone(TwoClockCard());
    gone.Unplug();
    gone.Attach(m_bed.Get(), 1);
    for (int card : {0, 1, -1}) {
        SCOPED_TRACE(card);
        CCardControls controls(card);
        EXPECT_FALSE(controls.HasSelector());
        EXPECT_EQ(controls.EventFd(), -1);
        EXPECT_EQ(controls.Select(0), ERROR_NOT_SUPPORTED);
        EXPECT_FALSE(controls.DrainEvents());
    }
}

TEST_F(CardControlsTest, NamesFillingTheKernelsFieldsAreCutThere)
{
    // 44 bytes of element name and 64 of item name without a NUL, bytes that
    // are no UTF-8, and more items than a selector lists.
    const std::string name = std::string(44 - 13, 'x') + " Clock Source";
    const std::string item(64, '\xff');
    std::vector<std::string> items(CCardControls::kMaxSources + 1, "Input");
    items[0] = item + "tail";
    Plug({{7, name + "junk", EMockType::Enumerated, items, 0, true}});
    ASSERT_TRUE(m_controls->HasSelector());

    SClockSelector selector;
    ASSERT_EQ(m_controls->Read(selector), ERROR_SUCCESS);
    ASSERT_EQ(selector.sources.size(), CCardControls::kMaxSources);
    EXPECT_EQ(selector.sources[0].name, item);

    // The card selected a source past those listed: there is nothing to show.
    m_mock->SetValue(7, CCardControls::kMaxSources);
    EXPECT_EQ(m_controls->Read(selector), ERROR_GEN_FAILURE);
    EXPECT_EQ(m_controls->Select(CCardControls::kMaxSources), ERROR_INVALID_PARAMETER);
}

TEST_F(CardControlsTest, EventsSayWhetherAShownValueChanged)
{
    struct SCase {
        const char* what;
        unsigned int numid;
        unsigned int mask;
        bool changed;
    };
    const SCase cases[] = {
        {"the selector's value", kSelector, SNDRV_CTL_EVENT_MASK_VALUE, true},
        {"a validity", kSpdifValidity, SNDRV_CTL_EVENT_MASK_VALUE, true},
        {"a validity no item shows", 2, SNDRV_CTL_EVENT_MASK_VALUE, false},
        {"an unrelated value", kUnrelated, SNDRV_CTL_EVENT_MASK_VALUE, false},
        {"the selector's info", kSelector, SNDRV_CTL_EVENT_MASK_INFO, false},
        {"a control added", 9, SNDRV_CTL_EVENT_MASK_ADD, true},
    };
    Plug(TwoClockCard());
    EXPECT_FALSE(m_controls->DrainEvents());
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_mock->QueueEvent(c.numid, c.mask);
        EXPECT_EQ(m_controls->DrainEvents(), c.changed);
        EXPECT_TRUE(m_controls->HasSelector());
    }

    // Several pending events are all taken at once.
    m_mock->QueueEvent(kUnrelated, SNDRV_CTL_EVENT_MASK_VALUE);
    m_mock->QueueEvent(kSelector, SNDRV_CTL_EVENT_MASK_VALUE);
    EXPECT_TRUE(m_controls->DrainEvents());
    EXPECT_FALSE(m_controls->DrainEvents());

    // Controls removed: the selector is looked for again and is gone.
    m_mock->Remove(kSelector);
    EXPECT_TRUE(m_controls->DrainEvents());
    EXPECT_FALSE(m_controls->HasSelector());
    EXPECT_EQ(m_controls->Select(0), ERROR_NOT_SUPPORTED);
}

TEST_F(CardControlsTest, AnUnpluggedCardStopsReportingEvents)
{
    Plug(TwoClockCard());
    m_mock->QueueEvent(kSelector, SNDRV_CTL_EVENT_MASK_VALUE);
    m_mock->Unplug();
    EXPECT_FALSE(m_controls->DrainEvents());
    EXPECT_EQ(m_controls->Select(0), ERROR_DEVICE_NOT_CONNECTED);
}

} // namespace

} // namespace usbd
