#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/hrtf/Hrtf.h"
#include "engine/hrtf/HrtfFileSet.h"
#include "engine/plugin/HeadModel.h"
#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/engine/plugin/CirraneFixture.h"
#include "tests/support/ShippedLayouts.h"
#include "tests/support/Signals.h"
#include "tests/support/SofaWriter.h"

// The layouts of public measured sets, made from the shipped set's responses
// and chosen as SOFA files: each must load and play, at its measured
// directions, what the shipped set plays where those responses come from.

namespace
{
using Channels = std::vector<std::vector<double>>;

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kRate = 44100.0;  // the grid's rate: no resampling on the way out
constexpr int kBlock = 1024;       // the direct path
// Past the fade-in and the pairs' warm-up; the response then lies within the
// compared frames, after the latency.
constexpr int kImpulseAt = 2048;
constexpr int kCompared = 4096;  // frames from the impulse on

// The parameters for a data-convention direction. The engine's data azimuth
// is 180 minus the Azimuth parameter (HeadModel: the negated Azimuth, turned
// half a circle), its data elevation the negated Elevation.
double AzimuthParameter(double dataAzimuth)
{
    return std::remainder(180.0 - dataAzimuth, 360.0);
}

double ElevationParameter(double dataElevation)
{
    return -dataElevation;
}

// Both ears' answer to an impulse from direction d, from the impulse on.
Channels RenderImpulse(Cirrane& plug, DataDirection d)
{
    SetPlain(plug, Cirrane::kAzimuth, AzimuthParameter(d.azimuth));
    SetPlain(plug, Cirrane::kElevation, ElevationParameter(d.elevation));
    PlayingHost playing(plug, kRate, kBlock);
    Channels out = playing.host.ProcessInBlocks({Impulse<double>(kImpulseAt + kCompared, kImpulseAt)}, 2, kBlock);
    EXPECT_EQ(out.size(), 2u);
    out.resize(2);
    for (std::vector<double>& ear : out)
    {
        ear.resize(kImpulseAt + kCompared);
        ear.erase(ear.begin(), ear.begin() + kImpulseAt);
    }
    return out;
}

double ChannelsEnergy(const Channels& x)
{
    double energy = 0.0;
    for (const std::vector<double>& ear : x)
        energy += Energy(ear);
    return energy;
}

double Decibels(double powerRatio)
{
    return 10.0 * std::log10(powerRatio);
}

// How far chosen (times scale) is from shipped, as energy relative to
// shipped's in dB: as rendered, and with each ear moved by the whole samples
// (up to kMaxShift) that fit best, which leaves out when it starts.
constexpr int kMaxShift = 3;

struct Comparison
{
    double errorDb = 0.0;
    double alignedErrorDb = 0.0;
    int shift[2] = {0, 0};  // per ear: samples chosen comes later than shipped
    double ildDb = 0.0;     // |difference| of the interaural level differences
};

Comparison Compare(const Channels& chosen, const Channels& shipped, double scale)
{
    Comparison c;
    double error = 0.0, aligned = 0.0;
    for (size_t ear = 0; ear < 2; ++ear)
    {
        const std::vector<double>& x = chosen[ear];
        const std::vector<double>& y = shipped[ear];
        double best = 0.0;
        for (int shift = -kMaxShift; shift <= kMaxShift; ++shift)
        {
            double e = 0.0;
            for (size_t t = 0; t < y.size(); ++t)
            {
                const long at = static_cast<long>(t) + shift;
                const double v = at >= 0 && at < static_cast<long>(x.size()) ? x[static_cast<size_t>(at)] : 0.0;
                e += std::pow(scale * v - y[t], 2.0);
            }
            if (shift == 0)
                error += e;
            if (shift == -kMaxShift || e < best)
            {
                best = e;
                c.shift[ear] = shift;
            }
        }
        aligned += best;
    }
    const double energy = ChannelsEnergy(shipped);
    c.ildDb =
        std::fabs(Decibels(Energy(chosen[1]) / Energy(chosen[0])) - Decibels(Energy(shipped[1]) / Energy(shipped[0])));
    c.errorDb = Decibels(std::max(error, 1e-300) / energy);
    c.alignedErrorDb = Decibels(std::max(aligned, 1e-300) / energy);
    return c;
}

// Degrees between two directions.
double AngleBetween(DataDirection a, DataDirection b)
{
    const auto unit = [](DataDirection d) {
        const double az = d.azimuth * kDegree;
        const double el = d.elevation * kDegree;
        return std::vector<double>{std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
    };
    const std::vector<double> u = unit(a), v = unit(b);
    const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    return std::acos(std::clamp(dot, -1.0, 1.0)) / kDegree;
}

// The measurements that the engine can reach (label elevation -40..90)
// nearest to directions spread around the listener, each once.
std::vector<size_t> ChosenMeasurements(const ShippedLayout& layout)
{
    const DataDirection spread[] = {{0.0, 0.0},    {40.0, 10.0},  {90.0, 0.0},    {135.0, -30.0},
                                    {180.0, 20.0}, {250.0, 45.0}, {315.0, -15.0}, {60.0, 70.0}};
    std::vector<size_t> chosen;
    for (const DataDirection& target : spread)
    {
        size_t best = layout.label.size();
        double bestAngle = 1e9;
        for (size_t m = 0; m < layout.label.size(); ++m)
        {
            const DataDirection label = layout.label[m];
            if (label.elevation < -40.0 || label.elevation > 90.0)
                continue;
            const double angle = AngleBetween(label, target);
            if (angle < bestAngle)
            {
                bestAngle = angle;
                best = m;
            }
        }
        if (best < layout.label.size() && std::find(chosen.begin(), chosen.end(), best) == chosen.end())
            chosen.push_back(best);
    }
    return chosen;
}

std::string Describe(DataDirection d)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%.2f, %.2f)", d.azimuth, d.elevation);
    return text;
}

