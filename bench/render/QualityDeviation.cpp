// How far each rendering quality strays from the data's own rate: a click
// through the plug-in (calls of 1024 frames, as HighQualityTest plays it) for
// ten directions, both ears, at 8 to 192 kHz, against the 44.1 kHz render of
// the same quality, Diffuse EQ off (it changes the response on purpose).
// Prints Markdown tables: the worst band deviation per rate, the worst change
// of the level difference at 100 Hz, and where a front click comes out
// against the reported latency. Optionally draws the deviation per rate, the
// diffuse-field average with and without the equaliser, and the cost of a
// 1024-frame block of each quality.
//   bench_quality_deviation [--hrtf DATA-FOLDER] [--plot-rates PNG] [--plot-eq PNG] [--cost]
#include <cairo.h>
#include <fftw3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/hrtf/AlignedHrtf1.h"
#include "engine/hrtf/DiffuseFieldEq1.h"
#include "engine/hrtf/Hrtf.h"
#include "engine/plugin/Cirrane.h"
#include "engine/plugin/CreateCirrane.h"
#include "engine/plugin/HeadModel.h"
#include "tests/support/Signals.h"
#include "tests/support/Spectra.h"
#include "tests/support/TestHost.h"
#include "tools/cirrane/AtomicFile.h"
#include "tools/cirrane/PlotText.h"

namespace
{
using Channels = std::vector<std::vector<double>>;
constexpr double kPi = 3.141592653589793;
constexpr int kBadInput = 2;
constexpr int kCall = 1024;  // frames per host call
constexpr double kReferenceRate = 44100.0;
constexpr double kRates[] = {8000.0, 22050.0, 48000.0, 88200.0, 96000.0, 192000.0};
constexpr double kTableTopHz = 16000.0;
constexpr double kPlotTopHz = 20000.0;
// A band quoted on its own: where Classic's linear interpolation behind a low-pass
// has made 48 kHz audibly duller than 44.1 kHz.
constexpr double kDullHz = 12700.0;

struct Direction
{
    double azimuth, elevation;
};
// HighQualityTest's directions: front, sides, back, above, below and in between.
constexpr Direction kDirections[] = {{0, 0},     {90, 0},   {-90, 0},   {180, 0},  {45, 20},
                                     {-30, -30}, {135, 10}, {-150, 35}, {60, -60}, {0, -85}};

struct Quality
{
    const char* name;
    double value;  // Quality's plain value
};
constexpr Quality kQualities[] = {{"Classic", 0.0}, {"High", 1.0}};

// One instance played by a host at one rate, its transport running.
struct Player
{
    Player(const PlatformContext& platform, double rate, double quality, bool diffuseEq, int call)
        : plug(CreateCirrane(platform)), host(*plug, rate, call)
    {
        host.AttachTransport(&transport);
        host.Driver().SetParameter(Cirrane::kQuality, quality);
        host.Driver().SetParameter(Cirrane::kDiffuseEq, diffuseEq ? 1.0 : 0.0);
        // Prepared again, as a host initialising the instance with these values.
        host.Initialize(rate);
    }

