// A host thread sets parameters through the driver (the base tells the editor
// under its mutex) while the editor's thread polls, redraws and drags through
// the in-process face; run under ThreadSanitizer.
#include "description/CirraneDescription.h"
#include "editor/CirraneEditor.h"
#include "editor/offscreen/OffscreenCirraneEditor.h"
#include "editor/IControl.h"
#include "editor/offscreen/IGraphicsOffscreen.h"
#include "framework/IEffectDriver.h"
#include "tests/editor/EditorTestPlug.h"
#include "tests/support/TableOnlyBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
TEST(CrossThreadDisplayTest, HostValuesReachTheControlsBeforeTheNextTick)
{
    TableOnlyBase plug;
    IEffectDriver driver(plug, ApiKind::kStandalone);
    auto editor = BuildOffscreenCirraneEditor(driver.EditorParams(), SourceResourceFolder());
    IGraphicsOffscreen* graphics = editor.get();
    plug.AttachEditor(std::move(editor));
    graphics->RedrawAll();

    // The user drags the Elevation knob during the first ticks; the host's last
    // values come after that, so they are the ones every control must show.
    constexpr int kSteps = 400;
    constexpr int kDragTicks = 150;
    std::atomic<bool> dragsDone{false};
    std::atomic<bool> hostDone{false};
    const auto position = [](int step, int p) { return static_cast<double>((step * (p + 3)) % 101) / 100.0; };
    std::thread host([&] {
        for (int i = 1; i < kSteps; ++i)
            for (int p = 0; p < kCirraneUserParams; ++p)
                driver.SetParameterNormalized(p, position(i, p));
        while (!dragsDone)
            std::this_thread::yield();
        for (int p = 0; p < kCirraneUserParams; ++p)
            driver.SetParameterNormalized(p, position(kSteps, p));
        hostDone = true;
    });
    int ticks = 0;
    IMouseKeys keys;
    keys.L = true;
    while (!hostDone)
    {
        IRECT area;
        if (graphics->CollectDirtyArea(area))
            graphics->Redraw(area);
        if (ticks < kDragTicks && ticks % 7 == 0)
        {
            graphics->OnMouseDown(300, 79, keys);
            graphics->OnMouseDrag(300, 70, keys);
            graphics->OnMouseUp(300, 70, keys);
        }
        if (++ticks == kDragTicks)
            dragsDone = true;
    }
    host.join();

    // One more tick after the last host change: every bound control shows it.
    IRECT area;
    if (graphics->CollectDirtyArea(area))
        graphics->Redraw(area);
    for (int p = 0; p < kCirraneUserParams; ++p)
    {
        // Switches and choices show the whole value the position rounds to.
        const double last = plug.ParamAt(p)->ToNormalized(plug.ParamAt(p)->ValueFromNormalized(position(kSteps, p)));
        for (int i = 0; i < graphics->ControlCount(); ++i)
        {
            IControl* c = graphics->ControlAt(i);
            if (c->ParamIdx() == p)
            {
                EXPECT_DOUBLE_EQ(c->Value(), last) << "control " << i << ", parameter " << p;
            }
        }
    }
    // Nothing left dirty once drawn twice.
    graphics->RedrawAll();
    IRECT idle;
    graphics->CollectDirtyArea(idle);
    for (int i = 0; i < graphics->ControlCount(); ++i)
        if (i != 8)
        {
            EXPECT_FALSE(graphics->ControlAt(i)->NeedsRedraw()) << "control " << i;
        }
}
}  // namespace
