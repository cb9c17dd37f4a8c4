/*
 * Checks the two filters for typed parameter values: which characters a parameter's kind admits,
 * and whether a whole text passes those characters, a length limit and a largest value.
 */
#include "editor/EntryFilter.h"

#include <gtest/gtest.h>

TEST(EntryFilter, CharactersByParameterKind)
{
    IParam p;
    const struct
    {
        ParamKind kind;
        const char* allowed;
    } cases[] = {{ParamKind::kDouble, "0123456789.-+"},
                 {ParamKind::kBoolean, "0123456789-+"},
                 {ParamKind::kInteger, "0123456789-+"},
                 {ParamKind::kEnumerated, "0123456789-+"},
                 {ParamKind::kNone, nullptr}};
    for (const auto& c : cases)
    {
        p.SetKind(c.kind);
        const char* allowed = EntryCharacters(&p);
        if (c.allowed)
            EXPECT_STREQ(allowed, c.allowed) << static_cast<int>(c.kind);
        else
            EXPECT_EQ(allowed, nullptr);
    }
    // No parameter gives no list, the same answer as kind kNone.
    EXPECT_EQ(EntryCharacters(nullptr), nullptr);
}

// A length or value limit of 0 means none, and a null character list admits any characters. Length
// counts characters, not bytes: the two accented letters take four bytes and still fit a limit of
// 2. The form of the number is not checked, so +1.- passes.
TEST(EntryFilter, TextAgainstCharactersLengthAndValue)
{
    const char* dbl = "0123456789.-+";
    const char* integer = "0123456789-+";
    const struct
    {
        const char* text;
        const char* allowed;
        int maxLength;
        long maxValue;
        bool accepted;
    } cases[] = {
        {"45", dbl, 8, 0, true},
        {"", dbl, 8, 0, true},
        {"-12.5e", dbl, 8, 0, false},
        {"e", dbl, 8, 0, false},
        {"12345678", dbl, 8, 0, true},
        {"123456789", dbl, 8, 0, false},
        {"+1.-", dbl, 8, 0, true},
        {"1.5", integer, 8, 0, false},
        {"-15", integer, 8, 0, true},
        {"1 2", dbl, 8, 0, false},
        {"123456789", dbl, 0, 0, true},
        {"any text", nullptr, 0, 0, true},
        {"\xc3\xa9\xc3\xa9", nullptr, 2, 0, true},
        {"\xc3\xa9\xc3\xa9x", nullptr, 2, 0, false},
        {"\xc3\xa9", dbl, 8, 0, false},
        {"100", integer, 8, 99, false},
        {"99", integer, 8, 99, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EntryTextAcceptable(c.text, c.allowed, c.maxLength, c.maxValue), c.accepted) << '"' << c.text << '"';
}
