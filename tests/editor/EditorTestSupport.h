#pragma once

#include "editor/IMouseKeys.h"
#include "tests/editor/EditorTestPlug.h"

#include <gtest/gtest.h>

#include <cstdint>

class IControl;
class IGraphicsOffscreen;
struct IStripBitmap;

// A settable clock for the double-click and animation tests; installed by
// FakeClockScope for its lifetime.
class FakeClockScope
{
public:
    explicit FakeClockScope(uint64_t startMs);
    ~FakeClockScope();
    void Set(uint64_t ms);
    void Advance(uint64_t ms);
};

inline IMouseKeys LeftKeys()
{
    IMouseKeys k;
    k.L = true;
    return k;
}

// A strip that is not on disk: the editor gives it a placeholder of this size.
IStripBitmap MissingStrip(IGraphicsOffscreen& graphics, int bitmapId, int width, int frameHeight, int frames);

// The complete Cirrane editor on the shipped artwork, attached to a plug-in
// with its parameters, as the plug-in class builds it.
class AttachedEditorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    IControl* Control(int i);
    // Sets a plain value the way a host does.
    void SetPlain(int p, double v);

    EditorTestPlug mPlug;
    IGraphicsOffscreen* mGraphics = nullptr;
};
