#pragma once

#include <string>

// What the plug-in base needs from its editor. The editor's graphics core
// implements it; the base owns the instance and deletes it before anything else.
class IEditorView
{
public:
    virtual ~IEditorView() = default;

    // Shows a parameter's new value on every control bound to it; value is a
    // normalised position when normalized is true, else a plain value.
    virtual void UpdateParameterDisplay(int index, double value, bool normalized) = 0;
    virtual void PrepareBackBuffer() = 0;
    // The folder holding the plug-in's shipped files, as the window system
    // finds it; empty when it cannot. Construction thread.
    virtual void ResourceFolder(std::string& out) { out.clear(); }
};
