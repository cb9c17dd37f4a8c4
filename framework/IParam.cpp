/*
 * Keeps one parameter's value, range and texts, and converts between plain values, normalised
 * positions and display text. ValueFromPlain and ValueFromNormalized only compute, falling back to
 * the current value when the input is not finite, and SetPlain and SetFromNormalized store their
 * results. ToNormalized and FromNormalized undo each other within the range, bent by the exponent
 * mShape.
 */
#include "framework/IParam.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/TextLimits.h"

namespace
{
// Truncation toward zero that stays defined for NaN and values beyond int.
int TruncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

void CopyText(char* out, const char* text)
{
    std::snprintf(out, IParam::kTextBufferSize, "%s", text);
}
}

void IParam::SetupDouble(const char* name, const char* unit, const char* group, double defaultValue, double min,
                         double max, double step, double shape)
{
    // A kind set beforehand is kept. It matters later, because kDouble values are not rounded to
    // the step.
    if (mKind == ParamKind::kNone)
        mKind = ParamKind::kDouble;
    mName = CopyLimited(name, kMaxTextLength);
    mUnit = CopyLimited(unit, kMaxTextLength);
    mGroup = CopyLimited(group, kMaxTextLength);
    mValue = defaultValue;
    mDefault = defaultValue;
    mMin = min;
    mStep = step;
    // With a positive step this keeps the range from being empty, which would make ToNormalized
    // divide by zero. A min and max of 0 with a step of 1 give a maximum of 1.
    mMax = std::fmax(max, min + step);

    mPrecision = 0;
    // Counts the decimals the step needs, up to 6: 0.25 becomes 2.5 and then 25, so two decimals
    // are shown. A whole step shows none.
    for (double s = step; std::floor(s) != s && mPrecision < 6; s *= 10.0)
        ++mPrecision;

    // Zero is ignored because ToNormalized divides by mShape.
    if (shape != 0.0)
        mShape = shape;
}

void IParam::ChangeShape(double shape)
{
    if (shape != 0.0)
        mShape = shape;
}

void IParam::SetFromNormalized(double x)
{
    mValue = ValueFromNormalized(x);
}

double IParam::ValueFromNormalized(double x) const
{
    if (!std::isfinite(x))
        return mValue;
    double v = FromNormalized(x);
    if (mKind != ParamKind::kDouble && mStep > 0.0)
        v = std::floor(v / mStep + 0.5) * mStep;
    // A negative position with a fractional shape makes pow return NaN; the current value is kept
    // then.
    if (std::isnan(v))
        return mValue;
    v = std::fmin(v, mMax);
    return std::isfinite(v) ? v : mValue;
}

void IParam::SetPlain(double v)
{
    mValue = ValueFromPlain(v);
}

double IParam::ValueFromPlain(double v) const
{
    if (!std::isfinite(v))
        return mValue;
    v = std::clamp(v, mMin, mMax);
    // Rounds to multiples of the step counted from zero, not from mMin: with a step of 0.5, 1.3
    // becomes 3 * 0.5 = 1.5. Rounding can pass the maximum, hence the second limit.
    if (mKind != ParamKind::kDouble && mStep > 0.0)
        v = std::fmin(std::floor(v / mStep + 0.5) * mStep, mMax);
    return v;
}

// Limited to the range first, so that pow gets no negative base. For 0 to 100 with shape 2, 25
// gives the square root of 0.25, which is 0.5, and FromNormalized(0.5) leads back to 25.
double IParam::ToNormalized(double v) const
{
    const double clamped = v < mMin ? mMin : (v > mMax ? mMax : v);
    return std::pow((clamped - mMin) / (mMax - mMin), 1.0 / mShape);
}

double IParam::FromNormalized(double x) const
{
    return mMin + (mMax - mMin) * std::pow(x, mShape);
}

// 20 dB gives a gain of 10 and 0 dB gives 1.
double IParam::GainFromDecibels() const
{
    // ln(10) / 20
    return std::exp(mValue * 0.1151292546497);
}

// out must hold kTextBufferSize bytes. A display text wins over the number and is looked up by the
// truncated value, so 2.9 finds the text for 2. Sign reversal affects numbers only.
void IParam::FormatValue(double v, bool isNormalized, char* out, bool useDisplayTexts) const
{
    assert(out);
    if (isNormalized)
        v = FromNormalized(v);
    if (useDisplayTexts && !mDisplayTexts.empty())
    {
        const char* text = DisplayTextFor(TruncToInt(v));
        if (text[0] != '\0')
        {
            CopyText(out, text);
            return;
        }
    }
    if (mNegateDisplay)
        v = -v;
    if (mPrecision != 0)
        std::snprintf(out, kTextBufferSize, "%.*f", mPrecision, v);
    else
        std::snprintf(out, kTextBufferSize, "%d", TruncToInt(v));
}

const char* IParam::UnitTextFor(double v) const
{
    // A value shown as text gets no unit, matching the choice FormatValue makes.
    if (!mDisplayTexts.empty() && DisplayTextFor(TruncToInt(v))[0] != '\0')
        return "";
    return mUnit.c_str();
}

void IParam::AddDisplayText(int value, const char* text)
{
    mDisplayTexts.push_back({value, CopyLimited(text, kMaxTextLength)});
}

// The first entry wins when a value was added twice. The empty string means no text, and a pointer
// returned from here may dangle after the next AddDisplayText, which can move the entries.
const char* IParam::DisplayTextFor(int value) const
{
    for (const DisplayText& entry : mDisplayTexts)
        if (entry.value == value)
            return entry.text.c_str();
    return "";
}

const char* IParam::DisplayTextAt(int position, int* outValue) const
{
    assert(position >= 0 && position < DisplayTextCount());
    if (position < 0 || position >= DisplayTextCount())
        return "";
    const DisplayText& entry = mDisplayTexts[static_cast<size_t>(position)];
    if (outValue)
        *outValue = entry.value;
    return entry.text.c_str();
}

// Needs an exact match, including case. Entries were cut to kMaxTextLength when added, so a longer
// text is not found. On false, outValue is left untouched.
bool IParam::ValueForDisplayText(const char* text, int* outValue) const
{
    if (!text)
        return false;
    for (const DisplayText& entry : mDisplayTexts)
    {
        if (entry.text == text)
        {
            if (outValue)
                *outValue = entry.value;
            return true;
        }
    }
    return false;
}
