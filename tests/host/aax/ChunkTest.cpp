// The saved state as the host stores it: one chunk 'z0de' of the parameter values.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/host/aax/AaxTestSignals.h"
#include "tests/support/Signals.h"

namespace
{
// Drives the plug-in's save, restore and compare calls as a host would. GetChunk asks for the
// size, allocates a record and fills it; ChunkOf builds a record by hand and Values reads one
// back. Tests can so state whole states as lists of doubles: parameters "1" to "4" in order, then
// a fifth value. Restoring is checked through the displays, the set requests to the controller, a
// second save and the rendered sound.
constexpr AAX_CTypeID kStateChunk = 0x7A306465;  // 'z0de'

// A chunk record as a host allocates it: the header and room for size bytes.
struct ChunkRecord
{
    // fSize counts the data only, without the header. The zero fill leaves the other header fields
    // at 0 until a caller sets them.
    explicit ChunkRecord(size_t size) : bytes(sizeof(AAX_SPlugInChunk) + size, 0) { Chunk().fSize = int32_t(size); }
    // Computed on each call rather than stored, so a copied or moved record refers to its own
    // bytes.
    AAX_SPlugInChunk& Chunk() { return *reinterpret_cast<AAX_SPlugInChunk*>(bytes.data()); }
    std::vector<unsigned char> bytes;
};

// The size must be asked for first, as it decides the allocation. EXPECT is used because ASSERT
// cannot return from a function with a result.
ChunkRecord GetChunk(AaxInstance& instance)
{
    uint32_t size = 0;
    EXPECT_EQ(instance.Effect().GetChunkSize(kStateChunk, &size), AAX_SUCCESS);
    ChunkRecord record(size);
    record.Chunk().fChunkID = kStateChunk;
    EXPECT_EQ(instance.Effect().GetChunk(kStateChunk, &record.Chunk()), AAX_SUCCESS);
    return record;
}

// Each value takes 8 bytes: four values give an fSize of 32, five give 40.
ChunkRecord ChunkOf(const std::vector<double>& values)
{
    ChunkRecord record(values.size() * 8);
    record.Chunk().fChunkID = kStateChunk;
    std::memcpy(record.Chunk().fData, values.data(), values.size() * 8);  // little-endian machine
    return record;
}

// Needs an fSize that is not negative, since the cast would turn it into a huge count.
std::vector<double> Values(ChunkRecord& record)
{
    std::vector<double> values(static_cast<size_t>(record.Chunk().fSize) / 8);
    std::memcpy(values.data(), record.Chunk().fData, values.size() * 8);
    return values;
}

TEST(AaxChunks, FortyBytesOfDefaultsRightAfterConstruction)
{
    AaxInstance instance(0, 44100.0f);
    int32_t count = 0;
    instance.Effect().GetNumberOfChunks(&count);
    EXPECT_EQ(count, 1);
    AAX_CTypeID id = 0;
    EXPECT_EQ(instance.Effect().GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
    EXPECT_EQ(id, kStateChunk);
    ChunkRecord chunk = GetChunk(instance);
    EXPECT_EQ(chunk.Chunk().fSize, 40);
    EXPECT_EQ(Values(chunk), (std::vector<double>{0.0, 0.0, 1.0, 0.0, 0.0}));
}

TEST(AaxChunks, ASecondInstanceGivenTheChunkRendersTheSame)
{
    AaxInstance first(1, 48000.0f);
    first.Update("1", 0.3);
    first.Update("2", 0.8);
    first.Update("3", 0.2);
    first.Update("4", 0.6);
    ChunkRecord chunk = GetChunk(first);

    AaxInstance second(1, 48000.0f);
    ASSERT_EQ(second.Effect().SetChunk(kStateChunk, &chunk.Chunk()), AAX_SUCCESS);
    // The set requests of SetChunk are handled before the states are compared.
    second.Pump();
    AAX_CBoolean equal = false;
    second.Effect().CompareActiveChunk(&chunk.Chunk(), &equal);
    EXPECT_TRUE(equal);

    std::vector<std::vector<float>> noise(2);
    for (auto& c : noise)
        for (double v : WhiteNoise(20000, 5, 0.5))
            c.push_back(static_cast<float>(v));
    // Equal block sizes put the block boundaries of both renders at the same samples.
    const auto a = first.RenderSignal(noise, Fixed(333));
    const auto b = second.RenderSignal(noise, Fixed(333));
    EXPECT_LE(MaxDiff(a[0], b[0]), 1e-6);
    EXPECT_LE(MaxDiff(a[1], b[1]), 1e-6);
    // Two silent outputs would also agree, so the sound itself is checked.
    EXPECT_GT(Peak(a[0]), 0.01f);
}

TEST(AaxChunks, AShortChunkRestoresFourValuesAndTellsTheHostOfEveryParameter)
{
    AaxInstance instance(0, 44100.0f);
    // 32 bytes instead of the usual 40: the fifth value is left out.
    ChunkRecord chunk = ChunkOf({30.0, -10.0, 20.0, -6.0});
    ASSERT_EQ(instance.Effect().SetChunk(kStateChunk, &chunk.Chunk()), AAX_SUCCESS);
    std::vector<std::string> pushed;
    for (const AutomationEvent& e : instance.Controller().Events())
        if (e.kind == AutomationEvent::kSet)
            pushed.push_back(e.id);
    EXPECT_EQ(pushed, (std::vector<std::string>{"1", "2", "3", "4"}));
    instance.Pump();
    EXPECT_EQ(instance.ValueString("1"), "30.00 ");
    EXPECT_EQ(instance.ValueString("2"), "-10.00 ");
    EXPECT_EQ(instance.ValueString("3"), "20.00 ");
    EXPECT_EQ(instance.ValueString("4"), "-6.00dB");
    // Saving again gives the full five values, with 0.0 for the one the short chunk lacked.
    ChunkRecord saved = GetChunk(instance);
    EXPECT_EQ(Values(saved), (std::vector<double>{30.0, -10.0, 20.0, -6.0, 0.0}));
}

TEST(AaxChunks, CompareSeesADifferentValueAndIgnoresOtherChunks)
{
    AaxInstance instance(0, 44100.0f);
    ChunkRecord same = ChunkOf({0.0, 0.0, 1.0, 0.0, 0.0});
    // A gain step of 0.001 is too small for the two decimals of the display, yet must count as a
    // difference.
    ChunkRecord louder = ChunkOf({0.0, 0.0, 1.0, 0.001, 0.0});
    // SetChunk accepts four values, but the comparison does not treat them as equal to five.
    ChunkRecord tooShort = ChunkOf({0.0, 0.0, 1.0, 0.0});
    ChunkRecord other = ChunkOf({5.0});
    other.Chunk().fChunkID = 0x656C636B;  // 'elck', the SDK's own default chunk
    const std::pair<ChunkRecord*, bool> cases[] = {{&same, true}, {&louder, false}, {&tooShort, false}, {&other, true}};
    for (auto [record, expected] : cases)
    {
        // Starts at the wrong answer, so a call that leaves it untouched fails the test.
        AAX_CBoolean equal = !expected;
        EXPECT_EQ(instance.Effect().CompareActiveChunk(&record->Chunk(), &equal), AAX_SUCCESS);
        EXPECT_EQ(bool(equal), expected);
    }
}

TEST(AaxChunks, OtherIndicesAndIdsAreRefused)
{
    AaxInstance instance(0, 44100.0f);
    // Starts at nonzero, like size below, to show that a refused call writes 0.
    AAX_CTypeID id = 1;
    EXPECT_EQ(instance.Effect().GetChunkIDFromIndex(1, &id), -20006);
    EXPECT_EQ(id, 0u);
    uint32_t size = 99;
    EXPECT_EQ(instance.Effect().GetChunkSize(0x656C636B, &size), -20007);
    EXPECT_EQ(size, 0u);
    // The 45.0 differs from the default azimuth, so a display still at 0.00 proves that nothing
    // was applied.
    ChunkRecord chunk = ChunkOf({45.0, 0.0, 1.0, 0.0, 0.0});
    EXPECT_EQ(instance.Effect().GetChunk(0x656C636B, &chunk.Chunk()), -20007);
    EXPECT_EQ(instance.Effect().SetChunk(0x656C636B, &chunk.Chunk()), -20007);
    EXPECT_EQ(instance.ValueString("1"), "0.00 ");
    // The identifier is right from here on; only the negative size can cause the refusal.
    chunk.Chunk().fSize = -8;
    EXPECT_NE(instance.Effect().SetChunk(kStateChunk, &chunk.Chunk()), AAX_SUCCESS);
    EXPECT_EQ(instance.ValueString("1"), "0.00 ");
}
}  // namespace
