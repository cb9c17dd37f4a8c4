#pragma once

#include <string>
#include <string_view>

// Text from files and paths made safe to echo to a terminal: control bytes
// (NUL, ESC and the rest below 0x20, and DEL) become \xNN, so a crafted name
// can neither hide part of a message nor drive the terminal. Valid UTF-8
// passes unchanged.
std::string PrintableText(std::string_view text);

// Prints "cirrane <command>: <message>" as one line on stderr ("cirrane:
// <message>" for an empty command), the message made printable. Any thread.
void PrintCommandError(const char* command, const std::string& message);
