/*
 * Turns a set description in memory into a SOFA file through the netCDF C library. The description
 * is checked first, because the later steps read its first measurement and take the response
 * length from it. The contents then go to a temporary file in two phases, all definitions before
 * any data, and a rename puts the closed file in place. Each netCDF status passes through one
 * check that keeps the first failure, and the steps are chained so that the first failure ends the
 * work.
 */
#include "tests/support/SofaWriter.h"

#include <netcdf.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>
#include <utility>

namespace
{
constexpr double kEarOffset = 0.09;  // metres from the head's centre to each ear

struct Attribute
{
    const char* name;
    std::string value;
};

// The netCDF file under construction; closing it on every path.
class NetcdfFile
{
public:
    ~NetcdfFile()
    {
        if (mOpen)
            nc_close(mId);
    }

    bool Create(const std::string& path)
    {
        // NC_CLOBBER overwrites a leftover file of the same name. mOpen becomes true only on
        // success, so the destructor does not close an id that was never opened.
        mOpen = Check(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &mId), "create");
        return mOpen;
    }

    bool Close()
    {
        // Cleared before the call, so the destructor does not close the id a second time when
        // nc_close itself fails.
        mOpen = false;
        return Check(nc_close(mId), "close");
    }

    // netCDF takes a length of 0 as unlimited. CheckShape refuses sets without measurements or
    // samples, which keeps M and N fixed, as the contiguous storage in Variable requires.
    bool Dimension(const char* name, size_t length, int& id) { return Check(nc_def_dim(mId, name, length, &id), name); }

    // A contiguous (uncompressed) double variable with text attributes.
    bool Variable(const char* name, const std::vector<int>& dimensions, const std::vector<Attribute>& attributes,
                  int& id)
    {
        if (!Check(nc_def_var(mId, name, NC_DOUBLE, static_cast<int>(dimensions.size()), dimensions.data(), &id),
                   name) ||
            !Check(nc_def_var_chunking(mId, id, NC_CONTIGUOUS, nullptr), name))
            return false;
        for (const Attribute& a : attributes)
            if (!Text(id, a))
                return false;
        return true;
    }

    bool Text(int variable, const Attribute& a)
    {
        // The length passed leaves out the terminating null, so the stored text holds just the
        // characters.
        return Check(nc_put_att_text(mId, variable, a.name, a.value.size(), a.value.c_str()), a.name);
    }

    // nc_put_var_double writes the whole variable and cannot see the vector's size: values must
    // hold as many elements as the product of the variable's dimensions, or the call reads past
    // its end.
    bool Put(int variable, const std::vector<double>& values, const char* what)
    {
        return Check(nc_put_var_double(mId, variable, values.data()), what);
    }

    bool EndDefinitions() { return Check(nc_enddef(mId), "enddef"); }

    const std::string& Error() const { return mError; }

private:
    bool Check(int status, const std::string& what)
    {
        if (status == NC_NOERR)
            return true;
        // Later failures do not replace the first message, which names the step that went wrong.
        if (mError.empty())
            mError = "netCDF: " + what + ": " + nc_strerror(status);
        return false;
    }

    int mId = -1;
    bool mOpen = false;
    std::string mError;
};

std::string Now()
{
    const std::time_t t = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&t, &utc);
    // The format gives 19 characters and a terminating null, which fit in 32.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

std::vector<Attribute> GlobalAttributes(const SofaSpec& spec)
{
    // Taken once, so that the creation and modification dates are equal even if the second changes
    // meanwhile.
    const std::string now = Now();
    return {
        {"Conventions", "SOFA"},
        {"Version", "2.1"},
        {"SOFAConventions", spec.convention},
        {"SOFAConventionsVersion", "1.0"},
        {"APIName", "Cirrane test support"},
        {"APIVersion", "1.0"},
        {"ApplicationName", "Cirrane tests"},
        {"AuthorContact", "tests@cirrane.invalid"},
        {"Organization", "Cirrane"},
        {"License", "No license provided, ask the author for permission"},
        {"DataType", "FIR"},
        {"RoomType", "free field"},
        {"Title", "Test set made from the shipped measured set"},
        {"DatabaseName", "Cirrane tests"},
        {"DateCreated", now},
        {"DateModified", now},
        {"ListenerShortName", "shipped"},
    };
}

// Returns three values per measurement in the order of the set, matching the (M, C) shape of
// SourcePosition. In cartesian form, azimuth 90, elevation 30 and distance 2 become about (0,
// 1.73, 1): to the left and up.
std::vector<double> SourcePositions(const SofaSpec& spec)
{
    std::vector<double> values;
    values.reserve(spec.measurements.size() * 3);
    for (const SofaMeasurementSpec& m : spec.measurements)
    {
        if (!spec.cartesian)
        {
            values.insert(values.end(), {m.azimuth, m.elevation, m.distance});
            continue;
        }
        const double az = m.azimuth * std::numbers::pi / 180.0;
        const double el = m.elevation * std::numbers::pi / 180.0;
        values.insert(values.end(), {m.distance * std::cos(el) * std::cos(az), m.distance * std::cos(el) * std::sin(az),
                                     m.distance * std::sin(el)});
    }
    return values;
}

