/*
 * Turns responses measured at arbitrary directions into a fixed grid of directions, then loads
 * that grid into an HRTF. ConvertToGrid rejects input it cannot render, has Converter::Prepare
 * reduce the measurements to one source per direction plus mirror images, and asks for a recipe
 * per grid direction: one source, or a weighted mix of two or three. Pair turns each recipe into a
 * windowed left and right response, and one gain common to the whole grid is applied last, since
 * it depends on the energy of all of them. BuildGridHrtf takes the finished grid and fills in the
 * other half of the circle by exchanging the ears.
 */
#include "engine/hrtf/GridConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kRadians = kPi / 180.0;
// The engine doubles the convolved signal.
constexpr double kEngineGain = 2.0;
// OnsetOf applies this to each ear's own peak, WindowPair to the larger peak of the two ears, so a
// quiet far ear can have a different onset in each.
constexpr double kOnsetFraction = 0.1;  // of the peak
constexpr int kSectors = 8;             // octants
// With 8 sectors this caps the candidates at 16, so Triangle looks at no more than 560 triples
// however dense the set is.
constexpr int kPerSector = 2;
// A triangle whose circumscribed circle is wider than this (radius in
// degrees, nearly a great circle) spans no usable area.
constexpr double kWidestTriangleDegrees = 89.9;
// Measurements further apart than this do not interpolate between them: a
// triangle or an arc that long spans a hole in the set (the cap below its
// lowest ring), which its nearest measurement renders more faithfully.
constexpr double kLongestEdgeDegrees = 60.0;
constexpr int kOverheadIndex = kHrtfElevations - 1;
// Azimuths 0 to kHrtfLastFileAzimuth inclusive; the rest of the circle is filled by mirroring.
constexpr int kFileAzimuths = kHrtfLastFileAzimuth + 1;

struct Vec
{
    double x = 0.0, y = 0.0, z = 0.0;
};

double Dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec Cross(const Vec& a, const Vec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec Minus(const Vec& a, const Vec& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double Norm(const Vec& a)
{
    return std::sqrt(Dot(a, a));
}

Vec Scaled(const Vec& a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}

// x to the front, y to the right, z up (the data convention's clockwise azimuth).
Vec DirectionOf(double elevation, double azimuth)
{
    // Elevation 0, azimuth 90 gives (0, 1, 0), to the right. Azimuth may lie outside 0 to 360,
    // because sine and cosine repeat.
    const double e = elevation * kRadians, a = azimuth * kRadians;
    return {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
}

// Degrees, precise for small angles too.
double AngleBetween(const Vec& a, const Vec& b)
{
    // The lengths of a and b cancel in the ratio. An arc cosine of the dot product would lose
    // small angles, as the cosine is flat near 0, and the twin tests depend on those.
    return std::atan2(Norm(Cross(a, b)), Dot(a, b)) / kRadians;
}

// A measurement as the conversion uses it, possibly as its mirror image.
struct Source
{
    int measurement = 0;
    bool mirrored = false;  // azimuth 360 - a, ears exchanged
    Vec at;
    double elevation = 0.0;
    int onset[2] = {0, 0};  // per ear as used, samples
};

const std::vector<double>& EarOf(const MeasuredSet& set, const Source& s, int ear)
{
    // Gives a reference into the set, so the set must outlive its use. For a mirrored source, ear
    // 0 reads the measurement's ear 1.
    return set.measurements[static_cast<size_t>(s.measurement)].ear[s.mirrored ? 1 - ear : ear];
}

// Index of the first sample that reaches the onset fraction of the peak: {0, 0.05, 0.2, 1} gives
// 2. An empty or all-zero response gives 0.
size_t OnsetOf(const std::vector<double>& x)
{
    double peak = 0.0;
    for (const double v : x)
        peak = std::max(peak, std::fabs(v));
    size_t k = 0;
    while (k < x.size() && std::fabs(x[k]) < kOnsetFraction * peak)
        ++k;
    return k;
}

std::string DirectionText(const Measurement& m)
{
    char text[64];
    std::snprintf(text, sizeof text, "elevation %g, azimuth %g", m.elevation, m.azimuth);
    return text;
}

// Why a measurement cannot be rendered, or empty.
std::string MeasurementProblem(const Measurement& m, size_t index)
{
    const std::string which = "measurement " + std::to_string(index);
    // Azimuth needs no range check because it is periodic, but an elevation past 90 would come
    // down on the other side of the pole.
    if (!std::isfinite(m.elevation) || !std::isfinite(m.azimuth) || m.elevation < -90.0 || m.elevation > 90.0)
        return which + " has no usable direction";
    const std::string named = which + " (" + DirectionText(m) + ")";
    const char* earName[2] = {"left", "right"};
    for (int ear = 0; ear < 2; ++ear)
    {
        if (m.ear[ear].empty())
            return named + " has no response for the " + earName[ear] + " ear";
        double peak = 0.0;
        for (const double v : m.ear[ear])
        {
            // Tested before the peak is updated, because std::max would keep the old peak when
            // compared with a NaN and the bad sample would go unnoticed.
            if (!std::isfinite(v))
                return named + " holds a sample that is not a finite number";
            peak = std::max(peak, std::fabs(v));
        }
        // A silent ear has no real onset: OnsetOf would report 0 and pull the mean onset in Mix
        // towards the start.
        if (peak == 0.0)
            return named + " is silent in the " + earName[ear] + " ear";
    }
    return {};
}

// Sources in order of elevation, for the search of a direction's twin.
class DirectionIndex
{
public:
    // Keeps pointers into sources, so that vector must be complete before the index is built and
    // must not change afterwards.
    explicit DirectionIndex(const std::vector<Source>& sources)
    {
        for (const Source& s : sources)
            mSources.push_back(&s);
        std::sort(mSources.begin(), mSources.end(),
                  [](const Source* a, const Source* b) { return a->elevation < b->elevation; });
    }
    // A source within kSameDirectionDegrees of at, or null.
    const Source* Twin(const Vec& at, double elevation) const
    {
        // Two directions are never closer in angle than their elevations differ, so only this
        // narrow band of elevations needs the exact test. The first match in order of elevation is
        // returned, which need not be the closest.
        auto it = std::lower_bound(mSources.begin(), mSources.end(), elevation - kSameDirectionDegrees,
                                   [](const Source* s, double e) { return s->elevation < e; });
        for (; it != mSources.end() && (*it)->elevation <= elevation + kSameDirectionDegrees; ++it)
            if (AngleBetween((*it)->at, at) <= kSameDirectionDegrees)
                return *it;
        return nullptr;
    }

private:
    std::vector<const Source*> mSources;
};

// The weights of one recipe are non-negative and add up to 1 within rounding.
struct Weighted
{
    const Source* source = nullptr;
    double weight = 0.0;
};

// The measurements a direction is made of, and how.
struct Recipe
{
    // A measured or nearest recipe has one part, an arc two, a triangle three. The offset is set
    // only for the single-part kinds.
    GridSource kind = GridSource::kNearest;
    std::vector<Weighted> parts;
    double offsetDegrees = 0.0;
};

// Which eighth of the circle the bearing atan2(v, u) falls in, counter-clockwise from u.
int Octant(double u, double v)
{
    // Comparisons alone decide, without trigonometry: (1, 0.5) falls in 0, (-1, 0) in 3 and (1,
    // -0.5) in 7. A source exactly at d has u and v both 0 and lands in 1.
    if (v >= 0.0)
        return u >= 0.0 ? (v < u ? 0 : 1) : (v > -u ? 2 : 3);
    return u < 0.0 ? (-v < -u ? 4 : 5) : (-v > u ? 6 : 7);
}

// The two nearest sources per bearing sector around d, within 90 degrees.
std::vector<const Source*> Candidates(const Vec& d, const std::vector<const Source*>& pool)
{
    // A tangent frame at d; at the poles any will do.
    Vec east = Cross({0.0, 0.0, 1.0}, d);
    // At a pole the cross product vanishes, and the scaling below would divide by zero.
    if (Norm(east) < 1e-9)
        east = {0.0, 1.0, 0.0};
    east = Scaled(east, 1.0 / Norm(east));
    const Vec north = Cross(d, east);
    struct Slot
    {
        const Source* source = nullptr;
        // Below any cosine, so an unused slot loses to the first source that comes.
        double closeness = -2.0;  // cosine of the angle to d
    };
    Slot best[kSectors][kPerSector];
    for (const Source* s : pool)
    {
        const double c = Dot(s->at, d);
        // Sources 90 degrees or more away are left out.
        if (c <= 0.0)
            continue;
        Slot* slots = best[Octant(Dot(s->at, east), Dot(s->at, north))];
        if (c <= slots[kPerSector - 1].closeness)
            continue;
        // Insertion into a list kept closest first: with 0.9 and 0.8 held, 0.95 leaves 0.95 and
        // 0.9. On equal closeness the source met earlier keeps its place, so the order of the pool
        // matters.
        int k = kPerSector - 1;
        for (; k > 0 && slots[k - 1].closeness < c; --k)
            slots[k] = slots[k - 1];
        slots[k] = {s, c};
    }
    std::vector<const Source*> found;
    for (const auto& sector : best)
        for (const Slot& slot : sector)
            if (slot.source)
                found.push_back(slot.source);
    return found;
}

// Of the triangles of candidates that contain d and whose circumscribed
// circle holds no other candidate (as in a Delaunay triangulation of them),
// the smallest, as weights; false when there is none.
bool Triangle(const Vec& d, const std::vector<const Source*>& candidates, std::vector<Weighted>& parts)
{
    // Angles are compared by their cosines from here on: a larger cosine means a smaller angle, so
    // the smallest circle is the one with the largest value.
    const double minCircle = std::cos(kWidestTriangleDegrees * kRadians);
    const double shortEdge = std::cos(kLongestEdgeDegrees * kRadians);
    double bestCircle = -1.0, bestSpread = 0.0;
    const size_t n = candidates.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k)
            {
                const Vec& a = candidates[i]->at;
                const Vec& b = candidates[j]->at;
                const Vec& c = candidates[k]->at;
                if (Dot(a, b) < shortEdge || Dot(b, c) < shortEdge || Dot(a, c) < shortEdge)
                    continue;
                Vec normal = Cross(Minus(b, a), Minus(c, a));
                const double length = Norm(normal);
                // Zero when two of the three points coincide; such a triple has no plane to work
                // with.
                if (!(length > 0.0))
                    continue;
                normal = Scaled(normal, 1.0 / length);
                // The cross product's sign depends on the order of the points. Turning the normal
                // to the triangle's side makes it the centre of the smaller of the two circles,
                // with a radius of at most 90 degrees.
                if (Dot(normal, a) < 0.0)
                    normal = Scaled(normal, -1.0);
                // Cosine of the circumscribed circle's angular radius; the
                // normal is the circle's centre.
                const double circle = Dot(normal, a);
                // Larger circles than the best so far are dropped early, while those equal within
                // rounding go on to the comparison of spreads.
                if (circle < minCircle || circle < bestCircle - 1e-12)
                    continue;
                // Cramer's rule for d = la * a + lb * b + lc * c. The three factors are all
                // non-negative exactly when d lies inside the triangle; d = a gives 1, 0, 0. The
                // determinant is zero when the three points lie on one great circle, where no
                // unique solution exists.
                const double det = Dot(a, Cross(b, c));
                if (det == 0.0)
                    continue;
                const double la = Dot(d, Cross(b, c)) / det;
                const double lb = Dot(a, Cross(d, c)) / det;
                const double lc = Dot(a, Cross(b, d)) / det;
                const double sum = la + lb + lc;
                // Lets a direction on a shared edge or corner count as inside despite rounding.
                // The tiny negative factors this admits are clamped to zero when the weights are
                // stored.
                const double tolerance = 1e-9 * (std::fabs(la) + std::fabs(lb) + std::fabs(lc));
                if (la < -tolerance || lb < -tolerance || lc < -tolerance || !(sum > 0.0))
                    continue;
                const double spread = AngleBetween(d, a) + AngleBetween(d, b) + AngleBetween(d, c);
                // Equal circles are common: the four corners of a cell between two elevation
                // rings, with the same azimuths on both, lie on one circle. The triangle whose
                // corners are closer to d in total then wins.
                if (circle <= bestCircle + 1e-12 && bestCircle >= 0.0 && spread >= bestSpread)
                    continue;
                // A circle around another candidate: the triangle reaches past a nearer measurement.
                bool empty = true;
                // The slack keeps a candidate on the circle itself from counting as inside;
                // without it, rounding could reject every triangle of such a four-cornered cell.
                for (size_t other = 0; other < n && empty; ++other)
                    empty = other == i || other == j || other == k ||
                            Dot(candidates[other]->at, normal) <= circle + 1e-9;
                if (!empty)
                    continue;
                bestCircle = circle;
                bestSpread = spread;
                // Written only when a triangle is accepted, so a call that returns false leaves
                // parts as it was and the caller can try another pool.
                parts = {{candidates[i], std::max(0.0, la) / sum},
                         {candidates[j], std::max(0.0, lb) / sum},
                         {candidates[k], std::max(0.0, lc) / sum}};
            }
    return bestCircle >= 0.0;
}

// The great circle every source lies on, as its normal; false when they do not.
bool CommonCircle(const std::vector<Source>& sources, Vec& normal)
{
    if (sources.size() < 2)
        return false;
    // The pair furthest from parallel fixes the plane.
    const Vec& first = sources.front().at;
    double widest = 0.0;
    for (const Source& s : sources)
    {
        const Vec n = Cross(first, s.at);
        if (Norm(n) > widest)
        {
            widest = Norm(n);
            normal = Scaled(n, 1.0 / widest);
        }
    }
    // widest is the sine of the largest angle to the first source. Near zero, all sources are at
    // the same or the opposite direction and fix no plane.
    if (widest < 1e-6)
        return false;
    const double off = std::sin(kSameDirectionDegrees * kRadians);
    return std::all_of(sources.begin(), sources.end(),
                       [&](const Source& s) { return std::fabs(Dot(s.at, normal)) <= off; });
}

// Along the circle with this normal, the two sources on either side of d; false when there are none.
bool Arc(const Vec& d, const Vec& normal, const std::vector<const Source*>& pool, std::vector<Weighted>& parts)
{
    const Source* before = nullptr;
    const Source* after = nullptr;
    double behind = -kPi, ahead = kPi;
    for (const Source* s : pool)
    {
        // Signed angle from d to the source about the normal, from -pi to pi, so its sign tells on
        // which side of d the source lies.
        const double angle = std::atan2(Dot(normal, Cross(d, s->at)), Dot(d, s->at));
        if (angle >= 0.0 && angle < ahead)
        {
            ahead = angle;
            after = s;
        }
        if (angle <= 0.0 && angle > behind)
        {
            behind = angle;
            before = s;
        }
    }
    // A source exactly at d takes both sides and is refused here, which also keeps the span below
    // from being zero.
    if (!before || !after || before == after || ahead - behind > kLongestEdgeDegrees * kRadians)
        return false;
    const double span = ahead - behind;
    // Each source is weighted by the distance to the other one: 10 degrees behind and 20 ahead
    // gives 2/3 to the one behind and 1/3 to the one ahead.
    parts = {{before, ahead / span}, {after, -behind / span}};
    return true;
}

double Energy(const std::vector<double>& x)
{
    double e = 0.0;
    for (const double s : x)
        e += s * s;
    return e;
}

// The pair of a recipe, each ear aligned on the weighted mean onset of its parts.
std::array<std::vector<double>, 2> Mix(const MeasuredSet& set, const std::vector<Weighted>& parts)
{
    std::array<std::vector<double>, 2> pair;
    for (int ear = 0; ear < 2; ++ear)
    {
        // Each ear gets its own mean onset, so the delay between the ears is interpolated along
        // with the responses. Onsets 30 and 34 with weights 0.25 and 0.75 give 33, hence shifts of
        // 3 and -1; summing without them would smear the onset.
        double mean = 0.0;
        for (const Weighted& p : parts)
            mean += p.weight * p.source->onset[ear];
        const long target = std::lround(mean);
        size_t length = 1;
        for (const Weighted& p : parts)
        {
            const long shift = target - p.source->onset[ear];
            const long end = static_cast<long>(EarOf(set, *p.source, ear).size()) + shift;
            length = std::max(length, static_cast<size_t>(std::max(end, 1L)));
        }
        std::vector<double>& out = pair[ear];
        out.assign(length, 0.0);
        double energy = 0.0;
        for (const Weighted& p : parts)
        {
            const std::vector<double>& x = EarOf(set, *p.source, ear);
            const long shift = target - p.source->onset[ear];
            for (size_t k = 0; k < x.size(); ++k)
            {
                // A negative shift can move leading samples before the start of the buffer; these
                // are dropped.
                const long at = static_cast<long>(k) + shift;
                if (at >= 0)
                    out[static_cast<size_t>(at)] += p.weight * x[k];
            }
            energy += p.weight * Energy(x);
        }
        // Responses that differ in detail partly cancel: the mix keeps its
        // parts' mean energy, so that the level does not dip between them.
        if (const double mixed = Energy(out); mixed > 0.0)
            for (double& x : out)
                x *= std::sqrt(energy / mixed);
    }
    // Both ears leave with one length, the shorter padded with zeros.
    const size_t n = std::max(pair[0].size(), pair[1].size());
    pair[0].resize(n, 0.0);
    pair[1].resize(n, 0.0);
    return pair;
}

// kGridTaps of each ear from kGridLeadTaps before the pair's earliest onset,
// faded at the end when the response goes on past them.
void WindowPair(const std::vector<double>& left, const std::vector<double>& right,
                std::array<std::vector<double>, 2>& out)
{
    const std::vector<double>* ears[2] = {&left, &right};
    double peak = 0.0;
    for (const auto* ear : ears)
        for (const double x : *ear)
            peak = std::max(peak, std::fabs(x));
    // Starts past the end and only shrinks: the second ear is searched only up to the first ear's
    // onset, which leaves the earlier of the two.
    size_t onset = std::max(left.size(), right.size());
    for (const auto* ear : ears)
        for (size_t k = 0; k < ear->size() && k < onset; ++k)
            if (std::fabs((*ear)[k]) >= kOnsetFraction * peak)
            {
                onset = k;
                break;
            }
    // The sizes are unsigned, so an onset within the lead must give 0 rather than wrap around.
    // Both ears are cut at this same start, which keeps the delay between them.
    const size_t start = onset > static_cast<size_t>(kGridLeadTaps) ? onset - kGridLeadTaps : 0;
    const size_t end = start + kGridTaps;
    // One ear going on past the window is enough to fade both, so the two keep the same envelope.
    bool goesOn = false;
    for (const auto* ear : ears)
        for (size_t k = end; k < ear->size() && !goesOn; ++k)
            goesOn = (*ear)[k] != 0.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        const std::vector<double>& x = *ears[ch];
        out[ch].assign(kGridTaps, 0.0);
        for (size_t j = 0; j < static_cast<size_t>(kGridTaps) && start + j < x.size(); ++j)
            out[ch][j] = x[start + j];
        if (goesOn)
            for (int j = 0; j < kGridFadeTaps; ++j)
                out[ch][kGridTaps - kGridFadeTaps + j] *= 0.5 * (1.0 + std::cos(kPi * (j + 1) / (kGridFadeTaps + 1)));
    }
}

int DirectionSlot(int elevationIndex, int azimuth)
{
    // Every azimuth of the overhead row leads to the one last slot.
    return elevationIndex >= kOverheadIndex ? kGridDirections - 1 : elevationIndex * kFileAzimuths + azimuth;
}

// Slots of the loaded grid (both ears) a direction's pair fills: the mirror
// half doubles azimuths 1 to 179, overhead fills all 360.
int Multiplicity(int elevationIndex, int azimuth)
{
    if (elevationIndex == kOverheadIndex)
        return kHrtfAzimuths;
    // Over a row this adds up to the full circle: 1 + 179 * 2 + 1 = 360.
    return azimuth == 0 || azimuth == kHrtfLastFileAzimuth ? 1 : 2;
}

// Prepare must succeed once before RecipeFor or Pair is called. The pools, indices and recipes
// point into mReal and mImages, so neither may change after that, and the set is held by reference
// and must outlive the converter.
class Converter
{
public:
    explicit Converter(const MeasuredSet& set) : mSet(set) {}

    bool Prepare(std::string& error)
    {
        for (size_t m = 0; m < mSet.measurements.size(); ++m)
            if (error = MeasurementProblem(mSet.measurements[m], m); !error.empty())
                return false;
        // One source per direction: of two, the one nearer the preferred distance.
        std::vector<int> order(mSet.measurements.size());
        std::iota(order.begin(), order.end(), 0);
        // FindTwin relies on this order. The sort is stable, so measurements at equal elevation
        // stay in the set's order.
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
            return mSet.measurements[static_cast<size_t>(a)].elevation <
                   mSet.measurements[static_cast<size_t>(b)].elevation;
        });
        for (const int m : order)
        {
            const Source s = Make(m, false);
            const double miss = Miss(m);
            if (Source* twin = FindTwin(s))
            {
                // Strictly nearer only: on a tie the source already held stays.
                if (miss < Miss(twin->measurement))
                    *twin = s;
                continue;
            }
            mReal.push_back(s);
        }
        // Built once mReal is complete, and before the images, which look up measured directions
        // in it.
        mRealIndex = std::make_unique<DirectionIndex>(mReal);
        // Mirror images where no measurement of that direction exists.
        for (const Source& s : mReal)
        {
            // A source on the median plane is its own mirror image, as 360 - 180 = 180, and adds
            // nothing.
            Source image = Make(s.measurement, true);
            if (AngleBetween(image.at, s.at) > kSameDirectionDegrees && !mRealIndex->Twin(image.at, image.elevation))
                mImages.push_back(image);
        }
        for (const Source& s : mReal)
            mRealPool.push_back(&s);
        // Measured sources come first, so in Candidates they win over images of equal closeness.
        mAllPool = mRealPool;
        for (const Source& s : mImages)
            mAllPool.push_back(&s);
        mImageIndex = std::make_unique<DirectionIndex>(mImages);
        // Found from the measured sources alone. Images of a tilted circle can lie off it, which
        // is why RecipeFor filters the full pool through OnCircle.
        mOnCircle = CommonCircle(mReal, mCircle);
        return true;
    }

    Recipe RecipeFor(int elevationIndex, int azimuth) const
    {
        const double elevation = HrtfElevationOfIndex(elevationIndex);
        const Vec d = DirectionOf(elevation, azimuth);
        Recipe recipe;
        // The fallbacks run from most to least faithful: a measured direction, its mirror image, a
        // triangle of measurements, a triangle that may use images, an arc for sets lying on one
        // great circle, and last the nearest measurement.
        const Source* twin = mRealIndex->Twin(d, elevation);
        if (!twin)
            twin = mImageIndex->Twin(d, elevation);
        if (twin)
        {
            // A mirror image also counts as measured; only the mirrored flag of its source tells
            // the two apart.
            recipe.kind = GridSource::kMeasured;
            recipe.parts = {{twin, 1.0}};
            recipe.offsetDegrees = AngleBetween(d, twin->at);
            return recipe;
        }
        recipe.kind = GridSource::kInterpolated;
        if (Triangle(d, Candidates(d, mRealPool), recipe.parts))
            return recipe;
        if (!mImages.empty() && Triangle(d, Candidates(d, mAllPool), recipe.parts))
            return recipe;
        if (mOnCircle && std::fabs(Dot(d, mCircle)) <= std::sin(kSameDirectionDegrees * kRadians) &&
            (Arc(d, mCircle, mRealPool, recipe.parts) || Arc(d, mCircle, OnCircle(mAllPool), recipe.parts)))
            return recipe;
        recipe.kind = GridSource::kNearest;
        // Never stays null as long as the set has a measurement, which ConvertToGrid checks before
        // it prepares the converter.
        const Source* nearest = nullptr;
        double closest = -2.0;
        for (const Source* s : mRealPool)
            if (const double c = Dot(d, s->at); c > closest)
            {
                closest = c;
                nearest = s;
            }
        recipe.parts = {{nearest, 1.0}};
        recipe.offsetDegrees = AngleBetween(d, nearest->at);
        return recipe;
    }

    std::array<std::vector<double>, 2> Pair(const Recipe& recipe) const
    {
        std::array<std::vector<double>, 2> windowed;
        // A single source skips Mix, so its samples are neither shifted nor rescaled before the
        // window.
        if (recipe.parts.size() == 1)
        {
            const Source& s = *recipe.parts.front().source;
            WindowPair(EarOf(mSet, s, 0), EarOf(mSet, s, 1), windowed);
        }
        else
        {
            const auto mixed = Mix(mSet, recipe.parts);
            WindowPair(mixed[0], mixed[1], windowed);
        }
        return windowed;
    }

