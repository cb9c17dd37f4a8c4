#pragma once

// Snapshot of the host transport for one block. The initial values are what a
// caller presets before asking the host; a field the host does not supply keeps it.
struct TransportInfo
{
    double tempo = 120.0;               // beats per minute
    double samplePosition = -1.0;       // first frame of the block, in frames
    double quarterNotePosition = -1.0;  // in quarter notes
    double lastBarPosition = -1.0;      // last bar line, in quarter notes
    double loopStart = -1.0;            // in quarter notes
    double loopEnd = -1.0;              // in quarter notes
    int numerator = 4;
    int denominator = 4;
    bool playing = false;
    bool looping = false;
};
