#pragma once

#include <cmath>

#include "AAX_ITaperDelegate.h"

// The host's taper for a parameter whose plain value follows
// min + (max - min) * position^shape, clamped to min..max at both ends: the
// same curve as IParam's, so host and editor positions agree.
class AAX_CCurveTaperDelegate : public AAX_ITaperDelegate<double>
{
public:
    AAX_CCurveTaperDelegate(double minValue, double maxValue, double shape)
        : mMin(minValue), mMax(maxValue), mShape(shape)
    {
    }

    AAX_CCurveTaperDelegate* Clone() const override { return new AAX_CCurveTaperDelegate(*this); }
    double GetMaximumValue() const override { return mMax; }
    double GetMinimumValue() const override { return mMin; }
    double ConstrainRealValue(double value) const override { return value > mMax ? mMax : std::fmax(value, mMin); }
    double NormalizedToReal(double normalized) const override
    {
        return ConstrainRealValue(mMin + (mMax - mMin) * std::pow(normalized, mShape));
    }
    double RealToNormalized(double real) const override
    {
        return std::pow((ConstrainRealValue(real) - mMin) / (mMax - mMin), 1.0 / mShape);
    }

private:
    double mMin;
    double mMax;
    double mShape;
};