// Compares exactly, so the smallest difference leads to one row per measurement. Needs at least
// one measurement, which CheckShape has made sure of.
bool SameDelays(const SofaSpec& spec)
{
    const SofaMeasurementSpec& first = spec.measurements.front();
    for (const SofaMeasurementSpec& m : spec.measurements)
        if (m.delay[0] != first.delay[0] || m.delay[1] != first.delay[1])
            return false;
    return true;
}

// Returns an empty string for a usable set, otherwise the reason. The test for no measurements
// comes first because front() is undefined on an empty vector.
std::string CheckShape(const SofaSpec& spec)
{
    if (spec.measurements.empty())
        return "no measurements";
    const size_t n = spec.measurements.front().ir[0].size();
    if (n == 0)
        return "empty responses";
    for (const SofaMeasurementSpec& m : spec.measurements)
        if (m.ir[0].size() != n || m.ir[1].size() != n)
            return "responses of unequal length";
    return {};
}

bool WriteContents(NetcdfFile& file, const SofaSpec& spec)
{
    const size_t m = spec.measurements.size();
    const size_t n = spec.measurements.front().ir[0].size();
    int I = 0, C = 0, R = 0, E = 0, N = 0, M = 0;
    if (!file.Dimension("I", 1, I) || !file.Dimension("C", 3, C) || !file.Dimension("R", 2, R) ||
        !file.Dimension("E", 1, E) || !file.Dimension("N", n, N) || !file.Dimension("M", m, M))
        return false;
    for (const Attribute& a : GlobalAttributes(spec))
        if (!file.Text(NC_GLOBAL, a))
            return false;

    const std::vector<Attribute> metres = {{"Type", "cartesian"}, {"Units", "metre"}};
    // Decides both the first dimension of Data.Delay and how many rows are collected for it below;
    // the two must agree.
    const bool sameDelays = SameDelays(spec);
    int listenerPosition = 0, listenerUp = 0, listenerView = 0, receiverPosition = 0, sourcePosition = 0;
    int emitterPosition = 0, ir = 0, sampleRate = 0, delay = 0;
    if (!file.Variable("ListenerPosition", {I, C}, metres, listenerPosition) ||
        !file.Variable("ListenerUp", {I, C}, metres, listenerUp) ||
        !file.Variable("ListenerView", {I, C}, metres, listenerView) ||
        !file.Variable("ReceiverPosition", {R, C, I}, metres, receiverPosition) ||
        !file.Variable(
            "SourcePosition", {M, C},
            spec.cartesian ? metres : std::vector<Attribute>{{"Type", "spherical"}, {"Units", "degree, degree, metre"}},
            sourcePosition) ||
        !file.Variable("EmitterPosition", {E, C, I}, metres, emitterPosition) ||
        !file.Variable("Data.IR", {M, R, N}, {}, ir) ||
        !file.Variable("Data.SamplingRate", {I}, {{"Units", "hertz"}}, sampleRate) ||
        !file.Variable("Data.Delay", {sameDelays ? I : M, R}, {}, delay) || !file.EndDefinitions())
        return false;

    std::vector<double> responses;
    // Filled by measurement, then ear, then sample, the order of (M, R, N): sample k of an ear is
    // at (measurement * 2 + ear) * n + k.
    responses.reserve(m * 2 * n);
    std::vector<double> delays;
    for (const SofaMeasurementSpec& s : spec.measurements)
    {
        for (const std::vector<double>& ear : s.ir)
            responses.insert(responses.end(), ear.begin(), ear.end());
        // With equal delays only the first measurement adds its pair, giving the 2 values of (I,
        // R); otherwise each adds one, giving 2 * M.
        if (!sameDelays || delays.empty())
            delays.insert(delays.end(), {s.delay[0], s.delay[1]});
    }
    // The listener looks along x with z up, so y points to the left: the first receiver, at
    // positive y, is the left ear, in line with ir[0].
    return file.Put(listenerPosition, {0.0, 0.0, 0.0}, "ListenerPosition") &&
           file.Put(listenerUp, {0.0, 0.0, 1.0}, "ListenerUp") &&
           file.Put(listenerView, {1.0, 0.0, 0.0}, "ListenerView") &&
           file.Put(receiverPosition, {0.0, kEarOffset, 0.0, 0.0, -kEarOffset, 0.0}, "ReceiverPosition") &&
           file.Put(sourcePosition, SourcePositions(spec), "SourcePosition") &&
           file.Put(emitterPosition, {0.0, 0.0, 0.0}, "EmitterPosition") && file.Put(ir, responses, "Data.IR") &&
           file.Put(sampleRate, {spec.sampleRate}, "Data.SamplingRate") && file.Put(delay, delays, "Data.Delay");
}
}

bool WriteSofaFile(const std::string& path, const SofaSpec& spec, std::string& error)
{
    if (std::string shape = CheckShape(spec); !shape.empty())
    {
        error = path + ": " + shape;
        return false;
    }
    // A name beside path keeps the rename within one directory, and the process id keeps two
    // processes writing the same path apart.
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    NetcdfFile file;
    // The file is closed before the rename, since data may still be written out at that point and
    // a failure there must count as a failed write.
    const bool written = file.Create(temporary) && WriteContents(file, spec) && file.Close();
    // An older file at path is replaced only by this rename, so a failed write leaves it as it
    // was.
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        error = path + ": " + (written ? "cannot rename the written file" : file.Error());
        // After a failed write the file may still be open here. POSIX allows it to be unlinked,
        // and the destructor closes it on return.
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