// The largest normalized cross-correlation of x with reference, over every lag of reference into x.
double PeakCorrelation(const std::vector<double>& x, const std::vector<double>& reference)
{
    const double norm = std::sqrt(Energy(x) * Energy(reference));
    double peak = 0.0;
    for (size_t lag = 0; lag + reference.size() <= x.size(); ++lag)
    {
        double sum = 0.0;
        for (size_t k = 0; k < reference.size(); ++k)
            sum += x[lag + k] * reference[k];
        peak = std::max(peak, sum / norm);
    }
    return peak;
}

// The shipped set, loaded once as the layouts' source, and the layouts
// chosen as SOFA files, each loaded once for the suite.
class MeasuredLayouts : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        sSet = ShippedSet::Load(CIRRANE_RESOURCE_DIR, error).release();
        ASSERT_NE(sSet, nullptr) << error;
        sFolder = new TempFolder;
    }
    static void TearDownTestSuite()
    {
        sChosen.clear();
        delete sFolder;
        sFolder = nullptr;
        delete sSet;
        sSet = nullptr;
    }
    void SetUp() override { ASSERT_NE(sSet, nullptr); }

    // An instance that chose the layout written as a SOFA file; null (the
    // failure recorded) when it does not load, or loads without saying what
    // it covers.
    static Cirrane* Chosen(ShippedLayoutKind kind)
    {
        if (const auto found = sChosen.find(kind); found != sChosen.end())
            return found->second.get();
        const ShippedLayout layout = sSet->Layout(kind);
        const std::string path = sFolder->Path() + "/" + layout.name + ".sofa";
        std::string error;
        if (!WriteSofaFile(path, layout.sofa, error))
        {
            ADD_FAILURE() << error;
            return nullptr;
        }
        auto plug = MakeCirrane();
        const std::string problem = plug->ChooseFile(path);
        const FileChoice choice = plug->ChosenFile();
        EXPECT_EQ(problem, "") << layout.name << " does not load";
        EXPECT_EQ(choice.message, "");
        EXPECT_EQ(choice.path, path);
        const HrtfFileLoad load = AcquireHrtfFile(path);
        EXPECT_NE(load.coverage, "") << layout.name << " loads without a coverage line";
        // The editor's line says how much is covered only when it is not everything.
        EXPECT_EQ(choice.coverage, load.partialCoverage);
        EXPECT_EQ(choice.coverage.empty(), load.coverage.find("nearest") == std::string::npos) << load.coverage;
        sCoverage[kind] = load.coverage;
        if (!problem.empty() || load.coverage.empty())
            return nullptr;
        return (sChosen[kind] = std::move(plug)).get();
    }

    static ShippedSet* sSet;
    static TempFolder* sFolder;
    static std::map<ShippedLayoutKind, std::string> sCoverage;
    static std::map<ShippedLayoutKind, std::unique_ptr<Cirrane>> sChosen;
};

ShippedSet* MeasuredLayouts::sSet = nullptr;
TempFolder* MeasuredLayouts::sFolder = nullptr;
std::map<ShippedLayoutKind, std::string> MeasuredLayouts::sCoverage;
std::map<ShippedLayoutKind, std::unique_ptr<Cirrane>> MeasuredLayouts::sChosen;
}