    std::unique_ptr<IEffectBase> plug;
    TestTransport transport;  // outlives host, which detaches it
    TestHost host;
};

// Both ears' output for a click, from the click's frame on, long enough to
// hold the whole response. The click follows the first call, which a
// restart fades in.
Channels ClickResponse(Player& player, const Direction& d)
{
    IEffectDriver& driver = player.host.Driver();
    driver.SetParameter(Cirrane::kAzimuth, d.azimuth);
    driver.SetParameter(Cirrane::kElevation, d.elevation);
    driver.SetParameter(Cirrane::kSourceWidth, 1.0);
    driver.Restart();
    const int clickAt = driver.BlockSize();
    const int frames = clickAt + driver.LatencyFrames() + 4 * 8192;
    Channels out = player.host.ProcessInBlocks({Impulse<double>(frames, clickAt)}, 2, driver.BlockSize());
    for (std::vector<double>& ear : out)
        ear.erase(ear.begin(), ear.begin() + clickAt);
    return out;
}

// Band centres every 1/24 octave from 100 Hz to kPlotTopHz: the bands overlap
// by half, so no narrow feature falls between two.
std::vector<double> Centres()
{
    std::vector<double> f;
    for (int k = 0;; ++k)
    {
        const double x = 100.0 * std::pow(2.0, k / 24.0);
        if (x > kPlotTopHz)
            break;
        f.push_back(x);
    }
    return f;
}

double TopHz(double rate, double limit)
{
    return std::min(limit, 0.9 * rate / 2.0);
}

// One render's band levels: [direction][ear][centre], NaN above the rate's top.
using Levels = std::vector<std::array<std::vector<double>, 2>>;

struct Render
{
    double rate = 0.0;
    int latency = 0;
    double onset[2] = {0.0, 0.0};  // front click, frames after the click
    Levels levels;
    std::vector<std::array<double, 2>> dull;  // [direction][ear]: the band at kDullHz, NaN above the top
};

Render Measure(const PlatformContext& platform, double quality, double rate, const std::vector<double>& centres)
{
    Player player(platform, rate, quality, false, kCall);
    Render r;
    r.rate = rate;
    r.latency = player.host.Driver().LatencyFrames();
    for (size_t k = 0; k < std::size(kDirections); ++k)
    {
        const Channels out = ClickResponse(player, kDirections[k]);
        if (k == 0)
            for (int ear = 0; ear < 2; ++ear)
                r.onset[ear] = InterpolatedOnset(out[ear], 0.1);  // as the aligned set places onsets
        std::array<std::vector<double>, 2> bands;
        std::array<double, 2> dull{};
        for (int ear = 0; ear < 2; ++ear)
        {
            const std::vector<double> h = TrimmedResponse(out[ear], 1e-10);
            for (double f : centres)
                bands[ear].push_back(f <= TopHz(rate, kPlotTopHz) ? BandLevelDb(h, rate, f) : std::nan(""));
            dull[ear] = kDullHz <= TopHz(rate, kTableTopHz) ? BandLevelDb(h, rate, kDullHz) : std::nan("");
        }
        r.levels.push_back(bands);
        r.dull.push_back(dull);
    }
    return r;
}

// A rate's deviation from the reference: the band of largest |deviation|
// (signed) up to the table's top, the same per centre for the picture, and
// the largest change of the level difference at 100 Hz.
struct Deviation
{
    double worst = 0.0, worstHz = 0.0;
    size_t worstDirection = 0;
    int worstEar = 0;
    double worstIld = 0.0;
    double dullLow = std::nan(""), dullHigh = std::nan("");  // the band at kDullHz, over directions and ears
    std::vector<double> perCentre;                           // NaN above the rate's top
};

Deviation Compare(const Render& got, const Render& reference, const std::vector<double>& centres)
{
    Deviation d;
    d.perCentre.assign(centres.size(), std::nan(""));
    for (size_t k = 0; k < std::size(kDirections); ++k)
    {
        for (int ear = 0; ear < 2; ++ear)
            for (size_t c = 0; c < centres.size(); ++c)
            {
                const double dev = got.levels[k][ear][c] - reference.levels[k][ear][c];
                if (!std::isfinite(dev))
                    continue;
                if (!(std::fabs(dev) <= std::fabs(d.perCentre[c])))
                    d.perCentre[c] = dev;
                if (centres[c] <= TopHz(got.rate, kTableTopHz) && std::fabs(dev) > std::fabs(d.worst))
                {
                    d.worst = dev;
                    d.worstHz = centres[c];
                    d.worstDirection = k;
                    d.worstEar = ear;
                }
            }
        for (int ear = 0; ear < 2; ++ear)
        {
            const double dev = got.dull[k][ear] - reference.dull[k][ear];
            if (std::isfinite(dev))
            {
                d.dullLow = std::isfinite(d.dullLow) ? std::min(d.dullLow, dev) : dev;
                d.dullHigh = std::isfinite(d.dullHigh) ? std::max(d.dullHigh, dev) : dev;
            }
        }
        // The first centre is 100 Hz.
        const double ild = got.levels[k][0][0] - got.levels[k][1][0];
        const double ildReference = reference.levels[k][0][0] - reference.levels[k][1][0];
        if (std::fabs(ild - ildReference) > std::fabs(d.worstIld))
            d.worstIld = ild - ildReference;
    }
    return d;
}

std::string Hz(double f)
{
    char text[32];
    if (f >= 1000.0)
        std::snprintf(text, sizeof text, "%.1f kHz", f / 1000.0);
    else
        std::snprintf(text, sizeof text, "%.0f Hz", f);
    return text;
}

// ---- Pictures -------------------------------------------------------------

constexpr int kPictureWidth = 960, kPictureHeight = 480;
constexpr Rgb kInk{0.15, 0.15, 0.18}, kGrid{0.86, 0.87, 0.9};
constexpr Rgb kRateColours[] = {{0.55, 0.55, 0.58}, {0.58, 0.36, 0.75}, {0.85, 0.3, 0.12},
                                {0.13, 0.4, 0.8},   {0.1, 0.6, 0.45},   {0.85, 0.6, 0.05}};
static_assert(std::size(kRateColours) == std::size(kRates), "a colour per rate");

// A plotting area in pixels over a log-frequency range and a dB range.
struct Panel
{
    double x, y, w, h;
    double fMin, fMax, yMin, yMax;

