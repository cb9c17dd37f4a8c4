/*
 * Pins the head model's two ear delays and data azimuth to tabulated numbers, then checks how
 * elevation changes the difference between the ears.
 */
#include <gtest/gtest.h>

#include "engine/plugin/HeadModel.h"

TEST(HeadModel, DelaysFromAzimuthElevationAndWidth)
{
    struct Case
    {
        // Expected dataAzimuth is 180 minus azimuth, wrapped below 360: -90 gives 270, while 180
        // and -180 both give 0.
        double azimuth, elevation, width, dataAzimuth, t0, t1;
    };
    // The engine passes the negated Azimuth and Elevation.
    const Case cases[] = {
        {0, 0, 1, 180, 0.0041303, 0.0041303},   {90, 0, 1, 90, 0.0044412, 0.0037941},
        {-90, 0, 1, 270, 0.0037941, 0.0044412}, {90, 0, 90, 90, 0.0177647, 0.0151765},
        {180, 0, 1, 0, 0.0041303, 0.0041303},   {-180, 0, 1, 0, 0.0041303, 0.0041303},
    };
    for (const Case& c : cases)
    {
        const EarDelays d = ComputeEarDelays(-c.azimuth, -c.elevation, c.width);
        EXPECT_NEAR(d.dataAzimuth, c.dataAzimuth, 1e-12) << c.azimuth;
        // The tolerance is half a unit of the table's seventh decimal, so only its rounding is
        // forgiven.
        EXPECT_NEAR(d.t0, c.t0, 5e-8) << c.azimuth << " width " << c.width;
        EXPECT_NEAR(d.t1, c.t1, 5e-8) << c.azimuth << " width " << c.width;
    }
}

TEST(HeadModel, SourceOverheadOrBelowIsEquidistant)
{
    for (double elevation : {-90.0, 40.0})
    {
        const EarDelays d = ComputeEarDelays(-90.0, -elevation, 1.0);
        if (elevation == -90.0)
            EXPECT_NEAR(d.t0, d.t1, 1e-15) << "data elevation 90 lies on the ears' axis midplane";
        else
            EXPECT_GT(d.t0, d.t1) << "still on ear 0's far side";
    }
}
