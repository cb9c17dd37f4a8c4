#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// kCirraneBundleId, for window layers that look shipped files up in a bundle.
#include "description/CirraneDescription.h"

class IEditorView;
class IEditorParams;
class IGraphics;

constexpr int kCirraneEditorWidth = 454;
constexpr int kCirraneEditorHeight = 448;

// Adds the background and the 27 controls of the Cirrane editor to an empty
// editor of 454 x 448 pixels, in drawing order. The editor is not attached to
// the plug-in base here; the caller does that once its resource folder has
// served the engine.
void LayOutCirraneEditor(IEditorParams& plug, IGraphics& graphics);

// Writes the editor's back buffer as a PNG (temporary file renamed into place).
// False when there is no back buffer or the file cannot be written.
bool WriteBackBufferPng(const IGraphics& graphics, const std::string& path);

// A picture of the editor as it stands: redraws every control into the back
// buffer, then writes it as above. For `cirrane snapshot`; editor thread.
bool SnapshotEditorPng(IGraphics& graphics, const std::string& path);

// The same picture as SnapshotEditorPng, as PNG bytes for the caller to write.
// False when there is no back buffer or encoding fails. Editor thread.
bool SnapshotEditorPngBytes(IGraphics& graphics, std::vector<uint8_t>& png);