    double X(double f) const { return x + std::log(f / fMin) / std::log(fMax / fMin) * w; }
    double Y(double v) const { return y + h - (v - yMin) / (yMax - yMin) * h; }
};

// The frequency axis's title under the panel and yTitle turned up beside it,
// offset pixels left of its edge.
void AxisTitles(cairo_t* cr, const Panel& p, const char* yTitle, double offset)
{
    PlotText(cr, "frequency, Hz", p.x + p.w / 2, p.y + p.h + 22, 0.5, 0.0, 12.0);
    cairo_save(cr);
    cairo_translate(cr, p.x - offset, p.y + p.h / 2);
    cairo_rotate(cr, -kPi / 2);
    PlotText(cr, yTitle, 0, 0, 0.5, 0.5, 12.0);
    cairo_restore(cr);
}

// Grid lines and labels: frequencies at 100, 200, 500 ... 20k, dB every `step`.
void Axes(cairo_t* cr, const Panel& p, double step, bool labelY)
{
    cairo_set_line_width(cr, 1.0);
    for (double decade = 100.0; decade <= p.fMax; decade *= 10.0)
        for (double m : {1.0, 2.0, 5.0})
        {
            const double f = decade * m;
            if (f < p.fMin || f > p.fMax)
                continue;
            SetColour(cr, kGrid);
            cairo_move_to(cr, p.X(f), p.y);
            cairo_line_to(cr, p.X(f), p.y + p.h);
            cairo_stroke(cr);
            SetColour(cr, kInk);
            char label[16];
            std::snprintf(label, sizeof label, f >= 1000.0 ? "%.0fk" : "%.0f", f >= 1000.0 ? f / 1000.0 : f);
            PlotText(cr, label, p.X(f), p.y + p.h + 4, 0.5, 0.0, 11.0);
        }
    for (double v = std::ceil(p.yMin / step) * step; v <= p.yMax + 1e-9; v += step)
    {
        SetColour(cr, std::fabs(v) < 1e-9 ? Rgb{0.6, 0.6, 0.64} : kGrid);
        cairo_move_to(cr, p.x, p.Y(v));
        cairo_line_to(cr, p.x + p.w, p.Y(v));
        cairo_stroke(cr);
        if (labelY)
        {
            SetColour(cr, kInk);
            char label[16];
            std::snprintf(label, sizeof label, "%+.0f", v);
            PlotText(cr, std::fabs(v) < 1e-9 ? "0" : label, p.x - 5, p.Y(v), 1.0, 0.5, 11.0);
        }
    }
    SetColour(cr, kInk);
    cairo_rectangle(cr, p.x, p.y, p.w, p.h);
    cairo_stroke(cr);
}

// A curve through the finite points of ys over xs, clipped to the panel.
void Curve(cairo_t* cr, const Panel& p, const std::vector<double>& xs, const std::vector<double>& ys, Rgb colour,
           bool dashed, double width = 2.0)
{
    cairo_save(cr);
    cairo_rectangle(cr, p.x, p.y, p.w, p.h);
    cairo_clip(cr);
    SetColour(cr, colour);
    cairo_set_line_width(cr, width);
    const double dash[] = {6.0, 4.0};
    cairo_set_dash(cr, dash, dashed ? 2 : 0, 0.0);
    bool drawing = false;
    for (size_t i = 0; i < xs.size() && i < ys.size(); ++i)
    {
        if (!std::isfinite(ys[i]) || xs[i] < p.fMin || xs[i] > p.fMax)
        {
            drawing = false;
            continue;
        }
        const double y = std::clamp(ys[i], p.yMin - 100.0, p.yMax + 100.0);
        (drawing ? cairo_line_to : cairo_move_to)(cr, p.X(xs[i]), p.Y(y));
        drawing = true;
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// A legend entry: a short line and its label; returns the x after it.
double LegendEntry(cairo_t* cr, double x, double y, Rgb colour, bool dashed, const std::string& label)
{
    cairo_save(cr);
    SetColour(cr, colour);
    cairo_set_line_width(cr, 2.5);
    const double dash[] = {6.0, 4.0};
    cairo_set_dash(cr, dash, dashed ? 2 : 0, 0.0);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + 26, y);
    cairo_stroke(cr);
    cairo_restore(cr);
    SetColour(cr, kInk);
    PlotText(cr, label, x + 32, y, 0.0, 0.5, 12.0);
    cairo_text_extents_t e;
    cairo_text_extents(cr, label.c_str(), &e);
    return x + 32 + e.x_advance + 22;
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Draws with `draw` on a white picture and writes it as PNG (a temporary
// file renamed onto path). False with a one-line message.
bool WritePicture(const std::string& path, const std::function<void(cairo_t*)>& draw, std::string& error)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPictureWidth, kPictureHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    draw(cr);
    cairo_destroy(cr);
    std::string png;
    const bool encoded = cairo_surface_write_to_png_stream(surface, Append, &png) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!encoded)
    {
        error = "cannot draw " + path;
        return false;
    }
    OutputRules rules;
    rules.ending = ".png";
    return WriteFileAtomically(path, png.data(), png.size(), rules, error);
}

// Two panels, Classic and High: the per-centre deviation of each rate.
void DrawRates(cairo_t* cr, const std::vector<double>& centres, const std::vector<std::vector<Deviation>>& byQuality)
{
    SetColour(cr, kInk);
    PlotText(cr, "Deviation from the 44.1 kHz rendering of the same quality, worst of ten directions and both ears",
             480, 10, 0.5, 0.0, 15.0, true);
    PlotText(cr, "click through the plug-in, 1/12-octave bands, Diffuse EQ off; each rate up to 0.9 of its Nyquist",
             480, 32, 0.5, 0.0, 12.0);
    // Both panels on one scale, from -15 dB up to what the curves reach (3 to 12 dB).
    double top = 3.0;
    for (const std::vector<Deviation>& rates : byQuality)
        for (const Deviation& d : rates)
            for (double v : d.perCentre)
                if (std::isfinite(v))
                    top = std::max(top, std::min(12.0, std::ceil(v / 3.0) * 3.0));
    for (size_t q = 0; q < byQuality.size(); ++q)
    {
        const Panel p{70.0 + 460.0 * static_cast<double>(q), 80, 400, 300, 100.0, kPlotTopHz, -15.0, top};
        Axes(cr, p, 3.0, true);
        for (size_t r = 0; r < byQuality[q].size(); ++r)
            Curve(cr, p, centres, byQuality[q][r].perCentre, kRateColours[r], false);
        SetColour(cr, kInk);
        PlotText(cr, kQualities[q].name, p.x + p.w / 2, p.y - 22, 0.5, 0.0, 14.0, true);
        AxisTitles(cr, p, "deviation, dB", 42);
    }
    double x = 150;
    for (size_t r = 0; r < std::size(kRates); ++r)
        x = LegendEntry(cr, x, 448, kRateColours[r], false, Hz(kRates[r]));
}

// ---- The diffuse-field average -------------------------------------------

constexpr double kEqRate = 48000.0;
constexpr int kFft = 8192;

// Power spectrum of x zero-padded to kFft, bins 0 to kFft / 2.
class PowerSpectrum
{
public:
    PowerSpectrum() : mIn(kFft), mOut(kFft / 2 + 1)
    {
        mPlan = fftw_plan_dft_r2c_1d(kFft, mIn.data(), mOut.data(), FFTW_ESTIMATE);
    }
    ~PowerSpectrum() { fftw_destroy_plan(mPlan); }
    PowerSpectrum(const PowerSpectrum&) = delete;
    PowerSpectrum& operator=(const PowerSpectrum&) = delete;

    // Adds weight * |X(k)|^2 to sum.
    void Accumulate(const double* x, int n, double weight, std::vector<double>& sum)
    {
        std::fill(mIn.begin(), mIn.end(), 0.0);
        std::copy_n(x, std::min(n, kFft), mIn.begin());
        fftw_execute(mPlan);
        for (int k = 0; k <= kFft / 2; ++k)
            sum[static_cast<size_t>(k)] += weight * (mOut[k][0] * mOut[k][0] + mOut[k][1] * mOut[k][1]);
    }

private:
    std::vector<double> mIn;
    std::vector<fftw_complex> mOut;
    fftw_plan mPlan;
};

// dB of power bins at f (linear between bins).
double BinDb(const std::vector<double>& power, double rate, double f)
{
    const double at = f / rate * kFft;
    const size_t k = std::min(static_cast<size_t>(at), power.size() - 2);
    const double t = at - static_cast<double>(k);
    return 10.0 * std::log10((1.0 - t) * power[k] + t * power[k + 1] + 1e-30);
}

// The average power over every grid slot and both ears, each row weighted by
// its band's solid angle (as DiffuseFieldEq1 weighs it), at the source's rate.
std::vector<double> DiffuseAverage(const AlignedHrtf1& source)
{
    PowerSpectrum spectrum;
    std::vector<double> sum(kFft / 2 + 1, 0.0);
    double weights = 0.0;
    SampleBuf response;
    for (int e = 0; e < kHrtfElevations; ++e)
    {
        const double elevation = HrtfElevationOfIndex(e);
        const double top = std::min(90.0, elevation + 5.0), bottom = std::max(-90.0, elevation - 5.0);
        const double weight = std::sin(top * kPi / 180.0) - std::sin(bottom * kPi / 180.0);
        for (int a = 0; a < kHrtfAzimuths; ++a)
            for (int ear = 0; ear < kHrtfEars; ++ear)
                if (source.BuildResponse(response, ear, elevation, a))
                {
                    spectrum.Accumulate(response.Data(), response.Size(), weight, sum);
                    weights += weight;
                }
    }
    for (double& p : sum)
        p /= std::max(weights, 1e-300);
    return sum;
}

struct EqCurves
{
    std::vector<double> hz, plain, equalised, filter, target;
    double filterRate = 0.0;
    int filterTaps = 0;
    double worstEqualised = 0.0;  // dB, largest |average with the equaliser| from 100 Hz to 16 kHz
    double plainAgainstEq = 0.0;  // dB, largest |plain average - scaling - DiffuseFieldEq1's average|
};

EqCurves MeasureEq(const HRTF& set)
{
    const AlignedHrtf1 plain(set, kEqRate, false), equalised(set, kEqRate, true);
    const std::shared_ptr<const DiffuseFieldEq1>& eq = equalised.Equaliser();
    EqCurves c;
    if (plain.Length() == 0 || !eq)
        return c;
    const std::vector<double> plainPower = DiffuseAverage(plain), eqPower = DiffuseAverage(equalised);
    std::vector<double> filterPower(kFft / 2 + 1, 0.0);
    PowerSpectrum spectrum;
    spectrum.Accumulate(eq->Filter().data(), static_cast<int>(eq->Filter().size()), 1.0, filterPower);
    c.filterRate = eq->SampleRate();
    c.filterTaps = static_cast<int>(eq->Filter().size());
    // The plain source's level against the data's (AlignedHrtf1.h): 2 * data
    // rate / host rate, while resampling made its transform host rate / data
    // rate times the data's.
    const double scaling = 20.0 * std::log10(2.0);
    for (int i = 0; i <= 400; ++i)
    {
        const double f = 100.0 * std::pow(kPlotTopHz / 100.0, i / 400.0);
        c.hz.push_back(f);
        c.plain.push_back(BinDb(plainPower, kEqRate, f));
        c.equalised.push_back(BinDb(eqPower, kEqRate, f));
        c.filter.push_back(f < c.filterRate / 2.0 ? BinDb(filterPower, c.filterRate, f) : std::nan(""));
        c.target.push_back(eq->TargetGainDb(f));
        if (f <= kTableTopHz)
        {
            c.worstEqualised = std::max(c.worstEqualised, std::fabs(c.equalised.back()));
            c.plainAgainstEq = std::max(c.plainAgainstEq, std::fabs(c.plain.back() - scaling - eq->AveragePowerDb(f)));
        }
    }
    return c;
}

void DrawEq(cairo_t* cr, const EqCurves& c)
{
    double low = 0.0, high = 0.0;
    for (const auto* curve : {&c.plain, &c.equalised, &c.filter, &c.target})
        for (double v : *curve)
            if (std::isfinite(v))
            {
                low = std::min(low, v);
                high = std::max(high, v);
            }
    const Panel p{
        80, 80, 640, 330, 100.0, kPlotTopHz, std::floor(low / 6.0) * 6.0 - 3.0, std::ceil(high / 6.0) * 6.0 + 3.0};
    SetColour(cr, kInk);
    PlotText(cr, "Diffuse-field average of the shipped set at 48 kHz, without and with the Diffuse EQ", 480, 10, 0.5,
             0.0, 15.0, true);
    PlotText(cr,
             "power averaged over every grid direction and both ears, each row weighted by its solid angle; levels as "
             "rendered",
             480, 32, 0.5, 0.0, 12.0);
    Axes(cr, p, 6.0, true);
    const Rgb plain{0.13, 0.4, 0.8}, equalised{0.85, 0.3, 0.12}, filter{0.1, 0.6, 0.45};
    const Rgb target{0.05, 0.3, 0.2};
    Curve(cr, p, c.hz, c.filter, filter, false, 2.0);
    Curve(cr, p, c.hz, c.target, target, true, 1.5);
    Curve(cr, p, c.hz, c.plain, plain, false, 2.0);
    Curve(cr, p, c.hz, c.equalised, equalised, false, 2.0);
    SetColour(cr, kInk);
    AxisTitles(cr, p, "level, dB", 46);

    // The legend beside the panel, one entry a line.
    const double x = p.x + p.w + 18;
    char taps[96];
    std::snprintf(taps, sizeof taps, "(%d taps at %.1f kHz)", c.filterTaps, c.filterRate / 1000.0);
    LegendEntry(cr, x, p.y + 12, plain, false, "average, EQ off");
    LegendEntry(cr, x, p.y + 40, equalised, false, "average, EQ on");
    LegendEntry(cr, x, p.y + 68, filter, false, "the equaliser");
    PlotText(cr, taps, x + 32, p.y + 84, 0.0, 0.5, 11.0);
    LegendEntry(cr, x, p.y + 112, target, true, "its design gain");
}

// ---- Cost -------------------------------------------------------------------

struct Cost
{
    double mean = 0.0, median = 0.0, p99 = 0.0;  // µs per call
};

// Calls of kCall frames at 48 kHz on mono noise: still at Azimuth 30, or
// orbiting once in 2 s (a new value every call, as a host's automation).
Cost MeasureCost(const PlatformContext& platform, double quality, bool diffuseEq, bool orbit)
{
    constexpr double kRate = 48000.0;
    constexpr int kWarmUp = 64, kMeasured = 2000;
    Player player(platform, kRate, quality, diffuseEq, kCall);
    IEffectDriver& driver = player.host.Driver();
    driver.SetParameter(Cirrane::kAzimuth, 30.0);
    driver.ConnectChannels(1, 2);
    std::vector<float> in = WhiteNoise<float>(kCall, 1, 0.3), left(kCall), right(kCall);
    const float* inputs[1] = {in.data()};
    float* outputs[2] = {left.data(), right.data()};
    std::vector<double> times;
    for (int i = 0; i < kWarmUp + kMeasured; ++i)
    {
        if (orbit)
            driver.SetParameter(Cirrane::kAzimuth, std::remainder(30.0 + 360.0 * i * kCall / (2.0 * kRate), 360.0));
        const auto start = std::chrono::steady_clock::now();
        driver.Process(inputs, outputs, kCall, false);
        const auto end = std::chrono::steady_clock::now();
        if (i >= kWarmUp)
            times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    Cost c;
    for (double t : times)
        c.mean += t;
    c.mean /= static_cast<double>(times.size());
    std::sort(times.begin(), times.end());
    c.median = times[times.size() / 2];
    c.p99 = times[times.size() * 99 / 100];
    return c;
}

[[noreturn]] void Usage(const std::string& message)
{
    std::fprintf(stderr, "bench_quality_deviation: %s\n", message.c_str());
    std::fprintf(stderr,
                 "usage: bench_quality_deviation [--hrtf DATA-FOLDER] [--plot-rates PNG] [--plot-eq PNG] [--cost]\n");
    std::exit(kBadInput);
}
}

int main(int argc, char** argv)
{
    std::string folder = CIRRANE_RESOURCE_DIR, ratesPicture, eqPicture;
    bool cost = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Usage("missing value after " + a);
            return argv[++i];
        };
        if (a == "--hrtf")
            folder = value();
        else if (a == "--plot-rates")
            ratesPicture = value();
        else if (a == "--plot-eq")
            eqPicture = value();
        else if (a == "--cost")
            cost = true;
        else
            Usage("unknown option " + a);
    }
    // The pictures' names are checked before minutes of measuring, not after.
    if (!ratesPicture.empty() && ratesPicture == eqPicture)
        Usage("--plot-rates and --plot-eq name the same file");
    for (const auto& [label, path] : {std::pair{"--plot-rates", ratesPicture}, std::pair{"--plot-eq", eqPicture}})
    {
        OutputRules rules;
        rules.ending = ".png";
        OutputFile file;
        std::string error;
        if (!path.empty() && !file.Check(label, path, rules, error))
        {
            std::fprintf(stderr, "bench_quality_deviation: %s\n", error.c_str());
            return kBadInput;
        }
    }
    PlatformContext platform;
    platform.resourceSearchPath = folder;
    // An instance for the set's own figures, and to refuse a folder without a set up front.
    const std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    if (const IEffectBase::Refusal refusal = plug->RefusalAt(kReferenceRate))
    {
        std::fprintf(stderr, "bench_quality_deviation: %s\n", refusal.reason.c_str());
        return kBadInput;
    }
    if (static_cast<const Cirrane&>(*plug).ResourceFolder().empty())
    {
        std::fprintf(stderr, "bench_quality_deviation: no HRTF set in %s\n", folder.c_str());
        return kBadInput;
    }

