// Cost of drawing the whole editor, and of the 25-per-second poll when
// nothing has changed. Built on the window-less editor and the shipped artwork.
#include "editor/CirraneEditor.h"
#include "editor/offscreen/OffscreenCirraneEditor.h"
#include "editor/IControl.h"
#include "editor/offscreen/IGraphicsOffscreen.h"
#include "description/CirraneParamTable.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct Editor
{
    CirraneParamTable plug;
    IGraphicsOffscreen* graphics = nullptr;
    std::unique_ptr<IGraphicsOffscreen> owned;  // destroyed before the table it reads
    Editor()
    {
        auto editor = BuildOffscreenCirraneEditor(plug, CIRRANE_SOURCE_DIR "/resources");
        graphics = editor.get();
        plug.AttachView(graphics);
        owned = std::move(editor);
        graphics->RedrawAll();
        graphics->RedrawAll();
    }
};

void BM_FullRedraw(benchmark::State& state)
{
    Editor editor;
    for (auto _ : state)
        benchmark::DoNotOptimize(editor.graphics->RedrawAll());
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

// A host automating Azimuth: the knob and its caption redraw, over the head zone.
void BM_AzimuthChangeTick(benchmark::State& state)
{
    Editor editor;
    double v = 0.0;
    for (auto _ : state)
    {
        v = v > 0.99 ? 0.0 : v + 0.01;
        editor.plug.SetFromOutside(0, editor.plug.Describe(0)->FromNormalized(v));
        IRECT area;
        if (editor.graphics->CollectDirtyArea(area))
            editor.graphics->Redraw(area);
    }
}
BENCHMARK(BM_AzimuthChangeTick)->Unit(benchmark::kMicrosecond);

// Nothing changed: the poll only asks every control; the logo may change frame.
void BM_IdleTick(benchmark::State& state)
{
    Editor editor;
    int64_t redraws = 0;
    for (auto _ : state)
    {
        IRECT area;
        if (editor.graphics->CollectDirtyArea(area))
        {
            editor.graphics->Redraw(area);
            ++redraws;
        }
    }
    state.counters["redraws"] = static_cast<double>(redraws);
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kNanosecond);
}  // namespace

BENCHMARK_MAIN();