private:
    Source Make(int m, bool mirrored) const
    {
        const Measurement& measurement = mSet.measurements[static_cast<size_t>(m)];
        Source s;
        s.measurement = m;
        s.mirrored = mirrored;
        s.elevation = measurement.elevation;
        s.at = DirectionOf(measurement.elevation, mirrored ? 360.0 - measurement.azimuth : measurement.azimuth);
        for (int ear = 0; ear < 2; ++ear)
            s.onset[ear] = static_cast<int>(OnsetOf(EarOf(mSet, s, ear)));
        return s;
    }

    double Miss(int m) const
    {
        return std::fabs(mSet.measurements[static_cast<size_t>(m)].distance - kPreferredDistanceMetres);
    }

    // mReal is filled in order of elevation: its twins are at its end.
    Source* FindTwin(const Source& s)
    {
        // Sources arrive in rising elevation, so the search from the back can stop at the first
        // one too low to be a twin.
        for (auto it = mReal.rbegin(); it != mReal.rend() && it->elevation >= s.elevation - kSameDirectionDegrees; ++it)
            if (AngleBetween(it->at, s.at) <= kSameDirectionDegrees)
                return &*it;
        return nullptr;
    }

    std::vector<const Source*> OnCircle(const std::vector<const Source*>& pool) const
    {
        std::vector<const Source*> on;
        const double off = std::sin(kSameDirectionDegrees * kRadians);
        for (const Source* s : pool)
            if (std::fabs(Dot(s->at, mCircle)) <= off)
                on.push_back(s);
        return on;
    }

    const MeasuredSet& mSet;
    std::vector<Source> mReal;    // one per measured direction
    std::vector<Source> mImages;  // mirror images of directions not measured
    std::vector<const Source*> mRealPool, mAllPool;
    std::unique_ptr<DirectionIndex> mRealIndex, mImageIndex;
    bool mOnCircle = false;
    Vec mCircle;
};
}

