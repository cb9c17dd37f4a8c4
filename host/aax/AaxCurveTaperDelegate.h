#pragma once

#include <cmath>

#include "AAX_ITaperDelegate.h"
#include "framework/IParam.h"

// The host's taper for a parameter whose plain value follows
// min + (max - min) * position^shape (the shape the description's table gives
// it), clamped to min..max at both ends. The curve is IParam's own
// FromNormalized/ToNormalized, so host and editor positions agree.
class AAX_CCurveTaperDelegate : public AAX_ITaperDelegate<double>
{
public:
    AAX_CCurveTaperDelegate(double minValue, double maxValue, double shape)
    {
        // A step of 0 keeps the range as given.
        mCurve.SetupDouble("", "", "", minValue, minValue, maxValue, 0.0, shape);
    }

    AAX_CCurveTaperDelegate* Clone() const override { return new AAX_CCurveTaperDelegate(*this); }
    double GetMaximumValue() const override { return mCurve.Max(); }
    double GetMinimumValue() const override { return mCurve.Min(); }
    double ConstrainRealValue(double value) const override
    {
        return value > mCurve.Max() ? mCurve.Max() : std::fmax(value, mCurve.Min());
    }
    double NormalizedToReal(double normalized) const override
    {
        return ConstrainRealValue(mCurve.FromNormalized(normalized));
    }
    // Constrained first, so that a NaN reads as the minimum.
    double RealToNormalized(double real) const override { return mCurve.ToNormalized(ConstrainRealValue(real)); }

private:
    IParam mCurve;
};
