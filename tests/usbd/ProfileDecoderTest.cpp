// SPDX-License-Identifier: GPL-2.0-or-later
// The profiler's events, built the way the profiler builds them, whole,
// from older daemons, and broken.
#include "usbd/ProfileDecoder.h"

#include <gtest/gtest.h>
#include <spa/param/profiler.h>
#include <spa/pod/builder.h>

#include <cstring>
#include <vector>

namespace {

using usbd::DecodeProfile;
using usbd::SProfileCycle;

// What one cycle carries; a field left out is not written.
struct SCycleShape {
    // nullopt leaves out the whole info block; a number is written as its last field.
    std::optional<std::int32_t> xrunCount = 0;
    // Writes the info struct with only its first four fields, without the trailing xrun Int.
    bool infoWithoutXruns = false;
    // The decoder reads the denominator as the rate, so the 1/48000 default decodes to 48000.
    std::optional<spa_fraction> rate = spa_fraction{1, 48000};
    std::int64_t duration = 256;
    std::optional<std::int32_t> driverId = 42;
    std::int32_t driverStatus = 3;
    std::vector<std::int32_t> followerStatus;
};

class CPodBuffer {
public:
    // m_words is declared before m_builder, so the storage exists before the builder is pointed at
    // it: 4096 words give 32768 bytes, aligned to 8.
    CPodBuffer() : m_words(4096), m_builder(SPA_POD_BUILDER_INIT(m_words.data(), static_cast<std::uint32_t>(m_words.size() * 8))) {}

    spa_pod_builder* Builder() { return &m_builder; }
    const void* Data() const { return m_words.data(); }
    // The builder's write offset, which is the number of bytes built so far.
    std::size_t Size() const { return m_builder.state.offset; }
    std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(m_words.data()); }

private:
    std::vector<std::uint64_t> m_words;
    spa_pod_builder m_builder;
};

// One driver or follower block: the id comes first and the status seventh; the other fields are
// fixed fillers.
void AddBlock(spa_pod_builder* b, std::uint32_t key, std::int32_t id, std::int32_t status)
{
    const spa_fraction latency = SPA_FRACTION(256, 48000);
    spa_pod_builder_prop(b, key, 0);
    spa_pod_builder_add_struct(b, SPA_POD_Int(id), SPA_POD_String("node"), SPA_POD_Long(1), SPA_POD_Long(2),
                               SPA_POD_Long(3), SPA_POD_Long(4), SPA_POD_Int(status),
                               SPA_POD_Fraction(&latency));
}

void AddCycle(spa_pod_builder* b, const SCycleShape& shape)
{
    spa_pod_frame object{};
    spa_pod_builder_push_object(b, &object, SPA_TYPE_OBJECT_Profiler, 0);
    if (shape.xrunCount) {
        spa_pod_builder_prop(b, SPA_PROFILER_info, 0);
        if (shape.infoWithoutXruns)
            spa_pod_builder_add_struct(b, SPA_POD_Long(7), SPA_POD_Float(0.1f), SPA_POD_Float(0.2f),
                                       SPA_POD_Float(0.3f));
        else
            spa_pod_builder_add_struct(b, SPA_POD_Long(7), SPA_POD_Float(0.1f), SPA_POD_Float(0.2f),
                                       SPA_POD_Float(0.3f), SPA_POD_Int(*shape.xrunCount));
    }
    if (shape.rate) {
        spa_pod_builder_prop(b, SPA_PROFILER_clock, 0);
        // The rate fraction is the fifth field and the duration the seventh; the other fields are
        // fixed fillers.
        spa_pod_builder_add_struct(b, SPA_POD_Int(0), SPA_POD_Int(42), SPA_POD_String("clock"), SPA_POD_Long(100),
                                   SPA_POD_Fraction(&*shape.rate), SPA_POD_Long(1000), SPA_POD_Long(shape.duration),
                                   SPA_POD_Long(0), SPA_POD_Double(1.0), SPA_POD_Long(200));
    }
    if (shape.driverId)
        AddBlock(b, SPA_PROFILER_driverBlock, *shape.driverId, shape.driverStatus);
    for (const std::int32_t status : shape.followerStatus)
        AddBlock(b, SPA_PROFILER_followerBlock, 50, status);
    spa_pod_builder_pop(b, &object);
}

