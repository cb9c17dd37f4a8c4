/*
 * Provides the settable clock, the strip without a file and the full-editor fixture that editor
 * tests share. The time is one global value, so two FakeClockScope objects alive together would
 * overwrite each other's time.
 */
#include "tests/editor/EditorTestSupport.h"

#include "editor/CirraneEditor.h"
#include "editor/offscreen/OffscreenCirraneEditor.h"
#include "editor/MillisecondClock.h"
#include "editor/offscreen/IGraphicsOffscreen.h"

#include <atomic>

namespace
{
std::atomic<uint64_t> gNow{0};
uint64_t FakeNow()
{
    return gNow.load();
}
}  // namespace

FakeClockScope::FakeClockScope(uint64_t startMs)
{
    // Set before the source is installed, so that the first reading is already startMs.
    gNow = startMs;
    SetMillisecondClockSource(FakeNow);
}

FakeClockScope::~FakeClockScope()
{
    SetMillisecondClockSource(nullptr);
}

void FakeClockScope::Set(uint64_t ms)
{
    gNow = ms;
}

void FakeClockScope::Advance(uint64_t ms)
{
    gNow += ms;
}

IStripBitmap MissingStrip(IGraphicsOffscreen& graphics, int bitmapId, int width, int frameHeight, int frames)
{
    return graphics.LoadBitmapStrip(bitmapId, "not-shipped.png", frames, false, width, frameHeight * frames);
}

void AttachedEditorTest::SetUp()
{
    auto editor = BuildOffscreenCirraneEditor(mPlug, SourceResourceFolder());
    // Taken before the move; the plug-in owns the editor from then on, and this pointer is valid
    // only until it deletes it.
    mGraphics = editor.get();
    mPlug.AttachEditor(std::move(editor));
}

IControl* AttachedEditorTest::Control(int i)
{
    return mGraphics->ControlAt(i);
}

void AttachedEditorTest::SetPlain(int p, double v)
{
    mPlug.SetFromHost(p, mPlug.ParamAt(p)->ToNormalized(v));
}