TEST_F(MeasuredLayouts, TheParametersPlayTheMeasuredDirection)
{
    // The shipped instance at a direction's parameters plays that direction's
    // responses (measured: 0.99999 and up), and no mirror image of it (0.97
    // at most).
    auto shipped = MakeCirrane();
    const DataDirection directions[] = {{60.0, 30.0}, {250.0, -20.0}, {135.0, 60.0}, {20.0, -40.0}};
    for (const DataDirection& d : directions)
    {
        SCOPED_TRACE(Describe(d));
        const Channels out = RenderImpulse(*shipped, d);
        const DataDirection wrong[] = {{360.0 - d.azimuth, d.elevation},
                                       {std::fmod(d.azimuth + 180.0, 360.0), d.elevation},
                                       {std::fmod(540.0 - d.azimuth, 360.0), d.elevation},
                                       {d.azimuth, std::clamp(-d.elevation, -40.0, 90.0)}};
        for (int ear = 0; ear < 2; ++ear)
        {
            const double right = PeakCorrelation(out[static_cast<size_t>(ear)], sSet->Response(ear, d));
            EXPECT_GT(right, 0.9999) << "ear " << ear;
            for (const DataDirection& w : wrong)
                EXPECT_LT(PeakCorrelation(out[static_cast<size_t>(ear)], sSet->Response(ear, w)), 0.99)
                    << "ear " << ear << " sounds like " << Describe(w);
        }
        // The head model turns the same parameters to the same direction.
        const EarDelays delays = ComputeEarDelays(-AzimuthParameter(d.azimuth), d.elevation, 1.0);
        EXPECT_NEAR(delays.dataAzimuth, d.azimuth, 1e-9);
    }
}

TEST_F(MeasuredLayouts, EveryLayoutLoadsAndPlaysTheShippedResponsesAtItsMeasuredDirections)
{
    // Per layout, the worst of its directions: the error energy relative to
    // the shipped output after one level match for the whole layout (each
    // file is calibrated over what it covers), with each ear aligned by whole
    // samples; the samples moved (none: the error as rendered is the aligned
    // one); the change of the interaural level difference. Measured figures
    // in the comments; every layout's level is within 0.13 dB of the shipped
    // set's.
    constexpr double kLevelDb = 0.5;
    const struct
    {
        ShippedLayoutKind kind;
        double alignedErrorDb;  // at most
        int shift;              // |samples| at most, per ear
        double ildDb;           // at most
    } cases[] = {
        // The shipped responses at their own directions: -151 dB, nothing moved.
        {ShippedLayoutKind::Full, -120.0, 0, 0.01},
        {ShippedLayoutKind::Steps1550, -120.0, 0, 0.01},
        {ShippedLayoutKind::Elevations20, -120.0, 0, 0.01},
        {ShippedLayoutKind::Horizontal, -120.0, 0, 0.01},
        {ShippedLayoutKind::NoFront, -120.0, 0, 0.01},
        // The same responses, which the head model places at the delays of
        // the label, 3 degrees from the source: a sample per ear, -101 dB.
        {ShippedLayoutKind::Rotated3, -90.0, 1, 0.01},
        // Resampled to 48 kHz and back as it loads: -42 dB, one ear a sample
        // late at one direction, ILD 0.002 dB.
        {ShippedLayoutKind::Rate48k, -35.0, 1, 0.05},
        // Interpolated between measurements 10 degrees (lateral) by 5.6
        // (polar) apart: -17.6 dB, ILD 1.5 dB; and 3.4 degrees apart: -11.8
        // dB, ILD 1.2 dB. The shipped grid holds each file's response up to
        // the next file's azimuth, so between files even the full layout
        // differs from it this much (-9 to -15 dB).
        {ShippedLayoutKind::InterauralPolar, -13.0, 1, 2.5},
        {ShippedLayoutKind::Fibonacci, -8.0, 1, 2.0},
    };
    ASSERT_EQ(std::size(cases), AllShippedLayouts().size());
    auto shipped = MakeCirrane();
    for (const auto& c : cases)
    {
        const ShippedLayout layout = sSet->Layout(c.kind);
        SCOPED_TRACE(layout.name);
        Cirrane* plug = Chosen(c.kind);
        if (!plug)
            continue;
        const std::string coverage = sCoverage[c.kind];
        SCOPED_TRACE(coverage);
        RecordProperty(std::string(layout.name) + ".coverage", coverage);

        const std::vector<size_t> measurements = ChosenMeasurements(layout);
        ASSERT_GE(measurements.size(), 4u);
        std::vector<Channels> chosen, reference;
        double chosenEnergy = 0.0, referenceEnergy = 0.0;
        for (const size_t m : measurements)
        {
            chosen.push_back(RenderImpulse(*plug, layout.label[m]));
            reference.push_back(RenderImpulse(*shipped, layout.source[m]));
            chosenEnergy += ChannelsEnergy(chosen.back());
            referenceEnergy += ChannelsEnergy(reference.back());
        }
        ASSERT_GT(chosenEnergy, 0.0) << "silent";
        const double levelDb = Decibels(chosenEnergy / referenceEnergy);
        const double scale = std::sqrt(referenceEnergy / chosenEnergy);
        Comparison worst;
        worst.errorDb = worst.alignedErrorDb = -1e9;
        worst.ildDb = 0.0;
        int largestShift = 0;
        std::string figures;
        for (size_t i = 0; i < measurements.size(); ++i)
        {
            const Comparison d = Compare(chosen[i], reference[i], scale);
            char line[200];
            std::snprintf(line, sizeof line, "%s%s from %s: %.1f dB, aligned %.1f dB by %+d/%+d, ILD %.3f dB",
                          figures.empty() ? "" : "; ", Describe(layout.label[measurements[i]]).c_str(),
                          Describe(layout.source[measurements[i]]).c_str(), d.errorDb, d.alignedErrorDb, d.shift[0],
                          d.shift[1], d.ildDb);
            figures += line;
            worst.errorDb = std::max(worst.errorDb, d.errorDb);
            worst.alignedErrorDb = std::max(worst.alignedErrorDb, d.alignedErrorDb);
            worst.ildDb = std::max(worst.ildDb, d.ildDb);
            largestShift = std::max({largestShift, std::abs(d.shift[0]), std::abs(d.shift[1])});
        }
        char summary[160];
        std::snprintf(summary, sizeof summary, "error %.1f dB, aligned %.1f dB, shift %d, ILD %.3f dB, level %+.2f dB",
                      worst.errorDb, worst.alignedErrorDb, largestShift, worst.ildDb, levelDb);
        RecordProperty(std::string(layout.name) + ".figures", summary);
        RecordProperty(std::string(layout.name) + ".directions", figures);
        EXPECT_LE(worst.alignedErrorDb, c.alignedErrorDb) << summary << "\n" << figures;
        EXPECT_LE(largestShift, c.shift) << summary << "\n" << figures;
        EXPECT_LE(worst.ildDb, c.ildDb) << summary << "\n" << figures;
        EXPECT_LE(std::fabs(levelDb), kLevelDb) << summary;
    }
}

