#pragma once

#include "framework/IParam.h"

#include <string_view>

// What a value field accepts while the user types: the characters allowed for
// the parameter's kind and the field's maximum length. Shared by every window
// layer's text field; platform-neutral.

// "0123456789.-+" for Double, "0123456789-+" for Boolean, Integer and
// Enumerated; null (any character) without a parameter or for kind None.
const char* EntryCharacters(const IParam* param);

// Whether the field may hold text (UTF-8): every character among allowed
// (unless null), at most maxLength characters (0: no limit) and, when maxValue
// is not 0, an integer value not above it.
bool EntryTextAcceptable(std::string_view text, const char* allowed, int maxLength, long maxValue = 0);
