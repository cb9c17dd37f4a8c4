/*
 * Escapes control bytes in messages and prints them to stderr with the program's name in front.
 */
#include "tools/cirrane/TerminalText.h"

#include <cstdio>

std::string PrintableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // bytes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
        {
            // Four characters and the terminator: a newline becomes \x0a.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
        else
        {
            out += c;
        }
    }
    return out;
}

void PrintCommandError(const char* command, const std::string& message)
{
    const std::string prefix = *command ? "cirrane " + std::string(command) : std::string("cirrane");
    const std::string line = prefix + ": " + PrintableText(message) + "\n";
    std::fputs(line.c_str(), stderr);
}