TEST_F(MeasuredLayouts, The48kLayoutIsResampledOnLoadAndPlaysLikeTheFullOne)
{
    // Measured: -42 to -54 dB aligned, one ear a sample late at one
    // direction, levels within 0.002 dB.
    Cirrane* full = Chosen(ShippedLayoutKind::Full);
    Cirrane* resampled = Chosen(ShippedLayoutKind::Rate48k);
    ASSERT_TRUE(full && resampled);
    const ShippedLayout fullLayout = sSet->Layout(ShippedLayoutKind::Full);
    EXPECT_EQ(resampled->ChosenFile().message, "") << "a set at another rate loads without a word";
    EXPECT_EQ(resampled->HrtfSet().DataSampleRate(), kHrtfDataSampleRate) << "resampled as it loads";
    for (const size_t m : ChosenMeasurements(fullLayout))
    {
        const DataDirection d = fullLayout.label[m];
        SCOPED_TRACE(Describe(d));
        const Channels a = RenderImpulse(*full, d);
        const Channels b = RenderImpulse(*resampled, d);
        const double levelDb = Decibels(ChannelsEnergy(b) / ChannelsEnergy(a));
        const Comparison c = Compare(b, a, 1.0);
        char line[160];
        std::snprintf(line, sizeof line, "%.1f dB, aligned %.1f dB by %+d/%+d, level %+.3f dB", c.errorDb,
                      c.alignedErrorDb, c.shift[0], c.shift[1], levelDb);
        RecordProperty("48k-vs-full " + Describe(d), line);
        EXPECT_LE(c.alignedErrorDb, -35.0) << line;
        EXPECT_LE(std::max(std::abs(c.shift[0]), std::abs(c.shift[1])), 1) << line;
        EXPECT_LE(std::fabs(levelDb), 0.05) << line;
    }
}