    const std::vector<double> centres = Centres();
    std::vector<std::vector<Deviation>> deviations;  // [quality][rate]
    std::vector<std::vector<Render>> renders;        // [quality][rate]
    for (const Quality& q : kQualities)
    {
        const Render reference = Measure(platform, q.value, kReferenceRate, centres);
        deviations.emplace_back();
        renders.emplace_back();
        for (double rate : kRates)
        {
            renders.back().push_back(Measure(platform, q.value, rate, centres));
            deviations.back().push_back(Compare(renders.back().back(), reference, centres));
        }
        renders.back().push_back(reference);
    }

    std::printf("### Deviation from the 44.1 kHz rendering of the same quality\n\n"
                "A click through the plug-in (calls of %d frames), ten directions, both ears, Diffuse EQ off: the\n"
                "band of largest |deviation| (1/12-octave bands centred every 1/24 octave, 100 Hz to the top\n"
                "given), and the largest change of the level difference between the ears at 100 Hz.\n\n",
                kCall);
    std::printf(
        "| rate | top | Classic worst dB | at | High worst dB | at | Classic ILD 100 Hz dB | High ILD 100 Hz dB | "
        "Classic at 12.7 kHz dB | High at 12.7 kHz dB |\n"
        "|---|---|---|---|---|---|---|---|---|---|\n");
    for (size_t r = 0; r < std::size(kRates); ++r)
    {
        std::printf("| %s | %s", Hz(kRates[r]).c_str(), Hz(TopHz(kRates[r], kTableTopHz)).c_str());
        for (size_t q = 0; q < std::size(kQualities); ++q)
        {
            const Deviation& d = deviations[q][r];
            const Direction& at = kDirections[d.worstDirection];
            std::printf(" | %+.2f | %s, Az %g El %g, %s ear", d.worst, Hz(d.worstHz).c_str(), at.azimuth, at.elevation,
                        d.worstEar == 0 ? "left" : "right");
        }
        std::printf(" | %+.2f | %+.2f", deviations[0][r].worstIld, deviations[1][r].worstIld);
        for (size_t q = 0; q < std::size(kQualities); ++q)
        {
            const Deviation& d = deviations[q][r];
            if (std::isfinite(d.dullLow))
                std::printf(" | %+.2f to %+.2f", d.dullLow, d.dullHigh);
            else
                std::printf(" | –");
        }
        std::printf(" |\n");
    }

