#include "host/lv2/ui/Lv2UiInstance.h"

#include "description/CirraneDescription.h"
#include "editor/CirraneEditor.h"
#include "editor/x11/IGraphicsX11.h"
#include "host/lv2/ui/Lv2UiParams.h"

#include <lv2/urid/urid.h>

#include <cstring>

namespace
{
// Features with a null URI are skipped, as the plug-in module does.
const LV2_Feature* FindFeature(const LV2_Feature* const* features, const char* uri)
{
    for (const LV2_Feature* const* f = features; f && *f; ++f)
        if ((*f)->URI != nullptr && std::strcmp((*f)->URI, uri) == 0)
            return *f;
    return nullptr;
}

void* FeatureData(const LV2_Feature* const* features, const char* uri)
{
    const LV2_Feature* f = FindFeature(features, uri);
    return f ? f->data : nullptr;
}
}  // namespace

std::unique_ptr<Lv2UiInstance> Lv2UiInstance::Create(const char* bundlePath, LV2UI_Write_Function write,
                                                     LV2UI_Controller controller, LV2UI_Widget* widget,
                                                     const LV2_Feature* const* features)
{
    std::unique_ptr<Lv2UiInstance> ui(new Lv2UiInstance());
    ui->mWrite = write;
    ui->mController = controller;
    ui->mTouch = static_cast<const LV2UI_Touch*>(FeatureData(features, LV2_UI__touch));
    ui->mResize = static_cast<const LV2UI_Resize*>(FeatureData(features, LV2_UI__resize));
    // A map or log without its function is taken as absent (the logger calls both).
    auto* map = static_cast<LV2_URID_Map*>(FeatureData(features, LV2_URID__map));
    auto* log = static_cast<LV2_Log_Log*>(FeatureData(features, LV2_LOG__log));
    lv2_log_logger_init(&ui->mLogger, map && map->map ? map : nullptr, log && log->vprintf ? log : nullptr);
    // The host reads the editor's window from *widget: without it there is nothing to hand over.
    if (!widget)
    {
        lv2_log_error(&ui->mLogger, "%s: the host gave no widget pointer; the editor is not created\n",
                      kCirraneEffectName);
        return nullptr;
    }

    Lv2UiInstance* self = ui.get();
    auto writePort = [self](uint32_t port, float plain) {
        if (self->mWrite)
            self->mWrite(self->mController, port, sizeof(float), 0, &plain);
    };
    Lv2UiParams::TouchPort touchPort;
    if (ui->mTouch && ui->mTouch->touch)
        touchPort = [self](uint32_t port, bool grabbed) { self->mTouch->touch(self->mTouch->handle, port, grabbed); };
    ui->mParams = std::make_unique<Lv2UiParams>(writePort, touchPort);

    const std::string data = std::string(bundlePath ? bundlePath : "") + "/resources";
    ui->mGraphics =
        std::make_unique<IGraphicsX11>(ui->mParams.get(), kCirraneEditorWidth, kCirraneEditorHeight, 25, data);
    LayOutCirraneEditor(*ui->mParams, *ui->mGraphics);
    ui->mParams->AttachView(ui->mGraphics.get());

    // With ui:parent the editor lives in the host's window; without it the host
    // shows it through the show interface.
    const LV2_Feature* parent = FindFeature(features, LV2_UI__parent);
    ui->mEmbedded = parent != nullptr;
    if (ui->mEmbedded)
    {
        if (!ui->OpenWindow(parent->data))
            return nullptr;
        *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(ui->mGraphics->WindowId()));
    }
    else
        *widget = nullptr;
    return ui;
}

Lv2UiInstance::~Lv2UiInstance()
{
    // The editor closes its window and display; the parameters it read go after it.
    mGraphics.reset();
    mParams.reset();
}

bool Lv2UiInstance::OpenWindow(void* parent)
{
    if (!mGraphics->OpenWindow(parent))
    {
        lv2_log_error(&mLogger, "%s: cannot open the X display for the editor\n", kCirraneEffectName);
        return false;
    }
    if (mResize && mResize->ui_resize)
        mResize->ui_resize(mResize->handle, mGraphics->Width() * mGraphics->Scale(),
                           mGraphics->Height() * mGraphics->Scale());
    return true;
}

void Lv2UiInstance::PortEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    if (format != 0 || size != sizeof(float) || !buffer)
        return;
    float plain = 0.0f;
    std::memcpy(&plain, buffer, sizeof(float));
    mParams->PortEvent(port, plain);
}

int Lv2UiInstance::Idle()
{
    if (!mGraphics->IsWindowOpen())
        return mEmbedded || mShown ? 1 : 0;
    return mGraphics->Idle() ? 0 : 1;
}

int Lv2UiInstance::Show()
{
    if (mGraphics->IsWindowOpen())
        return 0;
    mGraphics->CloseWindow();
    mShown = OpenWindow(nullptr);
    return mShown ? 0 : 1;
}

int Lv2UiInstance::Hide()
{
    mGraphics->CloseWindow();
    mShown = false;
    return 0;
}
