// The saved state as the host stores it: one chunk 'z0de' of the parameter
// values, the same bytes as the command-line tool's state file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

#include "description/CirraneDescription.h"
#include "tests/host/aax/AaxTestSignals.h"
#include "tests/support/Signals.h"

namespace
{
constexpr AAX_CTypeID kStateChunk = kCirraneUniqueId;  // 'z0de'

// A chunk record as a host allocates it: the header and room for size bytes.
struct ChunkRecord
{
    // The zero fill leaves each header field that no one sets at 0. fSize counts the data alone,
    // without the header: six values give 48, though the buffer is larger by
    // sizeof(AAX_SPlugInChunk).
    explicit ChunkRecord(size_t size) : bytes(sizeof(AAX_SPlugInChunk) + size, 0) { Chunk().fSize = int32_t(size); }
    // Points into bytes, so the reference holds only while this record lives and bytes is not
    // resized. It is worked out anew at each call, which lets a record be returned or copied by
    // value.
    AAX_SPlugInChunk& Chunk() { return *reinterpret_cast<AAX_SPlugInChunk*>(bytes.data()); }
    std::vector<unsigned char> bytes;
};

// Saves as a host does, in two calls: ask for the size, allocate that much, then have the plug-in
// fill the record. The checks are EXPECT because ASSERT cannot be used in a function that returns
// a value; if the size call fails and leaves size at 0, the record has no data room.
ChunkRecord GetChunk(AaxInstance& instance)
{
    uint32_t size = 0;
    EXPECT_EQ(instance.Effect().GetChunkSize(kStateChunk, &size), AAX_SUCCESS);
    ChunkRecord record(size);
    record.Chunk().fChunkID = kStateChunk;
    EXPECT_EQ(instance.Effect().GetChunk(kStateChunk, &record.Chunk()), AAX_SUCCESS);
    return record;
}

// Takes any number of values and checks none of them, so that tests can build short and
// out-of-range chunks: four values give an fSize of 32, five give 40.
ChunkRecord ChunkOf(const std::vector<double>& values)
{
    ChunkRecord record(values.size() * 8);
    record.Chunk().fChunkID = kStateChunk;
    std::memcpy(record.Chunk().fData, values.data(), values.size() * 8);  // little-endian machine
    return record;
}

// Trusts fSize for the count, and drops a remainder below 8 bytes. fSize must not be negative
// here: the cast to size_t would turn -8 into a huge count.
std::vector<double> Values(ChunkRecord& record)
{
    std::vector<double> values(static_cast<size_t>(record.Chunk().fSize) / 8);
    std::memcpy(values.data(), record.Chunk().fData, values.size() * 8);
    return values;
}

TEST(AaxChunks, FortyEightBytesOfDefaultsRightAfterConstruction)
{
    AaxInstance instance(0, 44100.0f);
    int32_t count = 0;
    instance.Effect().GetNumberOfChunks(&count);
    EXPECT_EQ(count, 1);
    AAX_CTypeID id = 0;
    EXPECT_EQ(instance.Effect().GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
    EXPECT_EQ(id, kStateChunk);
    ChunkRecord chunk = GetChunk(instance);
    EXPECT_EQ(chunk.Chunk().fSize, 48);
    // Azimuth, Elevation, SourceWidth, Gain, Quality High, Diffuse EQ on.
    EXPECT_EQ(Values(chunk), (std::vector<double>{0.0, 0.0, 1.0, 0.0, 1.0, 1.0}));
}

TEST(AaxChunks, ASecondInstanceGivenTheChunkRendersTheSame)
{
    AaxInstance first(1, 48000.0f);
    // Quality and Diffuse EQ go to 0 because their defaults are 1: a second instance that ignored
    // the chunk would then differ.
    first.Update("1", 0.3);
    first.Update("2", 0.8);
    first.Update("3", 0.2);
    first.Update("4", 0.6);
    first.Update("5", 0.0);
    first.Update("6", 0.0);
    ChunkRecord chunk = GetChunk(first);

    AaxInstance second(1, 48000.0f);
    ASSERT_EQ(second.Effect().SetChunk(kStateChunk, &chunk.Chunk()), AAX_SUCCESS);
    second.Pump();
    AAX_CBoolean equal = false;
    second.Effect().CompareActiveChunk(&chunk.Chunk(), &equal);
    EXPECT_TRUE(equal);

    // Both instances get the same noise in the same block sizes, so a difference in the output can
    // only come from their state.
    const std::vector<std::vector<float>> noise(2, WhiteNoise<float>(20000, 5, 0.5));
    const auto a = first.RenderSignal(noise, Fixed(333));
    const auto b = second.RenderSignal(noise, Fixed(333));
    EXPECT_LE(MaxAbsDiffSameLength(a[0], b[0]), 1e-6);
    EXPECT_LE(MaxAbsDiffSameLength(a[1], b[1]), 1e-6);
    // Two silent outputs would also agree; this rules that out.
    EXPECT_GT(PeakAbs(a[0]), 0.01f);
}

// Chunks shorter than the plug-in's (four values; the first versions' forty
// bytes, whose fifth value was always 0): the values they hold, the later
// parameters at what such a session played (Classic, no Diffuse EQ), every
// parameter told to the host.
TEST(AaxChunks, AShortChunkRestoresItsValuesAndTellsTheHostOfEveryParameter)
{
    const struct
    {
        const char* name;
        std::vector<double> values;
    } cases[] = {{"four values", {30.0, -10.0, 20.0, -6.0}}, {"forty bytes", {30.0, -10.0, 20.0, -6.0, 0.0}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AaxInstance instance(0, 44100.0f);
        ChunkRecord chunk = ChunkOf(c.values);
        ASSERT_EQ(instance.Effect().SetChunk(kStateChunk, &chunk.Chunk()), AAX_SUCCESS);
        std::vector<std::string> pushed;
        for (const HostAutomationEvent& e : instance.Controller().Events())
            if (e.kind == HostAutomationEvent::kSet)
                pushed.push_back(e.id);
        // Comparing the whole list demands exactly one set request per parameter, in this order,
        // also for 5 and 6, which the four-value chunk does not hold. The bypass is no part of it.
        EXPECT_EQ(pushed, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
        instance.Pump();
        EXPECT_EQ(instance.ValueString("1"), "30.00 ");
        EXPECT_EQ(instance.ValueString("2"), "-10.00 ");
        EXPECT_EQ(instance.ValueString("3"), "20.00 ");
        EXPECT_EQ(instance.ValueString("4"), "-6.00dB");
        // A new instance starts at High and On, so these two displays show that values absent from
        // the chunk are not simply left at the defaults.
        EXPECT_EQ(instance.ValueString("5"), "Classic");
        EXPECT_EQ(instance.ValueString("6"), "Off");
        // Saving again writes the full six values, however short the restored chunk was.
        ChunkRecord saved = GetChunk(instance);
        EXPECT_EQ(Values(saved), (std::vector<double>{30.0, -10.0, 20.0, -6.0, 0.0, 0.0}));
    }
}

// Chunks the state rule refuses (sizes as the tool refuses state files, every
// value read finite and within its parameter's range): the SDK's malformed-chunk
// error, the reason in the host's log, and the instance as it was. A valid
// chunk is restored.
TEST(AaxChunks, MalformedChunksAreRefusedAndChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Makes chunks meant to be refused for their size alone. 4104 bytes are 513 whole values, so
    // that case passes the multiple-of-8 rule and meets only the 4096-byte limit.
    auto filled = [](size_t size) {
        ChunkRecord record(size);
        record.Chunk().fChunkID = kStateChunk;
        std::memset(record.Chunk().fData, 0x3f, size);
        return record;
    };
    const std::vector<double> valid{30.0, -10.0, 20.0, -6.0, 0.0, 1.0};
    const struct
    {
        const char* name;
        std::function<ChunkRecord()> make;
        const char* says;  // null: accepted
    } cases[] = {
        {"1 byte", [&] { return filled(1); }, "holds 1 bytes, not a whole number of 8-byte values"},
        {"7 bytes", [&] { return filled(7); }, "holds 7 bytes, not a whole number of 8-byte values"},
        {"no bytes", [&] { return filled(0); }, "is empty"},
        {"4104 bytes", [&] { return filled(4104); }, "is larger than 4096 bytes"},
        {"1 MB", [&] { return filled(1 << 20); }, "is larger than 4096 bytes"},
        {"1e308 as Quality",
         [] {
             // The reason counts values from 1: Quality, at index 4, is reported as value 5.
             return ChunkOf({30.0, -10.0, 20.0, -6.0, 1e308, 1.0});
         },
         "holds 1e+308 as value 5"},
        {"1e308 as Gain",
         [] {
             return ChunkOf({30.0, -10.0, 20.0, 1e308, 0.0, 1.0});
         },
         "holds 1e+308 as value 4"},
        {"an Azimuth of 500",
         [] {
             return ChunkOf({500.0, -10.0, 20.0, -6.0, 0.0, 1.0});
         },
         "outside -180 to 180"},
        {"NaN values",
         [&] {
             // All six are bad, yet the reason names value 1 and only one trace may appear: the
             // first bad value ends the check.
             return ChunkOf({nan, nan, nan, nan, nan, nan});
         },
         "as value 1, not a finite number"},
        {"one NaN",
         [&] {
             return ChunkOf({30.0, nan, 20.0, -6.0, 0.0, 1.0});
         },
         "as value 2, not a finite number"},
        {"valid", [&] { return ChunkOf(valid); }, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AaxInstance instance(0, 44100.0f);
        // Moves the instance off its defaults, so that a refusal which reset it to them would show
        // as a change.
        ASSERT_EQ(instance.Update("1", 0.75), AAX_SUCCESS);  // Azimuth 90
        ChunkRecord before = GetChunk(instance);
        const size_t events = instance.Controller().Events().size();
        int32_t changes = 0;
        instance.Effect().GetNumberOfChanges(&changes);
        // The trace log is shared by all instances, so what creation and the update may have left
        // has to go before the count below means anything.
        ClearHostTraces();

        ChunkRecord chunk = c.make();
        const AAX_Result result = instance.Effect().SetChunk(kStateChunk, &chunk.Chunk());
        // Read straight after SetChunk with no Pump between, so the valid case also shows that the
        // call itself changes what GetChunk saves.
        ChunkRecord after = GetChunk(instance);
        if (c.says == nullptr)
        {
            EXPECT_EQ(result, AAX_SUCCESS);
            EXPECT_EQ(Values(after), valid);
            EXPECT_TRUE(HostTraces().empty());
            continue;
        }
        EXPECT_EQ(result, AAX_ERROR_MALFORMED_CHUNK);
        EXPECT_EQ(Values(after), Values(before));
        EXPECT_EQ(instance.ValueString("1"), "90.00 ");
        // No new event: a refused chunk must not send the host set requests for the values ahead
        // of the bad one.
        EXPECT_EQ(instance.Controller().Events().size(), events);
        int32_t changesAfter = -1;
        instance.Effect().GetNumberOfChanges(&changesAfter);
        EXPECT_EQ(changesAfter, changes);
        const std::vector<std::string> traces = HostTraces();
        // ASSERT, because the next lines index traces[0].
        ASSERT_EQ(traces.size(), 1u);
        // rfind from position 0 can match only at the start, so this asks whether the trace begins
        // with the prefix.
        EXPECT_EQ(traces[0].rfind(std::string(kCirraneEffectName) + ": the saved chunk ", 0), 0u) << traces[0];
        EXPECT_NE(traces[0].find(c.says), std::string::npos) << traces[0];
    }
}

TEST(AaxChunks, CompareSeesADifferentValueAndIgnoresOtherChunks)
{
    AaxInstance instance(0, 44100.0f);
    ChunkRecord same = ChunkOf({0.0, 0.0, 1.0, 0.0, 1.0, 1.0});
    // 0.001 would vanish in the two decimals of the Gain display, but the comparison must still
    // see it.
    ChunkRecord louder = ChunkOf({0.0, 0.0, 1.0, 0.001, 1.0, 1.0});
    ChunkRecord classic = ChunkOf({0.0, 0.0, 1.0, 0.0, 0.0, 1.0});
    // Its five values all equal the instance's; only the missing sixth makes it different.
    ChunkRecord tooShort = ChunkOf({0.0, 0.0, 1.0, 0.0, 1.0});
    ChunkRecord other = ChunkOf({5.0});
    other.Chunk().fChunkID = 0x656C636B;  // 'elck', the SDK's own default chunk
    const std::pair<ChunkRecord*, bool> cases[] = {
        {&same, true}, {&louder, false}, {&classic, false}, {&tooShort, false}, {&other, true}};
    for (auto [record, expected] : cases)
    {
        // Starts at the opposite of the expected answer, so a call that wrote nothing would fail.
        AAX_CBoolean equal = !expected;
        EXPECT_EQ(instance.Effect().CompareActiveChunk(&record->Chunk(), &equal), AAX_SUCCESS);
        EXPECT_EQ(bool(equal), expected);
    }
}

TEST(AaxChunks, OtherIndicesAndIdsAreRefused)
{
    AaxInstance instance(0, 44100.0f);
    // The non-zero starting values here and in size below show that a refused query writes 0
    // rather than leaving its output alone.
    AAX_CTypeID id = 1;
    EXPECT_EQ(instance.Effect().GetChunkIDFromIndex(1, &id), -20006);
    EXPECT_EQ(id, 0u);
    uint32_t size = 99;
    EXPECT_EQ(instance.Effect().GetChunkSize(0x656C636B, &size), -20007);
    EXPECT_EQ(size, 0u);
    // A valid chunk whose header carries the plug-in's own id. The calls below pass another id,
    // and that argument alone is enough to have them refused.
    ChunkRecord chunk = ChunkOf({45.0, 0.0, 1.0, 0.0, 1.0, 1.0});
    EXPECT_EQ(instance.Effect().GetChunk(0x656C636B, &chunk.Chunk()), -20007);
    EXPECT_EQ(instance.Effect().SetChunk(0x656C636B, &chunk.Chunk()), -20007);
    EXPECT_EQ(instance.ValueString("1"), "0.00 ");
    // -8 is a multiple of 8, so a remainder test alone would let it through. The data still holds
    // Azimuth 45, so a display of 0.00 shows that none of it was taken.
    chunk.Chunk().fSize = -8;
    EXPECT_NE(instance.Effect().SetChunk(kStateChunk, &chunk.Chunk()), AAX_SUCCESS);
    EXPECT_EQ(instance.ValueString("1"), "0.00 ");
}
}  // namespace
