/*
 * Checks the record that carries a chosen file's path behind the parameter values of a saved
 * state. The tests build five values, append a record, and search for it from a byte offset.
 * Damaged copies are then made by editing single header bytes or cutting the end, and the search
 * must refuse them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "framework/StateBuffer.h"
#include "framework/StateFileRecord.h"

namespace
{
StateBuffer Values(int count)
{
    // Five values, 0 to 2 in steps of 0.5, fill 40 bytes, so a record appended to them starts at
    // offset 40.
    StateBuffer state;
    for (int i = 0; i < count; ++i)
        state.PutDouble(0.5 * i);
    return state;
}
}

TEST(StateFileRecord, FollowsTheValuesInWholeEightByteUnitsAndReadsBack)
{
    for (const std::string& path : {std::string("/a"), std::string("/home/me/sets/mine.sofa"), std::string(3968, 'x')})
    {
        StateBuffer state = Values(5);
        ASSERT_TRUE(AppendFileRecord(state, path));
        EXPECT_EQ(state.Size() % 8, 0) << "older readers take whole 8-byte values only";
        EXPECT_GE(state.Size(), 40 + kStateFileRecordHeaderBytes + static_cast<int>(path.size()));
        // With the check above, this limits the padding after the path to 0 to 7 bytes.
        EXPECT_LT(state.Size(), 40 + kStateFileRecordHeaderBytes + static_cast<int>(path.size()) + 8);
        double tag = 0.0;
        state.GetDouble(&tag, 40);
        EXPECT_TRUE(std::isnan(tag)) << "never taken for a parameter value";
        std::string read;
        ASSERT_TRUE(FindFileRecord(state, 40, read));
        EXPECT_EQ(read, path);
        // A reader with more values before the record, or fewer, still finds it.
        ASSERT_TRUE(FindFileRecord(state, 16, read));
        EXPECT_EQ(read, path);
    }
}

TEST(StateFileRecord, AbsentDamagedOrUnknownRecordsGiveNoPath)
{
    StateBuffer plain = Values(5);
    std::string path = "unchanged";
    EXPECT_FALSE(FindFileRecord(plain, 40, path));
    // A failed search leaves the caller's string alone.
    EXPECT_EQ(path, "unchanged");
    EXPECT_FALSE(AppendFileRecord(plain, ""));
    EXPECT_FALSE(AppendFileRecord(plain, std::string(kMaxStateFilePathBytes + 1, 'x')));
    EXPECT_EQ(plain.Size(), 40) << "a refused path leaves the state as it was";

    StateBuffer whole = Values(5);
    ASSERT_TRUE(AppendFileRecord(whole, "/home/me/sets/mine.sofa"));
    // Cut short: the length claims more bytes than there are.
    StateBuffer cut;
    // Padding is shorter than 8 bytes, so dropping 8 is sure to remove path bytes while the size
    // stays a multiple of 8.
    cut.PutBytes(whole.Data(), whole.Size() - 8);
    EXPECT_FALSE(FindFileRecord(cut, 40, path));
    // Another record version is not this one.
    StateBuffer later;
    later.PutBytes(whole.Data(), whole.Size());
    // Offset 48 is the record's byte 8, just behind the tag; the length cleared below sits at byte
    // 12.
    later.Data()[48] = 2;
    EXPECT_FALSE(FindFileRecord(later, 40, path));
    // A zero length is no path.
    StateBuffer empty;
    empty.PutBytes(whole.Data(), whole.Size());
    std::memset(empty.Data() + 52, 0, 4);
    EXPECT_FALSE(FindFileRecord(empty, 40, path));
}
