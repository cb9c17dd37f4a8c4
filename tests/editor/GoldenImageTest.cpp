#include "editor/CirraneEditor.h"
#include "editor/IControl.h"
#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitFont.h"
#include "editor/draw/KitPng.h"
#include "editor/offscreen/IGraphicsOffscreen.h"
#include "tests/editor/EditorTestPlug.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/ImageCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

namespace
{
constexpr const char* kGoldenPath = CIRRANE_SOURCE_DIR "/tests/editor/golden/editor.png";

class EditorImageTest : public AttachedEditorTest
{
protected:
    // Centroid of the marker's colour inside a knob, relative to the knob's centre
    // (x right, y up), as an angle in degrees: 0 up, 90 right.
    double MarkerAngle(int knobIndex)
    {
        const KitBitmap* screen = mGraphics->RedrawAll();
        const IRECT r = mGraphics->ControlAt(knobIndex)->Rect();
        const double cx = (r.L + r.R) / 2.0, cy = (r.T + r.B) / 2.0;
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = r.T; y < r.B; ++y)
            for (int x = r.L; x < r.R; ++x)
            {
                const uint32_t p = screen->Pixels()[y * screen->RowSpan() + x];
                const int red = static_cast<int>((p >> 16) & 255), green = static_cast<int>((p >> 8) & 255),
                          blue = static_cast<int>(p & 255);
                if (std::abs(red - 0x38) < 12 && std::abs(green - 0xc8) < 12 && std::abs(blue - 0xff) < 12)
                {
                    sx += x - cx;
                    sy += cy - y;
                    ++n;
                }
            }
        EXPECT_GT(n, 30) << "no marker found";
        return std::atan2(sx / n, sy / n) * 180.0 / 3.141592653589793;
    }
};

double AngleDistance(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// Seen from above with the nose up: the data azimuth A = 180 - Azimuth runs
// clockwise from the front, so Azimuth 0 is heard behind, +90 on the right.
TEST_F(EditorImageTest, AzimuthKnobPointsWhereTheSourceIsHeard)
{
    const struct
    {
        double azimuth, screenAngle;
    } cases[] = {{0.0, 180.0}, {90.0, 90.0}, {-90.0, -90.0}, {180.0, 0.0}, {-180.0, 0.0}, {45.0, 135.0}};
    for (const auto& c : cases)
    {
        SetPlain(0, c.azimuth);
        EXPECT_LT(AngleDistance(MarkerAngle(11), c.screenAngle), 4.0) << "Azimuth " << c.azimuth;
    }
}

// Seen from the side, face to the right: data elevation E = -Elevation, so
// Elevation -90 is overhead and +40 is 40 degrees below the front.
TEST_F(EditorImageTest, ElevationKnobPointsWhereTheSourceIsHeard)
{
    const struct
    {
        double elevation, screenAngle;
    } cases[] = {{-90.0, 0.0}, {0.0, 90.0}, {40.0, 130.0}, {-30.0, 60.0}};
    for (const auto& c : cases)
    {
        SetPlain(1, c.elevation);
        EXPECT_LT(AngleDistance(MarkerAngle(12), c.screenAngle), 4.0) << "Elevation " << c.elevation;
    }
}

TEST_F(EditorImageTest, SnapshotMatchesTheGoldenImage)
{
    // The text sizes and shapes in the golden image are those of the substitute
    // face fontconfig picks for "Tahoma" on Debian: DejaVu Sans.
    auto font = KitFont::Create("Tahoma", 14, 0, 700, false, KitFontQuality::Default);
    ASSERT_TRUE(font);
    if (font->FamilyName() != "DejaVu Sans")
        GTEST_SKIP() << "\"Tahoma\" resolves to " << font->FamilyName() << ", not DejaVu Sans";

    FakeClockScope clock(1000);  // the logo half-way up
    // The plug-in's own set, as `cirrane snapshot` shows it.
    FileChoice shipped;
    shipped.name = "MIT KEMAR (shipped)";
    mPlug.SetFileChoice(shipped);
    SetPlain(0, 90.0);
    SetPlain(1, -30.0);
    SetPlain(2, 20.0);
    SetPlain(3, 3.5);
    // Quality and Diffuse EQ stay at their defaults, High and On, as the plug-in starts.
    const std::string out = ::testing::TempDir() + "/cirrane-editor-snapshot.png";
    ASSERT_TRUE(SnapshotEditorPng(*mGraphics, out));
    EXPECT_FALSE(SnapshotEditorPng(*mGraphics, "/nonexistent-folder/snapshot.png"));
    if (std::getenv("CIRRANE_UPDATE_GOLDEN"))
    {
        ASSERT_TRUE(WriteBackBufferPng(*mGraphics, kGoldenPath));
    }

    // Small differences in glyph rasterisation are allowed, changed content is not.
    const ImageDifference diff = CompareImages(kGoldenPath, out);
    ASSERT_TRUE(diff.loaded) << kGoldenPath;
    ASSERT_TRUE(diff.sameSize);
    EXPECT_LT(diff.differing, diff.total / 500)
        << "pixels off by more than 16: " << diff.differing << ", worst " << diff.worst << "; snapshot in " << out;
    std::remove(out.c_str());
}
}  // namespace
