/*
 * Keeps a running transport position from the host's messages. Map must come first, since Read
 * recognises atoms and fields by the mapped ids. Read changes only what a message carries, Advance
 * moves the position on between messages, and FillTransport hands it out with beats turned into
 * quarter notes. Frame and beat start at -1, and a negative value is neither advanced nor
 * reported.
 */
#include "host/lv2/Lv2Transport.h"

#include <algorithm>
#include <cmath>

#include <lv2/atom/util.h>
#include <lv2/time/time.h>

#include "framework/TransportInfo.h"

void Lv2Transport::Map(const LV2_URID_Map* map)
{
    // With a null map, Read returns at once and FillTransport reports only the playing state.
    mMapped = map != nullptr;
    if (!mMapped)
        return;
    auto uri = [map](const char* text) { return map->map(map->handle, text); };
    mUris.atomBlank = uri(LV2_ATOM__Blank);
    mUris.atomObject = uri(LV2_ATOM__Object);
    mUris.atomFloat = uri(LV2_ATOM__Float);
    mUris.atomDouble = uri(LV2_ATOM__Double);
    mUris.atomInt = uri(LV2_ATOM__Int);
    mUris.atomLong = uri(LV2_ATOM__Long);
    mUris.position = uri(LV2_TIME__Position);
    mUris.speed = uri(LV2_TIME__speed);
    mUris.frame = uri(LV2_TIME__frame);
    mUris.bar = uri(LV2_TIME__bar);
    mUris.barBeat = uri(LV2_TIME__barBeat);
    mUris.beatsPerMinute = uri(LV2_TIME__beatsPerMinute);
    mUris.beatsPerBar = uri(LV2_TIME__beatsPerBar);
    mUris.beatUnit = uri(LV2_TIME__beatUnit);
}

// Hosts may send a field as any of four number types, so each is converted to double once its size
// is checked. out is written only on success, so a failed read leaves the caller's value alone.
bool Lv2Transport::Number(const LV2_Atom* atom, double& out) const
{
    if (atom == nullptr)
        return false;
    double v = 0.0;
    if (atom->type == mUris.atomFloat && atom->size >= sizeof(float))
        v = reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
    else if (atom->type == mUris.atomDouble && atom->size >= sizeof(double))
        v = reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
    else if (atom->type == mUris.atomInt && atom->size >= sizeof(int32_t))
        v = reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
    else if (atom->type == mUris.atomLong && atom->size >= sizeof(int64_t))
        v = static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
    else
        return false;
    // A NaN or infinity stored once would stay in the position through every later Advance.
    if (!std::isfinite(v))
        return false;
    out = v;
    return true;
}

void Lv2Transport::Read(const LV2_Atom* atom)
{
    // atom:Blank is the deprecated type for objects, accepted alongside atom:Object.
    if (!mMapped || atom == nullptr || (atom->type != mUris.atomObject && atom->type != mUris.atomBlank))
        return;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
    if (object->body.otype != mUris.position)
        return;

    const LV2_Atom* speed = nullptr;
    const LV2_Atom* frame = nullptr;
    const LV2_Atom* bar = nullptr;
    const LV2_Atom* barBeat = nullptr;
    const LV2_Atom* tempo = nullptr;
    const LV2_Atom* beatsPerBar = nullptr;
    const LV2_Atom* beatUnit = nullptr;
    // Fields missing from the message leave their pointers null, which Number answers with false.
    // The final 0 ends the list.
    lv2_atom_object_get(object, mUris.speed, &speed, mUris.frame, &frame, mUris.bar, &bar, mUris.barBeat, &barBeat,
                        mUris.beatsPerMinute, &tempo, mUris.beatsPerBar, &beatsPerBar, mUris.beatUnit, &beatUnit, 0);

    double v = 0.0;
    if (Number(speed, v))
    {
        mSpeedKnown = true;
        mSpeed = v;
    }
    if (Number(frame, v))
        mFrame = v;
    if (Number(tempo, v) && v > 0.0)
        mTempo = v;
    // Beats per bar and beat unit are divisors in Advance and FillTransport, so zero and negative
    // values are not taken.
    if (Number(beatsPerBar, v) && v > 0.0)
        mBeatsPerBar = v;
    if (Number(beatUnit, v) && v > 0.0)
        mBeatUnit = v;
    double barIndex = 0.0;
    if (Number(bar, barIndex))
    {
        // Uses the beats per bar read just above, so a new metre in the same message already
        // counts. Bar 2, beat 1.5 in 4 beats per bar gives a bar start of 8 and a beat of 9.5.
        mBarStartBeat = barIndex * mBeatsPerBar;
        mBeat = mBarStartBeat + (Number(barBeat, v) ? v : 0.0);
    }
}

void Lv2Transport::Advance(int frames, double sampleRate)
{
    if (!Playing() || frames <= 0)
        return;
    // Speed scales the movement: 512 frames at speed 0.5 count as 256, and a negative speed moves
    // back.
    const double played = frames * mSpeed;
    if (mFrame >= 0.0)
        mFrame += played;
    if (mBeat >= 0.0 && sampleRate > 0.0)
    {
        // 24000 frames at 120 beats per minute and 48000 Hz are 24000 × 120 / (60 × 48000) = 1
        // beat. The bar start is then rounded down from the beat: 9.5 in 4 beats per bar gives 8.
        mBeat = std::max(0.0, mBeat + played * mTempo / (60.0 * sampleRate));
        mBarStartBeat = std::floor(mBeat / mBeatsPerBar) * mBeatsPerBar;
    }
}

bool Lv2Transport::FillTransport(TransportInfo& info)
{
    info.playing = Playing();
    if (!mMapped)
        return true;
    info.tempo = mTempo;
    info.numerator = static_cast<int>(mBeatsPerBar);
    info.denominator = static_cast<int>(mBeatUnit);
    if (mFrame >= 0.0)
        info.samplePosition = mFrame;
    if (mBeat >= 0.0)
    {
        // With a beat unit of 8 a beat is half a quarter note, so beat 6 becomes quarter note 3.
        const double quartersPerBeat = 4.0 / mBeatUnit;
        info.quarterNotePosition = mBeat * quartersPerBeat;
        info.lastBarPosition = mBarStartBeat * quartersPerBeat;
    }
    return true;
}