// Wraps the cycles in one outer struct, as the event carries them, and decodes exactly the bytes
// that were built.
std::vector<SProfileCycle> Decode(const std::vector<SCycleShape>& cycles)
{
    CPodBuffer buffer;
    spa_pod_frame outer{};
    spa_pod_builder_push_struct(buffer.Builder(), &outer);
    for (const SCycleShape& shape : cycles)
        AddCycle(buffer.Builder(), shape);
    spa_pod_builder_pop(buffer.Builder(), &outer);
    return DecodeProfile(buffer.Data(), buffer.Size());
}

TEST(ProfileDecoderTest, DecodesEachCycleOfAProfileEvent)
{
    SCycleShape late;
    late.xrunCount = 3;
    late.rate = spa_fraction{1, 44100};
    late.duration = 64;
    late.driverStatus = 2;
    // Status 3 counts as finished and the others do not. The driver (2) plus the followers with 1
    // and 0 gives 3 unfinished blocks.
    late.followerStatus = {3, 1, 0, 3};
    const auto cycles = Decode({SCycleShape{}, late});
    ASSERT_EQ(cycles.size(), 2U);

    EXPECT_EQ(cycles[0].driverId, 42U);
    EXPECT_EQ(cycles[0].xrunCount, 0);
    EXPECT_EQ(cycles[0].rate, 48000U);
    EXPECT_EQ(cycles[0].duration, 256U);
    EXPECT_EQ(cycles[0].unfinishedBlocks, 0U);

    EXPECT_EQ(cycles[1].xrunCount, 3);
    EXPECT_EQ(cycles[1].rate, 44100U);
    EXPECT_EQ(cycles[1].duration, 64U);
    // The driver and two followers did not finish.
    EXPECT_EQ(cycles[1].unfinishedBlocks, 3U);
}

TEST(ProfileDecoderTest, FieldsThatDoNotParseAreLeftOut)
{
    SCycleShape olderInfo;
    olderInfo.infoWithoutXruns = true;
    SCycleShape noDriver;
    noDriver.driverId.reset();
    noDriver.followerStatus = {1};
    SCycleShape zeroRate;
    // A zero numerator gives no rate, and a negative duration gives no duration.
    zeroRate.rate = spa_fraction{0, 48000};
    zeroRate.duration = -5;
    SCycleShape negativeDriver;
    negativeDriver.driverId = -1;

    const auto cycles = Decode({olderInfo, noDriver, zeroRate, negativeDriver});
    ASSERT_EQ(cycles.size(), 4U);
    // A missing field drops only itself: the older info block still yields a rate.
    EXPECT_EQ(cycles[0].xrunCount, std::nullopt);
    EXPECT_EQ(cycles[0].rate, 48000U);
    EXPECT_EQ(cycles[1].driverId, std::nullopt);
    // Without a driver block, the follower with status 1 still counts as unfinished.
    EXPECT_EQ(cycles[1].unfinishedBlocks, 1U);
    EXPECT_EQ(cycles[2].rate, std::nullopt);
    EXPECT_EQ(cycles[2].duration, std::nullopt);
    // A negative id cannot be a driver id, so it is left out.
    EXPECT_EQ(cycles[3].driverId, std::nullopt);
}

TEST(ProfileDecoderTest, ObjectsOfOtherTypesAndOtherKeysAreSkipped)
{
    CPodBuffer buffer;
    spa_pod_builder* b = buffer.Builder();
    spa_pod_frame outer{};
    spa_pod_frame other{};
    // The outer struct starts with a bare Int and a Props object that carries the info key; both
    // must be passed over.
    spa_pod_builder_push_struct(b, &outer);
    spa_pod_builder_int(b, 5);
    spa_pod_builder_push_object(b, &other, SPA_TYPE_OBJECT_Props, 0);
    spa_pod_builder_prop(b, SPA_PROFILER_info, 0);
    spa_pod_builder_int(b, 1);
    spa_pod_builder_pop(b, &other);
    AddCycle(b, SCycleShape{});
    spa_pod_builder_pop(b, &outer);
    const auto cycles = DecodeProfile(buffer.Data(), buffer.Size());
    ASSERT_EQ(cycles.size(), 1U);
    EXPECT_EQ(cycles[0].driverId, 42U);
}

