// The SOFA reader on any set that libmysofa could hand it, and the decoder of
// the child's reply on any bytes. libmysofa's file parser stays outside: it
// crashes on files with one changed word (0xff x 4 at offset 63 of MIT KEMAR
// is a SIGSEGV), and the program contains it in a child process instead.
// Each input is read twice:
// - as a parsed set: dimensions, rate, delays, positions and attributes built
//   from the bytes into libmysofa's structure, then the reader's checks,
//   resampling and the set: either a one-line error, or a set within the limits
//   whose reply decodes to the same set;
// - as a reply from the child: kSet only for a set within the limits.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mysofa.h>
#include <string>
#include <vector>

#include "engine/hrtf/SofaReader.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/cirrane/SofaChildReader.h"

namespace
{
class Bytes
{
public:
    Bytes(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    uint8_t Byte() { return mPos < mSize ? mData[mPos++] : 0; }
    unsigned Word() { return Byte() | (unsigned(Byte()) << 8); }
    float Float()
    {
        uint8_t raw[4] = {Byte(), Byte(), Byte(), Byte()};
        float f;
        std::memcpy(&f, raw, sizeof f);
        return f;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

void AddAttribute(MYSOFA_ATTRIBUTE** list, const char* name, const char* value)
{
    auto* a = static_cast<MYSOFA_ATTRIBUTE*>(std::calloc(1, sizeof(MYSOFA_ATTRIBUTE)));
    a->name = strdup(name);
    a->value = strdup(value);
    a->next = *list;
    *list = a;
}

// `elements` values: the bytes as floats every fourth array, small numbers otherwise.
void Fill(MYSOFA_ARRAY& array, unsigned elements, Bytes& in, bool raw)
{
    array.elements = elements;
    array.values = static_cast<float*>(std::calloc(std::max(elements, 1u), sizeof(float)));
    for (unsigned k = 0; k < elements; ++k)
        array.values[k] = raw ? in.Float() : static_cast<float>(static_cast<int8_t>(in.Byte())) / 8.0f;
}

MYSOFA_HRTF* ParsedSet(Bytes& in)
{
    auto* h = static_cast<MYSOFA_HRTF*>(std::calloc(1, sizeof(MYSOFA_HRTF)));
    const unsigned flags = in.Word();
    h->I = 1;
    h->C = 3;
    h->E = 1;
    h->R = flags & 1 ? 1 + in.Byte() % 3 : 2;
    h->M = 1 + in.Word() % 1024;
    h->N = 1 + in.Word() % 2048;
    h->N = std::max(1u, std::min(h->N, 65536u / h->M));
    // A dimension that disagrees with its array now and then.
    const unsigned skew = flags & 2 ? in.Byte() % 3 : 0;
    if (flags & 4)
        AddAttribute(&h->attributes, "Conventions", "SOFA");
    AddAttribute(&h->attributes, "SOFAConventions", flags & 8 ? "GeneralFIR" : "SimpleFreeFieldHRIR");
    AddAttribute(&h->attributes, "DataType", flags & 16 ? "SOS" : "FIR");
    if (flags & 32)
        AddAttribute(&h->attributes, "RoomType", "free field");
    const unsigned delayCounts[4] = {0, h->I * h->R, h->M * h->R, 1u + in.Byte() % 7u};
    const bool raw = flags & 64;
    const float rates[4] = {44100.0f, 48000.0f, 8000.0f, in.Float()};
    h->DataSamplingRate.elements = 1;
    h->DataSamplingRate.values = static_cast<float*>(std::calloc(1, sizeof(float)));
    h->DataSamplingRate.values[0] = rates[(flags >> 7) & 3];
    Fill(h->DataDelay, delayCounts[(flags >> 9) & 3], in, true);
    Fill(h->ListenerPosition, 3, in, false);
    Fill(h->ListenerUp, 3, in, false);
    Fill(h->ListenerView, flags & 2048 ? 0 : 3, in, raw);
    Fill(h->EmitterPosition, 3, in, false);
    Fill(h->ReceiverPosition, 3 * h->R, in, raw);
    Fill(h->SourcePosition, 3 * h->M + skew, in, raw);
    Fill(h->DataIR, h->M * h->R * h->N, in, raw);
    // The attributes libmysofa's check asks for: each array's dimensions, and its coordinates.
    const bool perMeasurement = (flags >> 9 & 3) == 2;
    AddAttribute(&h->ListenerPosition.attributes, "DIMENSION_LIST", "I,C");
    AddAttribute(&h->ListenerUp.attributes, "DIMENSION_LIST", "I,C");
    AddAttribute(&h->ListenerView.attributes, "DIMENSION_LIST", "I,C");
    AddAttribute(&h->EmitterPosition.attributes, "DIMENSION_LIST", "E,C,I");
    AddAttribute(&h->ReceiverPosition.attributes, "DIMENSION_LIST", "R,C,I");
    AddAttribute(&h->SourcePosition.attributes, "DIMENSION_LIST", "M,C");
    AddAttribute(&h->DataDelay.attributes, "DIMENSION_LIST", perMeasurement ? "M,R" : "I,R");
    AddAttribute(&h->DataSamplingRate.attributes, "DIMENSION_LIST", "I");
    AddAttribute(&h->DataIR.attributes, "DIMENSION_LIST", "M,R,N");
    const auto coordinates = [](MYSOFA_ARRAY& array, bool spherical) {
        AddAttribute(&array.attributes, "Type", spherical ? "spherical" : "cartesian");
        AddAttribute(&array.attributes, "Units", spherical ? "degree, degree, metre" : "metre");
    };
    coordinates(h->SourcePosition, flags & 4096);
    coordinates(h->ReceiverPosition, flags & 8192);
    coordinates(h->ListenerView, flags & 16384);
    coordinates(h->ListenerPosition, false);
    coordinates(h->EmitterPosition, false);
    return h;
}

struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool Read(void* out, size_t n)
    {
        if (n > size - pos)
            return false;
        std::memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
};

bool SameSet(const MeasuredSet& a, const MeasuredSet& b)
{
    if (a.sampleRate != b.sampleRate || a.measurements.size() != b.measurements.size())
        return false;
    for (size_t k = 0; k < a.measurements.size(); ++k)
    {
        const Measurement& x = a.measurements[k];
        const Measurement& y = b.measurements[k];
        if (x.azimuth != y.azimuth || x.elevation != y.elevation || x.distance != y.distance)
            return false;
        for (int ear = 0; ear < 2; ++ear)
            if (x.ear[ear].size() != y.ear[ear].size() ||
                std::memcmp(x.ear[ear].data(), y.ear[ear].data(), x.ear[ear].size() * sizeof(double)) != 0)
                return false;
    }
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    MeasuredSet set;
    std::string error;
    if (ReadParsedSofa(ParsedSet(in), "fuzz.sofa", 44100.0, set, error))
    {
        FuzzCheck(IsReadableSet(set), "a read set is within the limits");
        std::string wire;
        WriteSofaReply(
            [&wire](const void* bytes, size_t n) {
                wire.append(static_cast<const char*>(bytes), n);
                return true;
            },
            true, set, "");
        Reader reader{reinterpret_cast<const uint8_t*>(wire.data()), wire.size()};
        MeasuredSet back;
        std::string ignored;
        FuzzCheck(ReadSofaReply([&reader](void* out, size_t n) { return reader.Read(out, n); }, 44100.0, back,
                                ignored) == SofaReply::kSet,
                  "a set's reply decodes");
        FuzzCheck(SameSet(set, back), "a set's reply decodes to the same set");
    }
    else
    {
        FuzzCheck(!error.empty() && error.find('\n') == std::string::npos, "an error is one line");
        FuzzCheck(set.measurements.empty(), "a refused set is left empty");
    }

    Reader reader{data, size};
    MeasuredSet replied;
    std::string reason;
    const SofaReply reply =
        ReadSofaReply([&reader](void* out, size_t n) { return reader.Read(out, n); }, 44100.0, replied, reason);
    FuzzCheck(reply != SofaReply::kSet || IsReadableSet(replied), "a decoded set is within the limits");
    FuzzCheck(reply == SofaReply::kSet || replied.measurements.empty(), "only a set's reply fills the set");
    FuzzCheck(reply != SofaReply::kRefused || (!reason.empty() && reason.size() <= 4096), "a reason is short");
    return 0;
}
