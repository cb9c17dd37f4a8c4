#pragma once

#include <string>

// Asks the desktop to open a document in its default application
// ("xdg-open PATH", started as "setsid --fork xdg-open PATH"): the path, made
// absolute, travels as one argument, never through a shell. Returns once the
// opener is started, without waiting for it or the viewer; false when it
// could not be started (no xdg-open or setsid on PATH). For window layers on
// Linux desktops.
bool OpenDocumentWithDesktop(const std::string& path);
