#pragma once

// Where a parameter change comes from. The plug-in base applies each once and
// updates the editor once; the editor's own edits, which the host echoes back,
// are not applied a second time.
enum class ParamSource
{
    kHost,    // automation, host controls, a host's port values
    kEditor,  // a user's gesture on a control
    kState,   // a saved state being restored
};
