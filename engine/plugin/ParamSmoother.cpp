/*
 * Moves a value towards its target by a fixed fraction per step and lands on it exactly once the
 * moves become small.
 */
#include "engine/plugin/ParamSmoother.h"

#include <cmath>

ParamSmoother::ParamSmoother(int precision, double initialValue, double coefficient)
    : mCoefficient(coefficient),
      mCurrentValue(initialValue),
      mTarget(initialValue),
      mPrecision(precision),
      mThreshold(std::pow(10.0, -precision))
{
}

void ParamSmoother::ResetTo(double value)
{
    mCurrentValue = mTarget = value;
    mConverged = false;
    mFirstValue = true;
}

void ParamSmoother::SetTarget(double value)
{
    mTarget = value;
    // Until the first Step each new target is adopted at once, so a start or reset causes no
    // glide.
    if (mFirstValue)
        mCurrentValue = value;
}

void ParamSmoother::Step()
{
    const double prev = mCurrentValue;
    const double next = prev * mCoefficient + (1.0 - mCoefficient) * mTarget;
    mCurrentValue = next;
    mConverged = mThreshold > std::fabs(next - prev);
    // Without this snap the value would keep creeping; with precision 2 it lands once a step moves
    // it less than 0.01.
    if (mConverged)
        mCurrentValue = mTarget;
    mFirstValue = false;
}

bool ParamSmoother::IsSettled() const
{
    const double next = mCurrentValue * mCoefficient + (1.0 - mCoefficient) * mTarget;
    return mCurrentValue == mTarget && mThreshold > std::fabs(next - mCurrentValue);
}
