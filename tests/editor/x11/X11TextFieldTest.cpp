/*
 * Drives the text field with key symbols alone, without a window or display. Each symbol goes
 * through the same key translation the editor's key codes come from, then into the field, which
 * edits its text, caret and selection and answers with an outcome. The tests open a field with a
 * text, a set of allowed characters and a length limit, type into it, and read back what it holds.
 */
#include <gtest/gtest.h>

#include "editor/x11/X11Keys.h"
#include "editor/x11/X11TextField.h"

#include <X11/keysym.h>

#include <string>

namespace
{
using Outcome = X11TextField::Outcome;

// Types each key symbol of keys into the field; returns the last outcome.
Outcome Type(X11TextField& field, std::initializer_list<unsigned long> keys, bool shift = false)
{
    // Outcomes of earlier keys are overwritten, so a test that checks one puts the key in question
    // last.
    Outcome last = Outcome::kNone;
    for (unsigned long sym : keys)
        last = field.Key(X11KeyFor(sym), sym, shift);
    return last;
}

// The characters the field accepts; letters and space are refused.
constexpr const char* kDouble = "0123456789.-+";
}  // namespace

TEST(X11TextField, OpensWithItsTextSelectedSoTypingReplacesIt)
{
    X11TextField field;
    field.Open("-4.3", kDouble, 8);
    EXPECT_TRUE(field.HasSelection());
    Type(field, {XK_4, XK_5});
    EXPECT_EQ(field.Text(), "45");
    EXPECT_EQ(Type(field, {XK_Return}), Outcome::kApply);
    EXPECT_EQ(Type(field, {XK_KP_Enter}), Outcome::kApply);
    EXPECT_EQ(Type(field, {XK_Escape}), Outcome::kDiscard);
}

TEST(X11TextField, FilterAndLengthRefuseCharacters)
{
    X11TextField field;
    field.Open("", kDouble, 8);
    EXPECT_EQ(Type(field, {XK_e}), Outcome::kNone);
    EXPECT_EQ(Type(field, {XK_space}), Outcome::kNone);
    Type(field, {XK_1, XK_2, XK_3, XK_4, XK_5, XK_6, XK_period, XK_7});
    EXPECT_EQ(field.Text(), "123456.7");
    EXPECT_EQ(Type(field, {XK_8}), Outcome::kNone) << "a ninth character";
    EXPECT_EQ(field.Text(), "123456.7");
    // The filter allows a minus, so here it is the length limit of 8 that refuses it.
    Type(field, {XK_KP_Subtract});
    EXPECT_EQ(field.Text(), "123456.7");

    X11TextField any;
    // A null filter and a limit of 0 let these letters in.
    any.Open("", nullptr, 0);
    Type(any, {XK_e, XK_x});
    EXPECT_EQ(any.Text(), "ex");
}

TEST(X11TextField, EditingKeys)
{
    const struct
    {
        std::initializer_list<unsigned long> keys;
        const char* text;
        size_t caret;
    } cases[] = {
        {{XK_Right}, "12.5", 4},  // the selection collapses to its end
        {{XK_Left}, "12.5", 0},   // … or its start
        {{XK_Left, XK_Right, XK_Right}, "12.5", 2},
        {{XK_End, XK_BackSpace}, "12.", 3},
        {{XK_Home, XK_Delete}, "2.5", 0},
        {{XK_Home, XK_BackSpace}, "12.5", 0},
        {{XK_End, XK_Delete}, "12.5", 4},
        {{XK_Home, XK_Right, XK_minus}, "1-2.5", 2},
        {{XK_BackSpace}, "", 0},  // the selection goes
        {{XK_Delete, XK_7}, "7", 1},
        {{XK_End, XK_Left, XK_Left, XK_9}, "129.5", 3},
        {{XK_Up, XK_Down}, "12.5", 4},
    };
    for (const auto& c : cases)
    {
        // A fresh field for each row, so that every case starts with the whole of 12.5 selected.
        // For example, Home, Right and minus put the caret at 0, then 1, then insert there: 1-2.5
        // with the caret at 2.
        X11TextField field;
        field.Open("12.5", kDouble, 8);
        Type(field, c.keys);
        EXPECT_EQ(field.Text(), c.text);
        EXPECT_EQ(field.Caret(), c.caret) << c.text;
    }
    // Shift extends the selection; typing replaces it.
    X11TextField field;
    field.Open("12.5", kDouble, 8);
    // End drops the opening selection and leaves the caret at 4. Two shifted Lefts then select
    // from 4 back to 2, the characters .5, which the 0 replaces.
    Type(field, {XK_End});
    Type(field, {XK_Left, XK_Left}, true);
    Type(field, {XK_0});
    EXPECT_EQ(field.Text(), "120");
}
