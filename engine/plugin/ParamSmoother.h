#pragma once

// One-pole smoother of a control value that snaps to its target once a step
// moves it by less than 10^-precision. Engine-internal; audio thread.
class ParamSmoother
{
public:
    ParamSmoother(int precision, double initialValue, double coefficient);
    virtual ~ParamSmoother() = default;

    void ResetTo(double value);
    // The first target after construction or ResetTo is taken without smoothing.
    void SetTarget(double value);
    void Step();
    double Value() const { return mCurrentValue; }
    bool HasConverged() const { return mConverged; }
    // True when the value sits on its target and a step keeps it there
    // exactly, so any number of further steps leaves it unchanged.
    bool IsSettled() const;

private:
    double mCoefficient;  // weight of the old value per step
    double mCurrentValue;
    double mTarget;
    bool mConverged = false;
    int mPrecision;  // decimal digits
    bool mFirstValue = true;
    double mThreshold;  // 10^-mPrecision, kept because Step runs once per sample
};
