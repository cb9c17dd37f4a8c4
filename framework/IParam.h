#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ParamKind : int32_t
{
    kNone = 0,
    kBoolean = 1,
    kInteger = 2,
    kEnumerated = 3,
    kDouble = 4,
};

// One user-facing parameter: plain value, range, curve between normalised
// position (0..1, editor and host) and plain value (engine and state), and its
// display. Holds no lock: the plug-in base's mutex guards every change.
class IParam
{
public:
    static constexpr int kMaxTextLength = 31;
    // Size of the caller buffer FormatValue writes into.
    static constexpr int kTextBufferSize = kMaxTextLength + 1;

    struct DisplayText
    {
        int value;
        std::string text;
    };

    // A kind set before stays; otherwise the parameter becomes Double. A range
    // narrower than one step is widened to one step; the step sets the decimals
    // shown (at most 6). A shape of exactly 0 keeps the current shape.
    void SetupDouble(const char* name, const char* unit, const char* group, double defaultValue, double min, double max,
                     double step, double shape = 1.0);
    void SetKind(ParamKind kind) { mKind = kind; }
    // A shape of exactly 0 is ignored.
    void ChangeShape(double shape);

    // value = min + (max - min) * x^shape, rounded to the step grid unless Double,
    // limited to max. A non-finite x (or result) leaves the value unchanged.
    void SetFromNormalized(double x);
    // The value SetFromNormalized / SetPlain would store, without storing it.
    double ValueFromNormalized(double x) const;
    double ValueFromPlain(double v) const;
    // Position of the current value / of v, clamped into the range first.
    double ToNormalized() const { return ToNormalized(mValue); }
    double ToNormalized(double v) const;
    // The curve without rounding or clamping.
    double FromNormalized(double x) const;
    // The value read as decibels, as a linear factor.
    double GainFromDecibels() const;
    // Plain set, as state loading uses it: no rounding or clamping.
    void SetValue(double v) { mValue = v; }
    // A plain value as a host or the editor gives it: clamped into the range,
    // rounded to the step grid unless Double. A non-finite v is ignored.
    void SetPlain(double v);

    // Writes the text for v into out (kTextBufferSize chars, cut to 31).
    void FormatValue(double v, bool isNormalized, char* out, bool useDisplayTexts = true) const;

    const char* NameText() const { return mName.c_str(); }
    // Empty while the current value (or v) has a display text of its own.
    const char* UnitText() const { return UnitTextFor(mValue); }
    const char* UnitTextFor(double v) const;
    const char* GroupText() const { return mGroup.c_str(); }

    void AddDisplayText(int value, const char* text);
    int DisplayTextCount() const { return static_cast<int>(mDisplayTexts.size()); }
    // First entry with that value, or "".
    const char* DisplayTextFor(int value) const;
    // Entry at a list position (which must exist); stores its value when outValue is set.
    const char* DisplayTextAt(int position, int* outValue) const;
    // Exact, case-sensitive match; outValue is left alone when nothing matches.
    bool ValueForDisplayText(const char* text, int* outValue) const;

    // The value a saved state written before this parameter existed stands
    // for: the state reader gives it to the parameter when the state holds no
    // value for its slot.
    void SetOlderStateValue(double v)
    {
        mHasOlderStateValue = true;
        mOlderStateValue = v;
    }
    bool HasOlderStateValue() const { return mHasOlderStateValue; }
    double OlderStateValue() const { return mOlderStateValue; }

    ParamKind Kind() const { return mKind; }
    double Value() const { return mValue; }
    double Min() const { return mMin; }
    double Max() const { return mMax; }
    double Step() const { return mStep; }
    double Shape() const { return mShape; }
    double Default() const { return mDefault; }
    int Precision() const { return mPrecision; }
    bool NegateDisplay() const { return mNegateDisplay; }
    void SetNegateDisplay(bool negate) { mNegateDisplay = negate; }
    bool CanAutomate() const { return mCanAutomate; }

private:
    ParamKind mKind = ParamKind::kNone;
    double mValue = 0.0;
    double mMin = 0.0;
    double mMax = 1.0;
    double mStep = 1.0;
    double mShape = 1.0;
    double mDefault = 0.0;
    int mPrecision = 0;
    std::string mName;
    std::string mUnit;
    std::string mGroup;
    bool mNegateDisplay = false;
    bool mCanAutomate = true;
    bool mHasOlderStateValue = false;
    double mOlderStateValue = 0.0;
    std::vector<DisplayText> mDisplayTexts;
};
