#pragma once

#include "editor/IChannelBlend.h"
#include "editor/IMouseKeys.h"
#include "editor/IRECT.h"
#include "editor/IText.h"

#include <cstdint>
#include <mutex>

class IEditorParams;
class IGraphics;

// One element of the editor: a rectangle, maybe a bound parameter, a
// normalised value 0..1 and a dirty flag. Everything runs on the editor's
// thread except SetValueFromParameter, which the host may call from the
// thread that delivers parameter changes; mValueMutex makes that safe.
class IControl
{
public:
    IControl(IEditorParams* plug, const IRECT& rect, int paramIdx = -1, const IChannelBlend& blend = IChannelBlend());
    virtual ~IControl();
    IControl(const IControl&) = delete;
    IControl& operator=(const IControl&) = delete;

    virtual void OnMouseDown(int x, int y, const IMouseKeys& keys);
    virtual void OnMouseUp(int x, int y, const IMouseKeys& keys);
    virtual void OnMouseDrag(int x, int y, int dX, int dY, const IMouseKeys& keys);
    // True when handled as a double click; false when it counted as a new press.
    virtual bool OnMouseDblClick(int x, int y, const IMouseKeys& keys);
    virtual void OnMouseWheel(int x, int y, const IMouseKeys& keys, double delta);
    virtual bool OnKeyDown(int x, int y, int key, const IMouseKeys& keys);
    virtual bool Draw(IGraphics& graphics) = 0;
    // Any thread: a parameter change to show. The first value also becomes the default.
    virtual void SetValueFromParameter(double value);
    // A value chosen through value entry; goes on to the parameter.
    virtual void SetValueFromUser(double value);
    virtual void SetMouseTransparent(bool transparent);
    virtual bool HitTest(int x, int y);
    // Clamps the value to 0..1 and marks the control for drawing; with push,
    // the bound parameter receives the value through the plug-in base.
    virtual void MarkDirty(bool push = true);
    virtual void MarkClean();
    virtual bool NeedsRedraw();

    // Opens value entry for the bound parameter unless prompting is disabled.
    void PromptForValue();

    // Set by the editor when it takes the control; the editor owns the control,
    // so this never dangles.
    void SetGraphics(IGraphics* graphics) { mGraphics = graphics; }
    IGraphics* Graphics() const { return mGraphics; }

    IEditorParams* Plug() const { return mPlug; }
    const IRECT& Rect() const { return mRect; }
    int ParamIdx() const { return mParamIdx; }
    double Value() const;
    double DefaultValue() const;
    bool IsMouseTransparent() const { return mMouseTransparent; }
    bool PromptDisabled() const { return mPromptDisabled; }
    void SetPromptDisabled(bool disabled) { mPromptDisabled = disabled; }
    const IChannelBlend& Blend() const { return mBlend; }
    IText& Text() { return mText; }
    const IText& Text() const { return mText; }
    void SetText(const IText& text) { mText = text; }
    int EntryMaxLength() const { return mEntryMaxLength; }

protected:
    // Value changes by the control itself (drags, wheel, defaults).
    void AddToValue(double delta);
    void SetValue(double value);

    int mEntryMaxLength = 8;
    IText mText;
    IEditorParams* mPlug;
    IRECT mRect;
    int mParamIdx;
    bool mPromptDisabled = true;
    bool mMouseTransparent = false;
    IChannelBlend mBlend;
    uint64_t mLastClickTime = 0;

private:
    // Guards the value, the default and the two redraw flags.
    mutable std::mutex mValueMutex;
    double mValue = 0.0;
    double mDefaultValue = -1.0;  // negative: unset
    bool mDirty = true;
    bool mRedrawPending = false;
    IGraphics* mGraphics = nullptr;
};
