// SPDX-License-Identifier: GPL-2.0-or-later
// Scenario files and state files: defaults, refusals that name the field,
// and the state laid over a scenario.
#include "sim/PersistentState.h"
#include "sim/Scenario.h"
#include "sim/SimModel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;
using sim::CPersistentState;
using sim::CScenario;
using sim::CScenarioError;

// Returns the message of the CScenarioError that ParseText throws for the text, or the word
// "accepted" when the parse succeeds, so each case below compares one string; an exception of any
// other type is not caught and fails the test.
std::string RefusalOf(const std::string& text)
{
    try {
        // The parsed model is thrown away; only whether the parse throws, and with what message,
        // matters here.
        CScenario::ParseText(text);
    } catch (const CScenarioError& error) {
        return error.what();
    }
    // "accepted" starts with none of the expected field paths, so a scenario that should be
    // refused fails the prefix check and the failure message shows this word.
    return "accepted";
}

TEST(SimScenario, FieldsLeftOutTakeTheirDefaults)
{
    // Only two device ids are given, so every other setting and device field below must come from
    // the parser's defaults.
    const sim::SModelData data = CScenario::Parse(json::parse(R"({"devices": [{"id": 7}, {"id": 8}]})"));
    EXPECT_EQ(data.settings.interfaceMajor, 3u);
    EXPECT_EQ(data.settings.currentSamplingRate, 48000u);
    EXPECT_EQ(data.settings.streamingMode, 4u);
    EXPECT_EQ(data.settings.asioBufferSize, 512u);
    ASSERT_EQ(data.devices.size(), 2u);
    // The second device, given no ranking, still gets ranking 1.
    EXPECT_EQ(data.devices[1].ranking, 1u);
    EXPECT_TRUE(data.devices[0].connected);
    EXPECT_EQ(data.devices[0].currentClockSource, 1u);
    // Serials left out must still differ between devices, because two devices with the same serial
    // are refused (the devices[1].serial case below).
    EXPECT_NE(data.devices[0].serial, data.devices[1].serial);
}

TEST(SimScenario, TheDesignExampleAndItsOwnPictureAreAccepted)
{
    const char* example = R"({
      "interfaceVersion": [3, 1], "driverVersion": [1, 20, 300], "asioNameMode": 1,
      "samplingRateMode": 1, "currentSamplingRate": 48000, "streamingMode": 4, "asioBufferSize": 512,
      "clockMaster": 0, "streaming": false, "dropOuts": 0,
      "devices": [{"id": 4096, "name": "Merlox Studio 2x2", "serial": "MX22-000123", "connected": true,
        "samplingRates": [44100, 48000, 88200, 96000],
        "clockSources": [{"type": 0, "id": 1, "name": "Internal"}, {"type": 1, "id": 2, "name": "S/PDIF"}],
        "currentClockSource": 1,
        "inputs":  [{"id": 65536, "hardwareName": "Analog In 1", "name": "In 1"}],
        "outputs": [{"id": 131072, "hardwareName": "Analog Out 1", "name": "Out 1"}],
        "plugs": {"audioIn": {"state": 4, "status": 3758096499}}}]})";
    // The example spells out most fields, including a plug with a status that still fits in 32
    // bits.
    const sim::SModelData data = CScenario::ParseText(example);
    // A plug written in the scenario comes back marked pinned.
    EXPECT_TRUE(data.devices.at(0).plugs[sim::kAudioIn].pinned);
    json picture = CScenario::ToJson(data);
    // Parsing a picture and drawing it again must give the same picture, so ToJson output is a
    // fixed point of Parse followed by ToJson; the example text itself is not compared, because
    // its picture also holds the defaults.
    EXPECT_EQ(CScenario::ToJson(CScenario::Parse(picture)), picture);
    // The same fixed-point check for the built-in Demonstration model.
    EXPECT_EQ(CScenario::ToJson(CScenario::Demonstration()),
              CScenario::ToJson(CScenario::Parse(CScenario::ToJson(CScenario::Demonstration()))));
}