std::string DescribeGridCoverage(const GridCoverage& c)
{
    const int total = c.measured + c.interpolated + c.nearest;
    const int covered = c.measured + c.interpolated;
    std::string text = "covers " + std::to_string(covered) + " of " + std::to_string(total) + " grid directions (" +
                       std::to_string(c.measured) + " measured, " + std::to_string(c.interpolated) + " interpolated)";
    if (c.nearest > 0)
        text += ", the other " + std::to_string(c.nearest) + " take the nearest measurement (up to " +
                std::to_string(std::lround(c.worstNearestDegrees)) + " degrees away)";
    return text;
}

const GridDirection& GridSet::At(int elevationIndex, int azimuth) const
{
    // The checked access throws std::out_of_range on a grid that was never filled, such as the one
    // a failed conversion leaves.
    return directions.at(static_cast<size_t>(DirectionSlot(elevationIndex, azimuth)));
}

bool ConvertToGrid(const MeasuredSet& set, GridSet& grid, std::string& error)
{
    // The result is built in a local and moved here only on success, so after a failure the caller
    // holds an empty grid and not the previous one.
    grid = GridSet();
    if (set.sampleRate != kHrtfDataSampleRate)
    {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", set.sampleRate);
        error = std::string("the set is at ") + rate + " Hz, not 44100 Hz";
        return false;
    }
    if (set.measurements.empty())
    {
        error = "the set holds no measurements";
        return false;
    }
    Converter converter(set);
    if (!converter.Prepare(error))
        return false;

    GridSet out;
    out.directions.resize(kGridDirections);
    double total = 0.0;
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int a = 0; a < (i == kOverheadIndex ? 1 : kFileAzimuths); ++a)
        {
            const Recipe recipe = converter.RecipeFor(i, a);
            GridDirection& g = out.directions[static_cast<size_t>(DirectionSlot(i, a))];
            g.elevationIndex = i;
            g.azimuth = a;
            g.source = recipe.kind;
            // An interpolated direction has several sources, so these fields keep their defaults.
            if (recipe.kind != GridSource::kInterpolated)
            {
                g.measurement = recipe.parts.front().source->measurement;
                g.mirrored = recipe.parts.front().source->mirrored;
                g.offsetDegrees = recipe.offsetDegrees;
            }
            g.ear = converter.Pair(recipe);
            // Weighted by the slots the pair will fill, so the mean below is over the loaded grid
            // rather than over the stored directions.
            total += (Energy(g.ear[0]) + Energy(g.ear[1])) * Multiplicity(i, a);
            switch (recipe.kind)
            {
            case GridSource::kMeasured: ++out.coverage.measured; break;
            case GridSource::kInterpolated: ++out.coverage.interpolated; break;
            case GridSource::kNearest:
                ++out.coverage.nearest;
                out.coverage.worstNearestDegrees = std::max(out.coverage.worstNearestDegrees, recipe.offsetDegrees);
                break;
            }
        }
    const double meanEnergy = total / (kHrtfElevations * kHrtfAzimuths * kHrtfEars);
    // Written as a negation so that a NaN fails too.
    if (!(meanEnergy > 0.0) || !std::isfinite(meanEnergy))
    {
        error = "the set's responses are silent within their first " + std::to_string(kGridTaps) + " samples";
        return false;
    }
    // Brings the mean energy of a response to 1 after the engine's gain: a mean of 4 gives a scale
    // of 1 / (2 * 2) = 0.25, a scaled mean of 0.25, and 1 once the doubling multiplies energy by
    // 4. One scale for all directions keeps their relative levels.
    out.levelScale = 1.0 / (kEngineGain * std::sqrt(meanEnergy));
    for (GridDirection& g : out.directions)
        for (auto& ear : g.ear)
            for (double& x : ear)
            {
                x *= out.levelScale;
                out.peak = std::max(out.peak, std::fabs(x));
            }
    grid = std::move(out);
    return true;
}

