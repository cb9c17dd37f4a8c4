// The editor bridge the GUI factory makes, as the host uses it.
#include <gtest/gtest.h>

#include "tests/host/aax/AaxTestHost.h"

namespace
{
TEST(AaxEditor, TheViewIs454By448)
{
    AaxInstance instance(0, 44100.0f);
    AaxEditorHost editor(instance);
    AAX_Point size(0.0f, 0.0f);
    EXPECT_EQ(editor.Gui().GetViewSize(&size), AAX_SUCCESS);
    EXPECT_EQ(size.horz, 454.0f);
    EXPECT_EQ(size.vert, 448.0f);
}

TEST(AaxEditor, AViewContainerWithoutAWindowOpensNothingAndEveryObjectIsReleased)
{
    {
        AaxInstance instance(1, 48000.0f);
        AaxEditorHost editor(instance);
        editor.OpenView(nullptr);
        editor.CloseView();
    }
    EXPECT_EQ(SharedModule().CanUnloadNow(nullptr), 0);
}
}  // namespace
