// The parameter table an editor uses apart from the plug-in (the LV2 UI, tests,
// benches): an edit reaches the hooks once and is not shown back to the
// control that made it; a value from outside is shown once, and a repeat of
// the value held (a host echoing the editor's write) not at all.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "framework/EditorParamTable.h"
#include "framework/IEditorView.h"

namespace
{
struct LogView : IEditorView
{
    void UpdateParameterDisplay(int index, double value, bool normalized) override
    {
        log.push_back("display " + std::to_string(index) + " " + std::to_string(value) + (normalized ? " n" : " p"));
    }
    void PrepareBackBuffer() override { log.push_back("prepare"); }
    std::vector<std::string> log;
};

struct LogTable : EditorParamTable
{
    LogTable() : EditorParamTable(2, "T")
    {
        ParamAt(0)->SetupDouble("Angle", "deg", "", 0.0, -180.0, 180.0, 0.1);
        ParamAt(1)->SetKind(ParamKind::kInteger);
        ParamAt(1)->SetupDouble("Steps", "", "", 0.0, 0.0, 10.0, 1.0);
    }
    void EditBegan(int index) override { log.push_back("begin " + std::to_string(index)); }
    void EditChanged(int index, double plain, double) override
    {
        log.push_back("write " + std::to_string(index) + " " + std::to_string(plain));
    }
    void EditEnded(int index) override { log.push_back("end " + std::to_string(index)); }
    std::vector<std::string> log;
};
}

TEST(EditorParamTable, EditsReachTheHooksAndOutsideValuesTheView)
{
    LogTable table;
    LogView view;
    table.AttachView(&view);
    EXPECT_EQ(view.log, std::vector<std::string>({"display 0 0.500000 n", "display 1 0.000000 n", "prepare"}));
    view.log.clear();

    table.BeginEdit(0);
    table.SetFromEditor(0, 0.75);
    table.EndEdit(0);
    table.SetFromEditor(1, 0.33);
    EXPECT_EQ(table.log, std::vector<std::string>({"begin 0", "write 0 90.000000", "end 0", "write 1 3.000000"}));
    EXPECT_EQ(view.log, std::vector<std::string>({"display 1 3.000000 p"})) << "only the rounded edit is corrected";

    view.log.clear();
    EXPECT_FALSE(table.SetFromOutside(0, 90.0)) << "the echo of the editor's own write";
    EXPECT_TRUE(table.SetFromOutside(0, 500.0));
    EXPECT_EQ(table.Value(0), 180.0);
    EXPECT_EQ(view.log, std::vector<std::string>({"display 0 180.000000 p"}));

    // Out of range and non-finite: nothing happens.
    table.log.clear();
    view.log.clear();
    table.BeginEdit(2);
    table.SetFromEditor(2, 0.5);
    table.SetFromEditor(0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(table.SetFromOutside(-1, 1.0));
    EXPECT_FALSE(table.SetFromOutside(0, std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(table.log.empty());
    EXPECT_TRUE(view.log.empty());
    char text[IParam::kTextBufferSize];
    std::string unit;
    table.Format(0, text, true, &unit);
    EXPECT_STREQ(text, "180.0");
    EXPECT_EQ(unit, "deg");
    table.Format(7, text, true, &unit);
    EXPECT_STREQ(text, "");
    EXPECT_STREQ(table.Title(), "T");
}