TEST(SimScenario, RefusalsNameTheField)
{
    // Each case pairs a refused scenario with the start its message must have: the path to the
    // offending field, then often a reason such as "required" or "unknown field".
    const struct {
        const char* scenario;
        const char* field;
    } cases[] = {
        {R"([])", "top level"},
        {R"({"devices": [{"id": 1}], "colour": 3})", "colour: unknown field"},
        {R"({"interfaceVersion": [3]})", "interfaceVersion:"},
        {R"({"interfaceVersion": [256, 0]})", "interfaceVersion[0]:"},
        {R"({"asioBufferSize": -1})", "asioBufferSize:"},
        {R"({"currentSamplingRate": 4294967296})", "currentSamplingRate:"},
        {R"({"streaming": 1})", "streaming:"},
        {R"({"devices": {}})", "devices:"},
        {R"({"devices": [{"name": "x"}]})", "devices[0].id: required"},
        {R"({"devices": [{"id": 1}, {"id": 1}]})", "devices[1].id:"},
        {R"({"devices": [{"id": 1, "serial": "A"}, {"id": 2, "serial": "A"}]})", "devices[1].serial:"},
        {R"({"devices": [{"id": 1, "name": "0123456789012345678901234567890123456789"}]})", "devices[0].name:"},
        {R"({"devices": [{"id": 1, "name": "a\u0000b"}]})", "devices[0].name:"},
        {R"({"devices": [{"id": 1, "samplingRates": [1,2,3,4,5,6,7,8,9]}]})", "devices[0].samplingRates:"},
        {R"({"devices": [{"id": 1, "samplingRates": [48000, 0]}]})", "devices[0].samplingRates[1]:"},
        {R"({"devices": [{"id": 1, "currentClockSource": 5}]})", "devices[0].currentClockSource:"},
        {R"({"devices": [{"id": 1, "clockSources": [{"id": 1}, {"id": 1}]}]})", "devices[0].clockSources[1].id:"},
        {R"({"devices": [{"id": 1, "inputs": [{"id": 5}]}, {"id": 2, "outputs": [{"id": 5}]}]})", "devices[1].outputs[0].id:"},
        {R"({"devices": [{"id": 1, "plugs": {"audioIn": {"status": 1}}}]})", "devices[0].plugs.audioIn.state: required"},
        {R"({"devices": [{"id": 1, "plugs": {"midiIn": {"state": 1}}}]})", "devices[0].plugs.midiIn: unknown field"},
        {R"({"devices": [)", "not valid JSON"},
        {R"({"dropOuts": 1e999})", "dropOuts: number out of range"},
    };
    // Cases cover the top level, a single field, an element of an array, a nested device field, a
    // plug and text that is not JSON at all.
    for (const auto& c : cases) {
        const std::string refusal = RefusalOf(c.scenario);
        // rfind(prefix, 0) tries a match only at position 0, so it gives 0 exactly when the
        // message begins with the prefix and npos otherwise; a message "devices[0].name: ..."
        // against "devices[0].name:" gives 0.
        EXPECT_EQ(refusal.rfind(c.field, 0), 0u) << c.scenario << " gave: " << refusal;
    }
}

// However long the offending text, a refusal quotes only the start of it.
TEST(SimScenario, RefusalsOfHugeTextsNameTheFieldAndQuoteItsStart)
{
    // 1 << 18 is 262144, so each offending number or key is over 256 KiB of text, far beyond the
    // 300-byte bound checked below.
    const std::string digits(1 << 18, '9');
    const std::string letters(1 << 18, 'k');
    // Besides huge numbers at several depths, the cases hold a 262144-letter unknown key, whose
    // refusal starts with the key itself, and texts cut off inside a string or a literal, which
    // are refused as invalid JSON.
    const struct {
        std::string scenario;
        const char* start;
    } cases[] = {
        {R"({"dropOuts": )" + digits + "}", "dropOuts: number out of range: '9999"},
        {R"({"devices": [{"id": 1}, {"id": 2, "inputs": [{"id": 3}, {"id": -)" + digits + "}]}]}",
         "devices[1].inputs[1].id: number out of range: '-999"},
        {R"({"devices": [{"id": 1, "clockSources": [], "samplingRates": [)" + digits + "]}]}",
         "devices[0].samplingRates[0]: number out of range"},
        {digits, "top level: number out of range"},
        {R"({")" + letters + R"(": 1})", "kkkk"},
        {R"({"devices": [{"id": 1, "name": ")" + letters + "\n", "not valid JSON"},
        {R"({"devices": [{"id": 1, "name": tr)" + letters + "}]}", "not valid JSON"},
    };
    for (const auto& c : cases) {
        const std::string refusal = RefusalOf(c.scenario);
        // Only the first 200 characters of a wrong refusal are printed, so a failure does not
        // flood the log.
        EXPECT_EQ(refusal.rfind(c.start, 0), 0u) << refusal.substr(0, 200);
        // The whole message must stay under 300 bytes although the value it refers to is 262144
        // bytes long, so a refusal can quote only a short start of that value.
        EXPECT_LT(refusal.size(), 300u) << refusal.substr(0, 200);
    }
}