    std::printf("\n### Time alignment: a click from the front (Azimuth 0, Elevation 0)\n\n"
                "Onset (first crossing of 0.1 of the peak, interpolated) after the click, minus the reported\n"
                "latency, in frames; Diffuse EQ off. The interaural delay is the head model's delay of each ear\n"
                "less its delay to the head's centre, which High adds to its latency; High's remainder is\n"
                "what is left of its onset after the latency and that delay.\n\n"
                "| rate | Classic latency | Classic onset − latency, left / right | High latency | High onset − "
                "latency, left / right | interaural delay, left / right | High's remainder, µs |\n"
                "|---|---|---|---|---|---|---|\n");
    const EarDelays front = ComputeEarDelays(-kDirections[0].azimuth, -kDirections[0].elevation, 1.0);
    for (size_t r = 0; r < std::size(kRates) + 1; ++r)
    {
        const double rate = r < std::size(kRates) ? kRates[r] : kReferenceRate;
        std::printf("| %s", Hz(rate).c_str());
        for (size_t q = 0; q < std::size(kQualities); ++q)
        {
            const Render& x = renders[q][r];
            std::printf(" | %d | %.2f / %.2f", x.latency, x.onset[0] - x.latency, x.onset[1] - x.latency);
        }
        const double interaural[2] = {(front.t0 - front.centre) * rate, (front.t1 - front.centre) * rate};
        const Render& high = renders[1][r];
        std::printf(" | %.2f / %.2f | %.1f / %.1f |\n", interaural[0], interaural[1],
                    (high.onset[0] - high.latency - interaural[0]) / rate * 1e6,
                    (high.onset[1] - high.latency - interaural[1]) / rate * 1e6);
    }
    std::fflush(stdout);

