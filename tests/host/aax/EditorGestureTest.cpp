// Editor gestures reach the host as its touch, set requests and release, and
// the host's echo moves the knob; in-process, on the window-less editor.
#include <gtest/gtest.h>

#include "AAX_UIDs.h"
#include "editor/CirraneEditor.h"
#include "editor/offscreen/OffscreenCirraneEditor.h"
#include "editor/IControl.h"
#include "editor/IGraphics.h"
#include "editor/IMouseKeys.h"
#include "engine/plugin/Cirrane.h"
#include "engine/plugin/CreateCirrane.h"
#include "framework/IEffectBase.h"
#include "framework/IParam.h"
#include "host/aax/IEffectAAX.h"
#include "tests/host/aax/AaxHostObjects.h"

namespace
{
TEST(AaxEditorGestures, ADragOnAKnobIsTouchSetRelease)
{
    PlatformContext platform;
    platform.resourceSearchPath = CIRRANE_RESOURCES_DIR;
    platform.makeEditor = MakeOffscreenCirraneEditor;
    auto* fx = new IEffectAAX(CreateCirrane(platform));
    fx->AddRef();
    auto* controller = new HostController(44100.0f, 0x00000001, 0x00010002, nullptr);
    controller->AddRef();
    ASSERT_EQ(fx->Initialize(static_cast<AAX_IACFController*>(controller)), AAX_SUCCESS);

    auto* editor = dynamic_cast<IGraphics*>(fx->Plug().Editor());
    ASSERT_NE(editor, nullptr);
    const IControl* knob = nullptr;
    for (int i = 0; i < editor->ControlCount() && knob == nullptr; ++i)
        if (editor->ControlAt(i)->ParamIdx() == Cirrane::kGain)
            knob = editor->ControlAt(i);
    ASSERT_NE(knob, nullptr);
    const int x = (knob->Rect().L + knob->Rect().R) / 2;
    const int y = (knob->Rect().T + knob->Rect().B) / 2;
    IMouseKeys left;
    left.L = true;
    editor->OnMouseDown(x, y, left);
    editor->OnMouseDrag(x, y - 20, left);
    editor->OnMouseUp(x, y - 20, left);

    const std::vector<HostAutomationEvent> events = controller->Events();
    // The gesture's touch and release enclose every set request; the SDK adds
    // a touch and release of its own around each request, so they nest.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, HostAutomationEvent::kTouch);
    EXPECT_EQ(events.back().kind, HostAutomationEvent::kRelease);
    int depth = 0;
    int sets = 0;
    double dragged = -1.0;
    for (size_t i = 0; i < events.size(); ++i)
    {
        const HostAutomationEvent& e = events[i];
        EXPECT_EQ(e.id, "4");
        depth += e.kind == HostAutomationEvent::kTouch ? 1 : (e.kind == HostAutomationEvent::kRelease ? -1 : 0);
        EXPECT_TRUE(depth > 0 || i + 1 == events.size()) << i;
        if (e.kind == HostAutomationEvent::kSet)
        {
            ++sets;
            dragged = e.value;
        }
    }
    EXPECT_EQ(depth, 0);
    EXPECT_GE(sets, 1);
    // The host answers; the base ends at the dragged position.
    EXPECT_GT(dragged, 0.5);
    for (const HostAutomationEvent& request : controller->TakeRequests())
        fx->UpdateParameterNormalizedValue(request.id.c_str(), request.value, AAX_eUpdateSource_Unspecified);
    EXPECT_DOUBLE_EQ(fx->Plug().ParamAt(Cirrane::kGain)->ToNormalized(), dragged);

    fx->Uninitialize();
    fx->Release();
    controller->Release();
}
}  // namespace
