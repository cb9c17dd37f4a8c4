/*
 * Exercises the HRTF set as a plain store, without reading data files: responses go in under
 * elevation index, azimuth and ear, and come back through a fetch whose return value tells whether
 * the slot holds anything. A separate record of measured directions is filled and counted through
 * its own calls. Each test builds its own set, so no state passes between them.
 */
#include <gtest/gtest.h>

#include "engine/hrtf/Hrtf.h"
#include "tests/engine/hrtf/HrtfFixture.h"

TEST(HrtfSet, StoresIndependentCopies)
{
    HRTF set(44100.0);
    SampleBuf source = Buf({0.25, -0.5, 0.75});
    set.StoreResponse(source, 13, 359, 1);
    source[0] = 9.0;

    // Longer than the stored response, so the size of 3 shows that a fetch sets the length too.
    SampleBuf out = Buf({1.0, 2.0, 3.0, 4.0, 5.0});
    ASSERT_TRUE(set.FetchResponse(out, 13, 359, 1));
    ASSERT_EQ(out.Size(), 3);
    EXPECT_EQ(out[0], 0.25);
    EXPECT_EQ(out[2], 0.75);
    out[1] = 7.0;
    SampleBuf again;
    ASSERT_TRUE(set.FetchResponse(again, 13, 359, 1));
    EXPECT_EQ(again[1], -0.5);

    // Replacing a slot; the other ear and neighbours stay empty.
    set.StoreResponse(Buf({1.0}), 13, 359, 1);
    ASSERT_TRUE(set.FetchResponse(out, 13, 359, 1));
    EXPECT_EQ(out.Size(), 1);
    EXPECT_FALSE(set.FetchResponse(out, 13, 359, 0));
    EXPECT_FALSE(set.FetchResponse(out, 13, 358, 1));
}

TEST(HrtfSet, IndicesOutsideTheGrid)
{
    HRTF set(48000.0);
    EXPECT_EQ(set.DataSampleRate(), 48000.0);
    const SampleBuf b = Buf({1.0});
    // Each row breaks one limit by a single step: valid are 0 to 13, 0 to 359 and ear 0 or 1.
    const int bad[][3] = {{14, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 360, 0}, {0, 0, 2}, {0, 0, -1}};
    for (const auto& c : bad)
    {
        set.StoreResponse(b, c[0], c[1], c[2]);
        SampleBuf out;
        EXPECT_FALSE(set.FetchResponse(out, c[0], c[1], c[2])) << c[0] << " " << c[1] << " " << c[2];
    }
    // Nothing wrapped into a neighbouring slot.
    SampleBuf out;
    for (int i : {0, 13})
        for (int a : {0, 359})
            for (int ear : {0, 1})
                EXPECT_FALSE(set.FetchResponse(out, i, a, ear));
}

TEST(HrtfSet, EmptyBufferIsStoredAsData)
{
    HRTF set(44100.0);
    set.StoreResponse(SampleBuf(), 2, 3, 0);
    SampleBuf out = Buf({1.0});
    EXPECT_TRUE(set.FetchResponse(out, 2, 3, 0));
    EXPECT_EQ(out.Size(), 0);
}

TEST(HrtfSet, Coverage)
{
    HRTF set(44100.0);
    set.MarkMeasured(0, 0);
    set.MarkMeasured(0, 180);
    set.MarkMeasured(13, 0);
    set.MarkMeasured(13, 181);  // the mirrored half has no files
    set.MarkMeasured(14, 0);
    // Five marks leave three directions: azimuth 181 and elevation index 14 are refused.
    EXPECT_EQ(set.MeasuredDirections(), 3);
    EXPECT_EQ(set.MeasuredDirections(0), 2);
    EXPECT_EQ(set.MeasuredDirections(13), 1);
    EXPECT_EQ(set.MeasuredDirections(14), 0);
    EXPECT_TRUE(set.IsMeasured(0, 180));
    EXPECT_FALSE(set.IsMeasured(13, 181));
}
