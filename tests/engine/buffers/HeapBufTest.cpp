/*
 * Pins down when HeapBuf grows, keeps or releases its storage, and how TypedBuf treats elements on
 * top of that. Capacities are compared with exact figures, so a change to the growth rule shows up
 * here first.
 */
#include <gtest/gtest.h>

#include "engine/buffers/HeapBuf.h"
#include "engine/buffers/TypedBuf.h"

TEST(HeapBuf, CapacityRuleFigures)
{
    struct Case
    {
        int bytes;
        int capacity;
    };
    // e = max(s/2, 4096) rounded to pages, capacity = pages(s + e + 96) - 96.
    const Case cases[] = {
        {1, 4000},
        {8, 4000},
        {4000, 8096},
        {4001, 8096},
        {8192, 12192},
        {16384, 24480},
        {100000, 147360},
        // e is clamped at 4 MiB for large buffers.
        {20000000, 24190880},
    };
    // Rounding to pages goes down: for 100000 bytes, e = 50000 becomes 49152, the sum 149248
    // becomes 147456, and less 96 that is 147360.
    for (const Case& c : cases)
        EXPECT_EQ(HeapBuf::CapacityFor(c.bytes), c.capacity) << c.bytes;
}

TEST(HeapBuf, GrowsByRuleAndShrinksOnlyWellBelowCapacity)
{
    HeapBuf b;
    EXPECT_EQ(b.Data(), nullptr);
    b.Resize(8192);
    EXPECT_EQ(b.Capacity(), 12192);
    const void* storage = b.Data();
    b.Resize(8192);
    EXPECT_EQ(b.Data(), storage) << "resize to the current size never reallocates";
    b.Resize(7000);  // not below max(1, min(12192 - 16384, 6096)) = 1
    EXPECT_EQ(b.Capacity(), 12192);
    b.Resize(0);
    EXPECT_EQ(b.Capacity(), 0) << "size 0 with shrinking releases the storage";
    EXPECT_EQ(b.Data(), nullptr);

    HeapBuf big;
    big.Resize(1 << 20);
    const int cap = big.Capacity();
    big.Resize(1000, false);
    EXPECT_EQ(big.Capacity(), cap);
    // The size goes back up first because a resize to the current size never reallocates, so a
    // second Resize(1000) could not show the shrinking.
    big.Resize(1 << 20, false);
    big.Resize(1000);
    EXPECT_EQ(big.Capacity(), HeapBuf::CapacityFor(1000));
}

TEST(TypedBuf, AppendAssignCopyAndEmptyData)
{
    TypedBuf<double> b;
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(b.Append(nullptr, 0), nullptr);
    const double src[3] = {1.0, 2.0, 3.0};
    double* first = b.Append(src, 3);
    ASSERT_NE(first, nullptr);
    // A null source appends zeros, which b[4] confirms below.
    b.Append(nullptr, 2);
    ASSERT_EQ(b.Size(), 5);
    EXPECT_EQ(b[2], 3.0);
    EXPECT_EQ(b[4], 0.0);

    // The old elements 1.0 and 2.0 must not survive: a null source assigns zeros too.
    b.Assign(nullptr, 2);
    ASSERT_EQ(b.Size(), 2);
    EXPECT_EQ(b[0], 0.0);
    b.Assign(src, -1);
    EXPECT_EQ(b.Size(), 2) << "negative counts change nothing";

    TypedBuf<double> c;
    c.CopyFrom(b);
    ASSERT_EQ(c.Size(), 2);
    EXPECT_NE(c.Data(), b.Data());
    TypedBuf<double> copy = c;
    copy[0] = 9.0;
    EXPECT_EQ(c[0], 0.0) << "copies never share storage";

    b.Resize(0);
    EXPECT_EQ(b.Data(), nullptr);
}
