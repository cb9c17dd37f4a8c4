#pragma once

#include <string>

// Asks the desktop to open a document in its default application
// ("xdg-open PATH"), the path passed as one argument, never through a shell.
// Does not wait for the viewer. False when the opener could not be started.
// For window layers on Linux desktops.
bool OpenDocumentWithDesktop(const std::string& path);