    std::string error;
    if (!ratesPicture.empty() && !WritePicture(
                                     ratesPicture, [&](cairo_t* cr) { DrawRates(cr, centres, deviations); }, error))
    {
        std::fprintf(stderr, "bench_quality_deviation: %s\n", error.c_str());
        return kBadInput;
    }
    if (!eqPicture.empty())
    {
        const EqCurves curves = MeasureEq(static_cast<const Cirrane&>(*plug).HrtfSet());
        if (curves.hz.empty())
        {
            std::fprintf(stderr, "bench_quality_deviation: the set in %s gives no equaliser\n", folder.c_str());
            return kBadInput;
        }
        std::printf("\n### Diffuse EQ at 48 kHz\n\n"
                    "| largest \\|average with the equaliser\\|, 100 Hz to 16 kHz | largest difference of the "
                    "average without it from DiffuseFieldEq1's (level taken out) | equaliser taps |\n"
                    "|---|---|---|\n| %.2f dB | %.2f dB | %d |\n",
                    curves.worstEqualised, curves.plainAgainstEq, curves.filterTaps);
        std::fflush(stdout);
        if (!WritePicture(
                eqPicture, [&](cairo_t* cr) { DrawEq(cr, curves); }, error))
        {
            std::fprintf(stderr, "bench_quality_deviation: %s\n", error.c_str());
            return kBadInput;
        }
    }

    if (cost)
    {
        std::printf("\n### Cost of a %d-frame call at 48 kHz, one instance, mono in\n\n"
                    "Mean, median and 99th percentile of %d calls, µs; instances per core from the mean.\n\n"
                    "| rendering | source | mean µs | median µs | p99 µs | instances per core |\n"
                    "|---|---|---|---|---|---|\n",
                    kCall, 2000);
        const struct
        {
            const char* name;
            double quality;
            bool diffuseEq;
        } renderings[] = {
            {"Classic", 0.0, false}, {"High, Diffuse EQ off", 1.0, false}, {"High, Diffuse EQ on", 1.0, true}};
        for (const auto& rendering : renderings)
            for (bool orbit : {false, true})
            {
                const Cost c = MeasureCost(platform, rendering.quality, rendering.diffuseEq, orbit);
                std::printf("| %s | %s | %.1f | %.1f | %.1f | %.0f |\n", rendering.name,
                            orbit ? "orbit, one turn in 2 s" : "still", c.mean, c.median, c.p99,
                            1e6 * kCall / 48000.0 / c.mean);
                std::fflush(stdout);
            }
    }
    return 0;
}
