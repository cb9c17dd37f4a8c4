#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include "framework/ITransportSource.h"

// The host's transport as told by time:Position objects. A host that never
// says anything (no transport, offline tools, no urid:map) counts as
// playing; only a speed of 0 stops. Audio thread, except Map.
class Lv2Transport : public ITransportSource
{
public:
    // Instantiate thread. Without a map no message can be understood.
    void Map(const LV2_URID_Map* map);

    // Reads the fields of one atom object when it is a time:Position; other atoms are ignored.
    void Read(const LV2_Atom* atom);
    // The position moves on by frames played at the last speed.
    void Advance(int frames, double sampleRate) override;

    bool Playing() const { return !mSpeedKnown || mSpeed != 0.0; }
    // Fills what the host has told; the rest keeps the caller's preset values.
    bool FillTransport(TransportInfo& info) override;

private:
    struct Uris
    {
        LV2_URID atomBlank = 0, atomObject = 0;
        LV2_URID atomFloat = 0, atomDouble = 0, atomInt = 0, atomLong = 0;
        LV2_URID position = 0, speed = 0, frame = 0, bar = 0, barBeat = 0;
        LV2_URID beatsPerMinute = 0, beatsPerBar = 0, beatUnit = 0;
    };

    bool Number(const LV2_Atom* atom, double& out) const;

    Uris mUris;
    bool mMapped = false;
    bool mSpeedKnown = false;
    double mSpeed = 1.0;
    double mFrame = -1.0;  // frame of the next sample, -1 while unknown
    double mTempo = 120.0;
    double mBeat = -1.0;  // beats since the start (bar × beats per bar + beat in bar), -1 while unknown
    double mBarStartBeat = -1.0;
    double mBeatsPerBar = 4.0;
    double mBeatUnit = 4.0;
};
