#pragma once

#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>
#include <lv2/ui/ui.h>

#include <memory>
#include <string>

#include "host/lv2/Lv2FileMessages.h"

class IGraphicsX11;
class Lv2UiParams;

// One LV2 editor: the plug-in's editor in an X11 window, talking to the
// plug-in only through its ports. Embedded in the host's ui:parent window, or
// (the show interface) in a window of its own. Every call comes on the
// host's UI thread.
class Lv2UiInstance
{
public:
    // pluginUri: the bundle's mono or stereo plug-in, whose ports the editor
    // writes. Null when the display cannot be opened, widget is null, the host
    // gives no urid:map or the plug-in is neither (the reason goes to the host's log).
    static std::unique_ptr<Lv2UiInstance> Create(const char* pluginUri, const char* bundlePath,
                                                 LV2UI_Write_Function write, LV2UI_Controller controller,
                                                 LV2UI_Widget* widget, const LV2_Feature* const* features);
    ~Lv2UiInstance();

    void PortEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
    // 0 while the window is open, 1 once it is gone (the host may hide the UI).
    int Idle();
    int Show();
    int Hide();

private:
    Lv2UiInstance() = default;
    bool OpenWindow(void* parent);
    // A patch message to the plug-in's control port, as ui:atomEventTransfer.
    void WriteAtom(const LV2_Atom* atom);
    void SendFile(const std::string& path);
    void SendGet();
    void ReadNotify(uint32_t size, const void* buffer);

    std::unique_ptr<Lv2UiParams> mParams;
    std::unique_ptr<IGraphicsX11> mGraphics;  // destroyed before mParams, which it reads
    LV2UI_Write_Function mWrite = nullptr;
    LV2UI_Controller mController = nullptr;
    const LV2UI_Touch* mTouch = nullptr;
    const LV2UI_Resize* mResize = nullptr;
    LV2_Log_Logger mLogger{};
    Lv2FileUris mUris;
    LV2_Atom_Forge mForge{};  // writes into a buffer of each message's own
    bool mEmbedded = false;
    bool mShown = false;  // in a window of its own, through the show interface
};
