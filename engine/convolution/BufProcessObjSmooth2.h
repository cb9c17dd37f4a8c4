#pragma once

#include "engine/buffers/BufferHelpers.h"
#include "engine/convolution/BufProcessObj2.h"

// Crossfading processor pair: one processor is heard; a response handed in
// goes to the standby one, which warms up in parallel on the same signal
// until its overlap tail is full, then one block crossfades from the old
// output to the new and the two swap roles. The first response after a
// reset has nothing heard to fade from: it goes straight to the heard
// processor. Owns both processors. Audio thread, with the plug-in's mutex held.
class BufProcessObjSmooth2
{
public:
    // Takes ownership of both processors; bufferSize sets the warm-up length.
    BufProcessObjSmooth2(BufProcessObj2* current, BufProcessObj2* next, int bufferSize);
    virtual ~BufProcessObjSmooth2();
    BufProcessObjSmooth2(const BufProcessObjSmooth2&) = delete;
    BufProcessObjSmooth2& operator=(const BufProcessObjSmooth2&) = delete;

    // Main thread, may allocate: room in both processors and in the pair for
    // calls of up to maxFrames and responses of up to maxResponseLength.
    void Reserve(int maxFrames, int maxResponseLength);
    // Resets both processors and goes idle; a pending response is dropped.
    void Reset();
    // Sets the warm-up reference length, passes it to both processors, resets them, goes idle.
    void Reset(int bufferSize);
    // Takes ownership of `response` (null allowed) as the pending response;
    // the next Process call between transitions starts one with it.
    void SetResponse(TypedBuf<double>* response);
    // The same with a copy kept in the pair's own buffer: no allocation once
    // a response of that length has been copied.
    void SetResponseCopy(const TypedBuf<double>& response);
    // The same, exchanging storage with `response` instead of copying: the
    // caller gets the earlier pending buffer back, its contents unspecified.
    void SetResponseSwap(TypedBuf<double>& response);
    // False while a warm-up runs: a response handed in now would never be
    // installed (the next call drops it), so the caller need not build one.
    bool WantsResponse() const { return !(mInTransition && mStep == 0 && mFadePos >= 0.0); }
    // The next call crossfades: a response handed in now waits through it and
    // is replaced by any handed in before the call after.
    bool CrossfadesNext() const { return mInTransition && mStep == 1; }
    // Runs nFrames samples. Output null discards them. False when a
    // processor had no signal yet: idle, the output then holds zeros; during
    // a transition the output is left as it was and the transition waits.
    bool Process(const double* input, double* output, int nFrames);

    // State, for tests and diagnostics.
    BufProcessObj2* Current() const { return mCurrent; }
    BufProcessObj2* Next() const { return mNext; }
    bool InTransition() const { return mInTransition; }
    bool HeardWithResponse() const { return mHeardWithResponse; }
    bool ResponseChanged() const { return mResponseChanged; }
    int Step() const { return mStep; }
    double FadePos() const { return mFadePos; }

private:
    void EnterIdle();
    // The pending buffer a response handed in now goes to; null while a
    // warm-up runs. Marks the response changed either way.
    TypedBuf<double>* PendingSlot();

    BufProcessObj2* mCurrent;
    BufProcessObj2* mNext;
    int mBufferSize;
    double mFadePos = -1.0;
    TypedBuf<double> mCurrentOut;
    TypedBuf<double> mNextOut;
    TypedBuf<double>* mPendingResponse = nullptr;
    bool mResponseChanged = false;
    bool mInTransition = false;
    int mStep = 0;
    bool mHeardWithResponse = false;  // since the last reset
};