TEST(ProfileDecoderTest, BrokenBytesDecodeToNothingOrLess)
{
    CPodBuffer whole;
    spa_pod_frame outer{};
    spa_pod_builder_push_struct(whole.Builder(), &outer);
    AddCycle(whole.Builder(), SCycleShape{});
    spa_pod_builder_pop(whole.Builder(), &outer);
    const std::size_t size = whole.Size();
    ASSERT_EQ(DecodeProfile(whole.Data(), size).size(), 1U);

    // A null pointer, no bytes at all, and 7 bytes, one short of a pod header, all decode to
    // nothing.
    EXPECT_TRUE(DecodeProfile(nullptr, size).empty());
    EXPECT_TRUE(DecodeProfile(whole.Data(), 0).empty());
    EXPECT_TRUE(DecodeProfile(whole.Data(), 7).empty());
    // Every cut short of the whole: the outer size no longer fits.
    for (std::size_t cut = 8; cut < size; cut += 8)
        EXPECT_TRUE(DecodeProfile(whole.Data(), cut).empty()) << cut;

    // Sizes inside that claim more than there is: the outer struct's
    // bytes stay the bound.
    const struct {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
    } corruptions[] = {
        {"outer type", 4, SPA_TYPE_Object},
        {"object size huge", 8, 0xfffffff0U},
        {"object size too small for its header", 8, 4},
        {"first value size huge", 32, 0xfffffff0U},
        {"first value of another type", 36, SPA_TYPE_Int},
    };
    for (const auto& corruption : corruptions) {
        CPodBuffer copy;
        // Each corruption works on a fresh copy, so `whole` stays intact for the next one.
        std::memcpy(copy.Bytes(), whole.Data(), size);
        std::memcpy(copy.Bytes() + corruption.offset, &corruption.value, sizeof(corruption.value));
        const auto cycles = DecodeProfile(copy.Data(), size);
        // The outer struct spans bytes 0-7. The object header and body take bytes 8-23, and the
        // info prop's key and flags bytes 24-31. So 32 is the info value's size and 36 its type.
        EXPECT_LE(cycles.size(), 1U) << corruption.name;
        for (const SProfileCycle& cycle : cycles)
            EXPECT_EQ(cycle.xrunCount, std::nullopt) << corruption.name;
    }
}

TEST(ProfileDecoderTest, AFieldWrappedInAChoiceIsNotFollowed)
{
    // libspa's own struct parser reads a Choice's child by the size the child
    // claims; a lying one sent it far outside the event.
    for (const std::uint32_t childSize : {4U, 0xfffffff0U}) {
        CPodBuffer buffer;
        spa_pod_builder* b = buffer.Builder();
        spa_pod_frame outer{};
        spa_pod_frame object{};
        spa_pod_frame info{};
        spa_pod_frame choice{};
        spa_pod_builder_push_struct(b, &outer);
        spa_pod_builder_push_object(b, &object, SPA_TYPE_OBJECT_Profiler, 0);
        spa_pod_builder_prop(b, SPA_PROFILER_info, 0);
        spa_pod_builder_push_struct(b, &info);
        spa_pod_builder_long(b, 7);
        for (int i = 0; i < 3; ++i)
            spa_pod_builder_float(b, 0.5f);
        const std::uint32_t choiceAt = b->state.offset;
        // A None choice holding one Int, placed where the xrun count belongs.
        spa_pod_builder_push_choice(b, &choice, SPA_CHOICE_None, 0);
        spa_pod_builder_int(b, 9);
        spa_pod_builder_pop(b, &choice);
        spa_pod_builder_pop(b, &info);
        spa_pod_builder_pop(b, &object);
        spa_pod_builder_pop(b, &outer);
        // The choice's header and body header, then its child's size.
        std::memcpy(buffer.Bytes() + choiceAt + 16, &childSize, sizeof(childSize));

        const auto cycles = DecodeProfile(buffer.Data(), buffer.Size());
        // 4 is the Int child's true size, yet the count is still left out: any Choice in that
        // place is refused, not only one whose size lies.
        ASSERT_EQ(cycles.size(), 1U) << childSize;
        EXPECT_EQ(cycles[0].xrunCount, std::nullopt) << childSize;
    }
}

} // namespace
