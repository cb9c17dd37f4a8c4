/*
 * Pins down the saved state's byte format and how a base saves, loads, judges and compares it,
 * including states that are short, long, out of range or interrupted by a file record. Expected
 * chunks are built by a separate encoder, so an encoding error shared by saving and loading would
 * still show. Loading is lenient: it clamps, skips or fills in values and tells the engine about
 * the parameters, whereas StateProblem refuses bad input and changes nothing. Presets and the
 * bounds of StateBuffer are checked last.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/StateFileRecord.h"
#include "tests/framework/RecordingBase.h"

namespace
{
// Encodes the chunk byte by byte, independently of the code under test.
StateBuffer Chunk(const std::vector<double>& values)
{
    StateBuffer chunk;
    for (double v : values)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
        {
            // Shifting takes the lowest byte first whatever the machine's byte order. For 1.0, i =
            // 6 gives 0xF0 and i = 7 gives 0x3F.
            const uint8_t byte = static_cast<uint8_t>(bits >> (8 * i));
            chunk.PutBytes(&byte, 1);
        }
    }
    return chunk;
}

std::vector<double> Values(const IEffectBase& base)
{
    std::vector<double> v;
    v.reserve(static_cast<size_t>(base.ParamCount()));
    for (int i = 0; i < base.ParamCount(); ++i)
        v.push_back(base.ParamAt(i)->Value());
    return v;
}

std::vector<uint8_t> Bytes(const StateBuffer& b)
{
    // Comparing bytes is stricter than comparing doubles: 0.0 and -0.0 are equal as values but
    // differ in their top byte.
    return std::vector<uint8_t>(b.Data(), b.Data() + b.Size());
}
}

TEST(State, DefaultChunkIsFortyEightLittleEndianBytes)
{
    RecordingBase base;
    StateBuffer state;
    ASSERT_TRUE(base.SaveState(state));
    ASSERT_EQ(state.Size(), 48);
    std::vector<uint8_t> expected(48, 0);
    // 1.0 = 0x3FF0000000000000, highest byte last: SourceWidth, Quality, Diffuse EQ.
    for (int slot : {2, 4, 5})
    {
        // Slot 2 fills bytes 16 to 23, so its two nonzero bytes are 22 and 23.
        expected[8 * static_cast<size_t>(slot) + 6] = 0xF0;
        expected[8 * static_cast<size_t>(slot) + 7] = 0x3F;
    }
    EXPECT_EQ(Bytes(state), expected);

    base.ParamAt(0)->SetValue(-12.5);  // 0xC029000000000000
    state.Clear();
    base.SaveState(state);
    EXPECT_EQ(state.Data()[6], 0x29);
    EXPECT_EQ(state.Data()[7], 0xC0);
    EXPECT_EQ(Bytes(state), Bytes(Chunk({-12.5, 0, 1, 0, 1, 1})));
}

TEST(State, SavedStateReloadsToTheSameValues)
{
    RecordingBase base;
    // Each value differs from its parameter's default (0, 0, 1, 0, 1, 1), so one that failed to
    // load would show.
    const std::vector<double> set = {-179.25, 33.3, 45.5, -6.0, 0.0, 0.0};
    for (int i = 0; i < base.ParamCount(); ++i)
        base.ParamAt(i)->SetValue(set[static_cast<size_t>(i)]);
    StateBuffer saved;
    base.SaveState(saved);

    RecordingBase other;
    EXPECT_EQ(other.LoadState(saved, 0), 48);
    EXPECT_EQ(Values(other), set);
    EXPECT_TRUE(other.StateEquals(saved, 0));
    StateBuffer again;
    other.SaveState(again);
    EXPECT_EQ(Bytes(again), Bytes(saved));
}

// Short and long chunks: what is read, what defaults, what is kept, what is returned.
TEST(State, ChunksOfOtherLengths)
{
    const struct
    {
        // A result of 48 is the position after the sixth value, even if a seventh follows; -1
        // means values were missing. The values that were present are applied in both cases.
        std::vector<double> chunk;
        int result;
        std::vector<double> after;
    } cases[] = {
        // Elevation and Azimuth read; SourceWidth gets 0 clamped to 1; Gain
        // kept; Quality and Diffuse EQ, which a state from before them lacks,
        // take the value such a state stands for: 0.
        {{10, 20}, -1, {10, 20, 1, 3, 0, 0}},
        {{10, 20, 30, 4}, -1, {10, 20, 30, 4, 0, 0}},
        // The first versions' 40 bytes: their fifth value was always 0.
        {{10, 20, 30, 4, 0}, -1, {10, 20, 30, 4, 0, 0}},
        {{10, 20, 30, 4, 1}, -1, {10, 20, 30, 4, 1, 0}},
        {{10, 20, 30, 4, 1, 1}, 48, {10, 20, 30, 4, 1, 1}},
        {{10, 20, 30, 4, 0, 1, 99}, 48, {10, 20, 30, 4, 0, 1}},
        // Clamped into range.
        {{500, -1000, 0.5, 13, 2, -3}, 48, {180, -90, 1, 12, 1, 0}},
    };
    for (const auto& c : cases)
    {
        RecordingBase base;
        // 3 is neither the default nor the 0 used for missing values, so a kept Gain can be told
        // from a reset one.
        base.ParamAt(3)->SetValue(3.0);
        EXPECT_EQ(base.LoadState(Chunk(c.chunk), 0), c.result) << c.chunk.size();
        EXPECT_EQ(Values(base), c.after) << c.chunk.size();
        // The engine is told about all six parameters, even those the chunk had no value for.
        EXPECT_EQ(base.events, std::vector<std::string>(
                                   {"changed 0", "changed 1", "changed 2", "changed 3", "changed 4", "changed 5"}))
            << c.chunk.size();
    }
}

// The chosen file's record between values is skipped: after it come the
// values of parameters added later, or nothing, as in a state written before them.
TEST(State, AFileRecordBetweenValuesIsSkipped)
{
    const auto withRecord = [](const std::vector<double>& before, const std::vector<double>& after) {
        StateBuffer state = Chunk(before);
        EXPECT_TRUE(AppendFileRecord(state, "/home/me/mine.sofa"));
        const StateBuffer rest = Chunk(after);
        // The record ends on an 8-byte boundary, so the values after it stay aligned.
        state.PutBytes(rest.Data(), rest.Size());
        return state;
    };
    const StateBuffer written = withRecord({10, 20, 30, 4, 1}, {1});
    const struct
    {
        StateBuffer state;
        // The returned position includes the record: for the complete state it is the whole size,
        // not 48.
        int result;
        std::vector<double> after;
        // A state that lacks the sixth value is unequal even right after loading it, although the
        // parameter then holds the 0 that the missing value stands for.
        bool equal;
    } cases[] = {
        {withRecord({10, 20}, {}), -1, {10, 20, 1, 3, 0, 0}, false},
        // The version that first wrote records: five values, then the record.
        {withRecord({10, 20, 30, 4, 0}, {}), -1, {10, 20, 30, 4, 0, 0}, false},
        // This version's: the record keeps its place, later values follow it.
        {written, written.Size(), {10, 20, 30, 4, 1, 1}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state.Size());
        RecordingBase base;
        base.ParamAt(3)->SetValue(3.0);
        // The record's tag reads as NaN, yet no problem is reported, whereas a NaN among plain
        // values is one.
        EXPECT_EQ(base.StateProblem(c.state), "");
        EXPECT_EQ(base.LoadState(c.state, 0), c.result);
        EXPECT_EQ(Values(base), c.after);
        EXPECT_EQ(base.StateEquals(c.state, 0), c.equal);
    }
    // A reader of five values finds the record where it always was.
    std::string path;
    EXPECT_TRUE(FindFileRecord(written, 40, path));
    EXPECT_EQ(path, "/home/me/mine.sofa");
}

TEST(State, NonFiniteValuesInAChunkAreSkipped)
{
    RecordingBase base;
    base.ParamAt(1)->SetValue(-30.0);
    base.ParamAt(3)->SetValue(6.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The three non-finite entries leave -30, 6 and the default 1 in place. They still count as
    // read, so the result is 48, and their parameters are still reported as changed.
    EXPECT_EQ(base.LoadState(Chunk({90, nan, 2, -inf, 0, inf}), 0), 48);
    EXPECT_EQ(Values(base), std::vector<double>({90, -30, 2, 6, 0, 1}));
    EXPECT_EQ(base.Count("changed"), 6);
}

// The rule a restore from outside follows, before anything is loaded. Values
// past the parameters are not read, so they are not judged.
TEST(State, StateProblemJudgesSizesAndTheValuesRead)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    StateBuffer empty, seven, large;
    seven.PutBytes("1234567", 7);
    // 4104 bytes is one value above the limit of 4096, so the size is refused although it is a
    // multiple of 8.
    const std::vector<uint8_t> zeros(4104, 0);
    large.PutBytes(zeros.data(), 4104);
    StateBuffer exactlyLargest = Chunk({0, 0, 1, 0, 1, 1});
    // 48 bytes of values plus 4048 zeros give exactly 4096, the largest size accepted.
    exactlyLargest.PutBytes(zeros.data(), 4096 - 48);
    const struct
    {
        StateBuffer state;
        // An empty text means the state is acceptable. Messages count values from 1, so "value 5"
        // is slot 4. 1e308 is refused there but passes as a seventh value, and a short chunk such
        // as {10} is no problem.
        std::string problem;
    } cases[] = {
        {empty, "is empty"},
        {seven, "holds 7 bytes, not a whole number of 8-byte values"},
        {large, "is larger than 4096 bytes"},
        {exactlyLargest, ""},
        {Chunk({10}), ""},
        {Chunk({10, 20, 30, 4, 0.5, 1, 1e308}), ""},
        {Chunk({180, -90, 1, 12, 1}), ""},
        {Chunk({180.5, 0, 1, 0, 0}), "holds 180.5 as value 1, outside -180 to 180"},
        {Chunk({0, 0, 1, 0, 1e308}), "holds 1e+308 as value 5, outside 0 to 1"},
        {Chunk({0, 0, 1, 0, 1, 2}), "holds 2 as value 6, outside 0 to 1"},
        {Chunk({0, nan}), "holds nan as value 2, not a finite number"},
        {Chunk({0, 0, -std::numeric_limits<double>::infinity()}), "holds -inf as value 3, not a finite number"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state.Size());
        RecordingBase base;
        EXPECT_EQ(base.StateProblem(c.state), c.problem);
        // Judging a state calls no hooks, so it can't disturb a running engine.
        EXPECT_TRUE(base.events.empty());
    }
}

TEST(State, StateEquals)
{
    RecordingBase base;
    base.ParamAt(3)->SetValue(-6.0);
    const struct
    {
        std::vector<double> chunk;
        // Counts whole values, not bytes as the offsets of GetDouble and FindFileRecord do: 1
        // skips the leading 42. A negative start gives false.
        int startPos;
        // Equality has a tolerance: a difference of 0.000001 passes, 0.001 does not. Extra values
        // at the end are ignored, while a missing value or a NaN makes the states unequal.
        bool equal;
    } cases[] = {
        {{0, 0, 1, -6, 1, 1}, 0, true},      {{0, 0, 1, -6.000001, 1, 1}, 0, true},
        {{0, 0, 1, -6.001, 1, 1}, 0, false}, {{0, 0, 1, -6, 1}, 0, false},
        {{0, 0, 1, -6, 1, 1, 42}, 0, true},  {{42, 0, 0, 1, -6, 1, 1}, 1, true},
        {{42, 0, 0, 1, -6, 1}, 1, false},    {{0, 0, 1, std::numeric_limits<double>::quiet_NaN(), 1, 1}, 0, false},
        {{0, 0, 1, -6, 1, 1}, -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base.StateEquals(Chunk(c.chunk), c.startPos), c.equal)
            << c.chunk.size() << " values from " << c.startPos;
}

TEST(State, FillPresets)
{
    RecordingBase one;
    ASSERT_EQ(one.PresetCount(), 1);
    EXPECT_FALSE(one.PresetAt(0)->initialized);
    EXPECT_EQ(one.PresetAt(0)->name, "empty");
    // Asking for two presets when there is one fills that one and stops.
    one.FillPresets("-", 2);
    EXPECT_TRUE(one.PresetAt(0)->initialized);
    EXPECT_EQ(one.PresetAt(0)->name, "-");
    EXPECT_EQ(Bytes(one.PresetAt(0)->state), Bytes(Chunk({0, 0, 1, 0, 1, 1})));
    EXPECT_EQ(one.PresetAt(1), nullptr);

    RecordingBase three("1-2-0 2-2-0", 1024, 3);
    three.FillPresets("a", 2);
    three.ParamAt(0)->SetValue(90.0);
    // The first two slots are already filled, so this call takes only the third, despite the count
    // of 5. A null name becomes "Empty", and the state holds the values at the time of the call,
    // hence 90.
    three.FillPresets(nullptr, 5);
    EXPECT_EQ(three.PresetAt(1)->name, "a");
    EXPECT_EQ(three.PresetAt(2)->name, "Empty");
    EXPECT_EQ(Bytes(three.PresetAt(2)->state), Bytes(Chunk({90, 0, 1, 0, 1, 1})));
}

TEST(StateBuffer, ReadsBeyondTheEndFail)
{
    StateBuffer b;
    ASSERT_TRUE(b.PutDouble(2.0));
    double v = 7.0;
    // Eight bytes from offset 1 would end one past the data. The read fails as a whole and leaves
    // v alone.
    EXPECT_EQ(b.GetDouble(&v, 1), -1);
    EXPECT_EQ(v, 7.0);
    EXPECT_EQ(b.GetDouble(&v, -8), -1);
    // A successful read returns the offset after the value, 0 + 8, ready for the next read.
    EXPECT_EQ(b.GetDouble(&v, 0), 8);
    EXPECT_EQ(v, 2.0);
    EXPECT_FALSE(b.PutBytes(nullptr, 4));
    EXPECT_FALSE(b.PutBytes(&v, -1));
    // The refused writes added nothing.
    EXPECT_EQ(b.Size(), 8);
}