TEST(SimScenario, AtMost64DevicesAnd256ChannelsEachWay)
{
    json devices = json::array();
    // 65 devices, one more than the limit of 64, refused as a whole at "devices:".
    for (int i = 0; i < 65; ++i)
        devices.push_back({{"id", i}});
    // dump() turns the built object into text, so the refusal goes through ParseText as a scenario
    // file would.
    EXPECT_EQ(RefusalOf(json {{"devices", devices}}.dump()).rfind("devices:", 0), 0u);

    devices = json::array();
    // Two devices with 129 inputs each: device 0 alone is accepted, and the refusal names
    // devices[1].inputs, where the running total reaches 129 + 129 = 258, past the 256 allowed.
    for (int d = 0; d < 2; ++d) {
        json inputs = json::array();
        for (int c = 0; c < 129; ++c)
            inputs.push_back({{"id", d * 1000 + c}});
        devices.push_back({{"id", d}, {"inputs", inputs}});
    }
    EXPECT_EQ(RefusalOf(json {{"devices", devices}}.dump()).rfind("devices[1].inputs:", 0), 0u);
}

TEST(SimPersistentState, TheStateWinsForWhatItNamesAndKeepsTheOrderOfTies)
{
    // Three devices; device 1 has a single input named "A".
    sim::SModelData data = CScenario::Parse(json::parse(R"({"devices": [
        {"id": 1, "inputs": [{"id": 10, "name": "A"}]}, {"id": 2}, {"id": 3}]})"));
    // Devices 3 and 1 tie at ranking 0, device 42 is not in the scenario, input 99 does not exist
    // and device 2 asks for clock source 77.
    const json state = json::parse(R"({"asioBufferSize": 1024, "streamingMode": 8,
        "devices": [{"id": 3, "ranking": 0, "name": "Three"},
                    {"id": 1, "ranking": 0, "currentClockSource": 2, "inputs": [{"id": 10, "name": "Vox"}, {"id": 99, "name": "gone"}]},
                    {"id": 42, "name": "not in the scenario"},
                    {"id": 2, "ranking": 1, "currentClockSource": 77}]})");
    // Apply changes data in place; parts of the state that name nothing in the scenario are passed
    // over.
    CPersistentState::Apply(state, data);
    const sim::CSimModel model(data);
    // Only three devices are listed, so device 42 from the state added nothing.
    const auto listed = model.ConnectedDevices();
    ASSERT_EQ(listed.size(), 3u);
    // Device 3 comes before device 1 although both have ranking 0: a tie keeps the order the state
    // lists the devices in.
    EXPECT_EQ(listed[0]->id, 3u);
    EXPECT_EQ(listed[0]->name, "Three");
    EXPECT_EQ(listed[1]->id, 1u);
    EXPECT_EQ(listed[1]->currentClockSource, 2u);
    EXPECT_EQ(listed[1]->inputs[0].name, "Vox");
    // listed[2] is device 2, whose wish for clock source 77 was dropped, leaving the default 1.
    EXPECT_EQ(listed[2]->currentClockSource, 1u) << "a clock source the device lacks is ignored";
    EXPECT_EQ(model.Data().settings.asioBufferSize, 1024u);
    EXPECT_EQ(model.Data().settings.streamingMode, 8u);

    // What a snapshot holds comes back unchanged.
    sim::SModelData again = CScenario::Parse(json::parse(R"({"devices": [
        {"id": 1, "inputs": [{"id": 10}]}, {"id": 2}, {"id": 3}]})"));
    // The snapshot is laid over a fresh parse of the same devices, where input 10 has no name;
    // snapshotting the result must give the same JSON, so Apply takes back everything Snapshot
    // writes, "Vox" included.
    CPersistentState::Apply(CPersistentState::Snapshot(model.Data()), again);
    EXPECT_EQ(CPersistentState::Snapshot(sim::CSimModel(again).Data()), CPersistentState::Snapshot(model.Data()));
}

TEST(SimPersistentState, AStateOfTheWrongShapeIsRefusedByField)
{
    // A state is checked with the same error type as a scenario: a name that is a number, a name
    // of 40 characters as in the devices[0].name case above, and a buffer size given as a string
    // are each refused.
    sim::SModelData data = CScenario::Demonstration();
    EXPECT_THROW(CPersistentState::Apply(json::parse(R"({"devices": [{"id": 4096, "name": 5}]})"), data),
                 CScenarioError);
    EXPECT_THROW(CPersistentState::Apply(json::parse(R"({"devices": [{"id": 4096, "name": "0123456789012345678901234567890123456789"}]})"), data),
                 CScenarioError);
    EXPECT_THROW(CPersistentState::Apply(json::parse(R"({"asioBufferSize": "big"})"), data), CScenarioError);
}

} // namespace
