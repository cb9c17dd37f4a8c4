/*
 * Checks how HRTF data files are decoded, how a folder of them becomes a table of slots, and how
 * gaps in the measurements are reported. The loading tests write files whose first samples encode
 * elevation index, azimuth and channel, load the folder, then read slots back through SlotCode to
 * see which file and ear ended up where. A slot repeats the last file read before it, and azimuths
 * 181 to 359 hold the mirrored slot with the ears exchanged. Measured directions are counted apart
 * from filled slots, so one file can fill many slots and still count once.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>

#include <sys/stat.h>

#include "engine/hrtf/HrtfCoverage.h"
#include "engine/hrtf/HrtfLoader.h"
#include "tests/engine/hrtf/HrtfFixture.h"

namespace
{
// Codes come from int16 samples, so INT_MIN cannot be mistaken for one.
constexpr int kNoData = INT_MIN;

// Channel 0 of the file at (elevation index i, azimuth a) starts with Code(i, a),
// channel 1 with its negation, so every slot tells which file and channel it holds.
int16_t Code(int i, int a)
{
    // The largest code is 100 * 180 + 10 * 13 + 1 = 18131, so it and its negation fit int16. Codes
    // of neighbouring azimuths can clash, Code(10, 0) and Code(0, 1) both being 101, so the
    // azimuths written should stay at least 5 apart.
    return static_cast<int16_t>(100 * a + 10 * i + 1);
}

void WriteCodedFile(const std::string& folder, int i, int a)
{
    WriteDataFile(folder, HrtfElevationOfIndex(i), a, PlausibleDataFile(Code(i, a), static_cast<int16_t>(-Code(i, a))));
}

// First sample of a slot in int16 units, kNoData when FetchResponse fails.
int SlotCode(const HRTF& set, int i, int az, int ear)
{
    SampleBuf out;
    if (!set.FetchResponse(out, i, az, ear))
        return kNoData;
    // An ASSERT cannot be used in a function that returns a value, so a wrong length is only
    // recorded here.
    EXPECT_EQ(out.Size(), kHrtfFileFrames);
    // Undoes the loader's division by 32767. Rounding is needed because the product may land just
    // below the integer, and a cast alone would then turn 541 into 540.
    return static_cast<int>(std::lround(out[0] * 32767.0));
}

int SlotsFilled(const HRTF& set)
{
    // Counts by fetching, so it sees slots filled by carry-over and mirroring as well as those
    // with a file of their own.
    int n = 0;
    SampleBuf out;
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int a = 0; a < kHrtfAzimuths; ++a)
            for (int ear = 0; ear < kHrtfEars; ++ear)
                n += set.FetchResponse(out, i, a, ear) ? 1 : 0;
    return n;
}
}

TEST(ReadHrtfFile, DecodesBigEndianFramesOverInt16Max)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/f.dat";
    // Two frames of two int16 each, high byte first: 32767 and -32768, then 258 and -2. The pair
    // 01 02 tells the byte orders apart, since read low byte first it would be 513.
    WriteFileBytes(path, {0x7F, 0xFF, 0x80, 0x00, 0x01, 0x02, 0xFF, 0xFE});
    HrtfFilePair pair;
    ASSERT_TRUE(ReadHrtfFile(path.c_str(), pair));
    ASSERT_EQ(pair.channel[0].Size(), 128);
    ASSERT_EQ(pair.channel[1].Size(), 128);
    EXPECT_EQ(pair.channel[0][0], 1.0);
    // The divisor is 32767 for both signs, so the most negative sample goes slightly beyond -1.
    EXPECT_EQ(pair.channel[1][0], -32768.0 / 32767.0);
    EXPECT_NEAR(pair.channel[1][0], -1.0000305, 1e-7);
    EXPECT_EQ(pair.channel[0][1], 258.0 / 32767.0);
    EXPECT_EQ(pair.channel[1][1], -2.0 / 32767.0);
    // The file ends after frame 1; the rest of the 128 samples is padding.
    for (int k = 2; k < 128; ++k)
        ASSERT_EQ(pair.channel[0][k] + pair.channel[1][k], 0.0) << k;
}

TEST(ReadHrtfFile, FileSizesFromPartialFrameToLongerThan128Frames)
{
    TempFolder folder;
    struct Case
    {
        int bytes;
        int frames;  // frames that carry data
    };
    // 3 bytes do not make up one 4-byte frame. 6 bytes hold frame 0 and only channel 0 of frame 1,
    // which must then be dropped for both channels. 512 is exactly 128 frames, and of the 150
    // frames in 600 bytes the last 22 are ignored.
    for (const Case c : {Case{3, 0}, Case{6, 1}, Case{512, 128}, Case{600, 128}})
    {
        std::vector<std::pair<int16_t, int16_t>> frames;
        // Rounds the frame count up, so 6 bytes start from 2 whole frames. Values begin at 1, so a
        // 0 read back can only mean a frame without data.
        for (int k = 0; k * 4 < c.bytes; ++k)
            frames.push_back({static_cast<int16_t>(k + 1), static_cast<int16_t>(-(k + 1))});
        std::vector<uint8_t> bytes = EncodeFrames(frames);
        // Cuts the last frame short when the size is not a multiple of 4.
        bytes.resize(static_cast<size_t>(c.bytes));
        const std::string path = folder.Path() + "/f" + std::to_string(c.bytes) + ".dat";
        WriteFileBytes(path, bytes);

        HrtfFilePair pair;
        ASSERT_TRUE(ReadHrtfFile(path.c_str(), pair)) << c.bytes;
        ASSERT_TRUE(pair.Holds());
        for (int k = 0; k < 128; ++k)
        {
            const double expected = k < c.frames ? (k + 1) / 32767.0 : 0.0;
            ASSERT_EQ(pair.channel[0][k], expected) << c.bytes << " bytes, sample " << k;
            ASSERT_EQ(pair.channel[1][k], -expected) << c.bytes << " bytes, sample " << k;
        }
    }
}

TEST(ReadHrtfFile, UnopenableLeavesThePairUntouched)
{
    TempFolder folder;
    const std::string good = folder.Path() + "/good.dat";
    WriteFileBytes(good, EncodeFrames({{1000, 2000}}));
    // Filled from a readable file first, so that a failed read which cleared or overwrote the pair
    // would show.
    HrtfFilePair pair;
    ASSERT_TRUE(ReadHrtfFile(good.c_str(), pair));

    const std::string missing = folder.Path() + "/missing.dat";
    // A folder is a case of its own: on POSIX systems opening one for reading can succeed, with
    // only the read failing.
    const std::string directory = folder.Path() + "/dir.dat";
    std::filesystem::create_directory(directory);
    for (const std::string& path : {missing, directory})
    {
        EXPECT_FALSE(ReadHrtfFile(path.c_str(), pair)) << path;
        EXPECT_EQ(pair.channel[0][0], 1000 / 32767.0);
        EXPECT_EQ(pair.channel[1][0], 2000 / 32767.0);
    }
}

TEST(LoadHrtfSet, FilesAtAzimuthsZeroAndFiveOnly)
{
    TempFolder folder;
    const int i = 4;  // elevation 0
    WriteCodedFile(folder.Path(), i, 0);
    WriteCodedFile(folder.Path(), i, 5);
    const auto set = LoadHrtfSet(folder.Path().c_str());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->DataSampleRate(), 44100.0);
    // Only the two files count, although they fill slots at every azimuth of this elevation.
    EXPECT_EQ(set->MeasuredDirections(), 2);
    EXPECT_EQ(set->MeasuredDirections(i), 2);
    EXPECT_TRUE(set->IsMeasured(i, 5));
    // Azimuth 4 does have a response, repeated from azimuth 0, but no file of its own.
    EXPECT_FALSE(set->IsMeasured(i, 4));

    // The codes are 41 and 541.
    const int c0 = Code(i, 0);
    const int c5 = Code(i, 5);
    // Azimuth 0 mirrors onto itself last: ear 0 holds channel 1.
    EXPECT_EQ(SlotCode(*set, i, 0, 0), -c0);
    EXPECT_EQ(SlotCode(*set, i, 0, 1), c0);
    for (int a = 1; a <= 4; ++a)
    {
        EXPECT_EQ(SlotCode(*set, i, a, 0), c0) << a;
        EXPECT_EQ(SlotCode(*set, i, a, 1), -c0) << a;
    }
    // Azimuth 5 is the last file, so it fills everything up to and including 180.
    for (int a : {5, 90, 179, 180})
    {
        EXPECT_EQ(SlotCode(*set, i, a, 0), c5) << a;
        EXPECT_EQ(SlotCode(*set, i, a, 1), -c5) << a;
    }
    // The mirrored half has the ears exchanged.
    for (int a : {181, 270, 355})
    {
        EXPECT_EQ(SlotCode(*set, i, a, 0), -c5) << a;
        EXPECT_EQ(SlotCode(*set, i, a, 1), c5) << a;
    }
    // These mirror azimuths 4 to 1, which still hold the file at 0, whereas 355 above mirrors 5.
    for (int a = 356; a <= 359; ++a)
    {
        EXPECT_EQ(SlotCode(*set, i, a, 0), -c0) << a;
        EXPECT_EQ(SlotCode(*set, i, a, 1), c0) << a;
    }
    // Elevations before the first file stay empty; later ones repeat the last file read.
    EXPECT_EQ(SlotCode(*set, 3, 0, 0), kNoData);
    EXPECT_EQ(SlotCode(*set, 0, 180, 1), kNoData);
    // The carried file goes through the same mirroring as a file read at this elevation: azimuth 0
    // is exchanged, 42 is not, and 318 is the mirror of 42.
    EXPECT_EQ(SlotCode(*set, 13, 0, 0), -c5);
    EXPECT_EQ(SlotCode(*set, 13, 42, 0), c5);
    EXPECT_EQ(SlotCode(*set, 13, 318, 0), -c5);
    // Elevation indices 4 to 13 are filled completely, which makes 10.
    EXPECT_EQ(SlotsFilled(*set), 10 * kHrtfAzimuths * kHrtfEars);
}

TEST(LoadHrtfSet, EarsAtMirroredAzimuths)
{
    TempFolder folder;
    // The codes are 1 at azimuth 0 and 1001 at azimuth 10.
    for (int a : {0, 10})
        WriteCodedFile(folder.Path(), 0, a);
    const auto set = LoadHrtfSet(folder.Path().c_str());
    EXPECT_EQ(SlotCode(*set, 0, 0, 0), -Code(0, 0));
    EXPECT_EQ(SlotCode(*set, 0, 10, 0), Code(0, 10));
    EXPECT_EQ(SlotCode(*set, 0, 350, 0), -Code(0, 10));
    EXPECT_EQ(SlotCode(*set, 0, 350, 1), Code(0, 10));
    // Azimuth 180 has no mirror of its own: it keeps the last file, unexchanged.
    EXPECT_EQ(SlotCode(*set, 0, 180, 0), Code(0, 10));
}

TEST(LoadHrtfSet, FirstFileMissingLeavesEarlierSlotsEmpty)
{
    TempFolder folder;
    WriteCodedFile(folder.Path(), 0, 10);
    WriteCodedFile(folder.Path(), 4, 0);
    const auto set = LoadHrtfSet(folder.Path().c_str());
    // Nothing has been read before azimuth 10 of the lowest elevation, so there is no earlier file
    // to repeat.
    for (int a = 0; a < 10; ++a)
        for (int ear = 0; ear < 2; ++ear)
            EXPECT_EQ(SlotCode(*set, 0, a, ear), kNoData) << a;
    // The mirrors of azimuths 9 to 1 are empty for the same reason; 350 is the first whose source,
    // azimuth 10, is filled.
    for (int a = 351; a < 360; ++a)
        EXPECT_EQ(SlotCode(*set, 0, a, 0), kNoData) << a;
    EXPECT_EQ(SlotCode(*set, 0, 350, 0), -Code(0, 10));
    // The last file read carries over into the next elevations until another opens.
    EXPECT_EQ(SlotCode(*set, 1, 0, 1), Code(0, 10));
    EXPECT_EQ(SlotCode(*set, 3, 180, 0), Code(0, 10));
    // From its own file on, elevation index 4 stops repeating the 1001 of the lowest elevation and
    // holds 41.
    EXPECT_EQ(SlotCode(*set, 4, 1, 0), Code(4, 0));

    SampleBuf out;
    // Azimuth 3 falls into the empty range at elevation -40, so no response can be built. At -30
    // the same azimuth holds the carried-over file.
    EXPECT_FALSE(set->BuildResponse(out, 0, 1024, -40.0, 3.0, 0.0));
    EXPECT_TRUE(set->BuildResponse(out, 0, 1024, -30.0, 3.0, 0.0));
}

// A file whose second ear is silent is read but is no measurement; one
// sample in it is enough.
TEST(LoadHrtfSet, OneEaredFileIsReadButNotAMeasurement)
{
    TempFolder folder;
    WriteDataFile(folder.Path(), -40, 10, PlausibleDataFile(1000, 0, false));
    WriteDataFile(folder.Path(), -40, 20, PlausibleDataFile(1000, 1, false));
    const auto set = LoadHrtfSet(folder.Path().c_str());
    // A silent ear is not damage, so the folder is not refused because of it.
    EXPECT_EQ(set->Damage(), "");
    EXPECT_FALSE(set->IsMeasured(0, 10));
    EXPECT_TRUE(set->IsMeasured(0, 20));
    EXPECT_EQ(set->MeasuredDirections(), 1);
    SampleBuf out;
    // The slot is filled all the same, with the silence the file holds.
    ASSERT_TRUE(set->FetchResponse(out, 0, 10, 1));
    ASSERT_EQ(out.Size(), 128);
    EXPECT_TRUE(IsSilent(out));
}

// A FIFO, a folder or a symlink loop in a data file's place is skipped at
// once, never waited on: the loader returns with the other files read.
TEST(LoadHrtfSet, OnlyRegularFilesAreRead)
{
    TempFolder folder;
    const std::string fifo = HrtfDataPath(folder.Path(), 0, 0);
    // A blocking open of a FIFO for reading waits until some writer opens it. None does here, so
    // such an open would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(HrtfDataPath(folder.Path(), 0, 5));
    // The link's target is its own name, so resolving it can never reach a file.
    std::filesystem::create_symlink("H0e010a.dat", HrtfDataPath(folder.Path(), 0, 10));
    WriteDataFile(folder.Path(), 0, 15, PlausibleDataFile(1000, 1000));
    HrtfFilePair pair;
    EXPECT_FALSE(ReadHrtfFile(fifo.c_str(), pair));
    const auto set = LoadHrtfSet(folder.Path().c_str());
    EXPECT_EQ(set->MeasuredDirections(), 1);
    // Elevation 0 has index 4, as -40 + 4 * 10 = 0.
    EXPECT_TRUE(set->IsMeasured(4, 15));
}

// The rule the importer also applies: azimuth 0 at every elevation, no step
// over 30 degrees up to 180, one measurement overhead.
TEST(HrtfCoverage, CompleteWhenEveryElevationsHalfCircleIsCoveredWithinTheGap)
{
    // Builds a measurement pattern: azimuth 0 alone overhead, elsewhere each multiple of the step,
    // with 180 added for steps that do not divide it.
    auto every = [](int step) {
        return [step](int i, int a) { return i == kHrtfElevations - 1 ? a == 0 : a % step == 0 || a == 180; };
    };
    // Steps of exactly 30 still pass; the limit is inclusive.
    EXPECT_TRUE(MissingHrtfCoverage(every(30)).empty());
    EXPECT_TRUE(MissingHrtfCoverage(every(5)).empty());
    struct Case
    {
        const char* what;
        MeasuredDirection measured;
        const char* says;
    };
    // Each case breaks the accepted pattern of 10-degree steps at one elevation. The first drops
    // 10, 20 and 30, leaving 0 and 40 as neighbours; the third leaves 40 degrees between 140 and
    // the end of the half circle.
    const Case cases[] = {
        {"a gap of 40", [&](int i, int a) { return every(10)(i, a) && !(i == 0 && a > 0 && a < 40); },
         "elevation -40 has no measurement between azimuths 0 and 40"},
        {"no 0 at elevation 10", [&](int i, int a) { return every(10)(i, a) && !(i == 5 && a == 0); },
         "elevation 10 has no measurement at azimuth 0"},
        {"stops at 140", [&](int i, int a) { return every(10)(i, a) && !(i == 4 && a > 140); },
         "elevation 0 has no measurement between azimuths 140 and 180"},
        {"nothing overhead", [&](int i, int a) { return i != 13 && every(10)(i, a); },
         "elevation 90 has no measurement"},
    };
    for (const Case& c : cases)
    {
        const std::vector<std::string> missing = MissingHrtfCoverage(c.measured);
        // One defect must give one message: without azimuth 0, the missing start is reported but
        // not a gap before 10 as well.
        ASSERT_EQ(missing.size(), 1u) << c.what;
        EXPECT_EQ(missing[0], c.says) << c.what;
    }
}

TEST(HrtfCoverage, ProblemNamesTheFolderAndAtMostThreePieces)
{
    TempFolder folder;
    // Azimuth 0 alone is enough overhead but not at the 13 elevations below, so there are 13
    // messages: three spelled out and 10 counted.
    for (int i = 0; i < kHrtfElevations; ++i)
        WriteDataFile(folder.Path(), HrtfElevationOfIndex(i), 0, PlausibleDataFile(1000, 1000));
    const auto set = LoadHrtfSet(folder.Path().c_str());
    const std::string problem = HrtfSetProblem(folder.Path(), *set);
    EXPECT_EQ(problem,
              "the HRTF set in '" + folder.Path() +
                  "' is incomplete: elevation -40 has no measurement between azimuths 0 and 180; elevation -30 "
                  "has no measurement between azimuths 0 and 180; elevation -20 has no measurement between "
                  "azimuths 0 and 180; and 10 more");
    EXPECT_NE(HrtfSetProblem("", *set).find("dummy.txt"), std::string::npos);
    // With no data at all the message says so, rather than listing gaps.
    EXPECT_NE(HrtfSetProblem(folder.Path() + "/none", *LoadHrtfSet("")).find("no usable data file"), std::string::npos);
}

TEST(LoadHrtfSet, NoUsableFolderLeavesEverySlotEmpty)
{
    TempFolder empty;
    const std::string missing = empty.Path() + "/nothing-here";
    // The cast gives all elements one type; a bare nullptr would keep the list's element type from
    // being deduced.
    for (const char* folder : {empty.Path().c_str(), missing.c_str(), "", static_cast<const char*>(nullptr)})
    {
        const auto set = LoadHrtfSet(folder);
        // Even a null folder yields a set object, an empty one, so a caller finds failure by
        // asking the set.
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->MeasuredDirections(), 0);
        EXPECT_EQ(SlotsFilled(*set), 0);
        SampleBuf out;
        EXPECT_FALSE(set->BuildResponse(out, 0, 1024, 0.0, 180.0, 0.004));
    }
}

TEST(LoadHrtfSet, FolderTooLongForThePathBufferIsRefusedWhole)
{
    TempFolder root;
    // A folder whose elevation-0 names still fit the 512-byte buffer but whose
    // elevation -40 names do not: nothing may be read, not even the short names.
    const std::string name = "/H0e000a.dat";
    const std::string longest = "/H-40e000a.dat";
    std::string folder = root.Path();
    // The longest name has 14 characters, so the folder gets 512 - 14 = 498. The full path is then
    // 512 characters and its terminating zero no longer fits, while the 12-character name needs
    // only 511 bytes with its zero.
    const size_t target = kHrtfPathCapacity - longest.size();  // one byte too long for the longest name
    // Built from components of at most 100 characters, because file systems commonly limit a
    // single name to 255 bytes. The strict comparison leaves room for the slash added after the
    // loop, so the last subtraction cannot wrap.
    while (folder.size() + 1 + 100 < target)
        folder.append(1, '/').append(100, 'd');
    folder.append(1, '/');
    folder.append(target - folder.size(), 'e');
    ASSERT_EQ(folder.size() + longest.size(), static_cast<size_t>(kHrtfPathCapacity));
    ASSERT_LT(folder.size() + name.size(), static_cast<size_t>(kHrtfPathCapacity));
    std::filesystem::create_directories(folder);
    // This file could be opened by its path; it must stay unread because other names in the folder
    // would not fit.
    WriteDataFile(folder, 0, 0, PlausibleDataFile(1000, 1000));

    const auto set = LoadHrtfSet(folder.c_str());
    EXPECT_EQ(set->MeasuredDirections(), 0);
    EXPECT_EQ(SlotsFilled(*set), 0);

    // One byte shorter, the same folder layout loads.
    const std::string shorter = folder.substr(0, folder.size() - 1);
    // Now 497 + 14 characters and the terminating zero fill the 512 bytes exactly.
    std::filesystem::rename(folder, shorter);
    EXPECT_EQ(LoadHrtfSet(shorter.c_str())->MeasuredDirections(), 1);
}