std::unique_ptr<HRTF> BuildGridHrtf(const GridSet& grid)
{
    auto set = std::make_unique<HRTF>(kHrtfDataSampleRate);
    // A grid of the wrong size gives a set with no responses stored, not a null pointer.
    if (grid.directions.size() != static_cast<size_t>(kGridDirections))
        return set;
    SampleBuf channel[2];
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int a = 0; a <= kHrtfLastFileAzimuth; ++a)
        {
            // On the overhead row every azimuth returns the same pair, so the whole row is filled
            // with it.
            const GridDirection& g = grid.At(i, a);
            for (int ch = 0; ch < 2; ++ch)
                channel[ch].Assign(g.ear[ch].data(), static_cast<int>(g.ear[ch].size()));
            // Overhead is one direction with one file, as the loader reads it.
            if (g.source != GridSource::kNearest && (i != kOverheadIndex || a == 0))
                set->MarkMeasured(i, a);
            set->StoreResponse(channel[0], i, a, 0);
            set->StoreResponse(channel[1], i, a, 1);
            // As the loader mirrors: azimuth 0 onto itself last, which leaves
            // ear 0 with channel 1 there; 180 not at all.
            if (a < kHrtfLastFileAzimuth)
            {
                // Azimuth 30 is stored again at 330 with the channels exchanged.
                const int m = a == 0 ? 0 : kHrtfAzimuths - a;
                set->StoreResponse(channel[0], i, m, 1);
                set->StoreResponse(channel[1], i, m, 0);
            }
        }
    return set;
}
