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
    // The window: opened inside parent (the window system's handle of the
    // host's view; null: a window of its own), its handle returned, or null
    // when the window system refuses; closed; and the host's periodic call
    // while it is open, false once the window is gone. User-interface thread.
    // Defaults: an editor without a window.
    virtual void* OpenWindow(void*) { return nullptr; }
    virtual void CloseWindow() {}
    virtual bool Idle() { return true; }
    // The folder holding the plug-in's shipped files, as the window system
    // finds it; empty when it cannot. Construction thread.
    virtual void ResourceFolder(std::string& out) { out.clear(); }
};
