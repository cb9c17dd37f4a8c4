/*
 * Builds the editor for one host UI and carries its messages both ways. Create joins a parameter
 * model to a graphics object; edits leave through mWrite as floats for parameter ports or as patch
 * atoms for the control port. PortEvent sorts what comes back into floats for mParams and atoms
 * for ReadNotify. SendFile and SendGet share mForge, so the URIDs must be mapped and the forge
 * initialised before either runs.
 */
#include "host/lv2/ui/Lv2UiInstance.h"

#include "description/CirraneDescription.h"
#include "editor/CirraneEditor.h"
#include "editor/x11/IGraphicsX11.h"
#include "host/lv2/Lv2Ports.h"
#include "host/lv2/ui/Lv2UiParams.h"

#include <lv2/urid/urid.h>

#include <cstring>
#include <vector>

namespace
{
// Features with a null URI are skipped, as the plug-in module does.
const LV2_Feature* FindFeature(const LV2_Feature* const* features, const char* uri)
{
    // The list ends at a null entry, and a null list counts as empty.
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

// The audio inputs of the bundle's plug-in with that URI; 0 for any other.
int PluginInputs(const char* pluginUri)
{
    if (!pluginUri)
        return 0;
    if (std::strcmp(pluginUri, CIRRANE_LV2_URI_PREFIX "mono") == 0)
        return 1;
    if (std::strcmp(pluginUri, CIRRANE_LV2_URI_PREFIX "stereo") == 0)
        return 2;
    return 0;
}
}  // namespace

std::unique_ptr<Lv2UiInstance> Lv2UiInstance::Create(const char* pluginUri, const char* bundlePath,
                                                     LV2UI_Write_Function write, LV2UI_Controller controller,
                                                     LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    std::unique_ptr<Lv2UiInstance> ui(new Lv2UiInstance());
    ui->mWrite = write;
    ui->mController = controller;
    ui->mTouch = static_cast<const LV2UI_Touch*>(FeatureData(features, LV2_UI__touch));
    ui->mResize = static_cast<const LV2UI_Resize*>(FeatureData(features, LV2_UI__resize));
    // A map or log without its function is taken as absent (the logger calls both).
    auto* map = static_cast<LV2_URID_Map*>(FeatureData(features, LV2_URID__map));
    auto* log = static_cast<LV2_Log_Log*>(FeatureData(features, LV2_LOG__log));
    // Comes before the checks below, because each of them reports its refusal through mLogger.
    lv2_log_logger_init(&ui->mLogger, map && map->map ? map : nullptr, log && log->vprintf ? log : nullptr);
    // The later parameters' ports follow the audio inputs.
    const int inputs = PluginInputs(pluginUri);
    // Without a known input count the later parameters' ports cannot be placed: the first of them
    // is port 11 with one input and 12 with two.
    if (inputs == 0)
    {
        lv2_log_error(&ui->mLogger, "%s: the editor is for the plug-ins %smono and %sstereo, not %s\n",
                      kCirraneEffectName, CIRRANE_LV2_URI_PREFIX, CIRRANE_LV2_URI_PREFIX,
                      pluginUri ? pluginUri : "(none)");
        return nullptr;
    }
    // The HRTF file's messages are atoms, whose types are URIDs.
    if (!ui->mUris.Map(map, CIRRANE_LV2_URI_PREFIX))
    {
        lv2_log_error(&ui->mLogger, "%s: the host gave no urid:map; the editor is not created\n", kCirraneEffectName);
        return nullptr;
    }
    // The host reads the editor's window from *widget: without it there is nothing to hand over.
    if (!widget)
    {
        lv2_log_error(&ui->mLogger, "%s: the host gave no widget pointer; the editor is not created\n",
                      kCirraneEffectName);
        return nullptr;
    }
    lv2_atom_forge_init(&ui->mForge, map);

    // The callbacks hold a bare pointer. The instance is on the heap, so its address survives the
    // return and the release() to the host.
    Lv2UiInstance* self = ui.get();
    auto writePort = [self](uint32_t port, float plain) {
        if (self->mWrite)
            self->mWrite(self->mController, port, sizeof(float), 0, &plain);
    };
    // Stays empty when the host has no touch function; Lv2UiParams tests for that before each
    // gesture.
    Lv2UiParams::TouchPort touchPort;
    if (ui->mTouch && ui->mTouch->touch)
        touchPort = [self](uint32_t port, bool grabbed) { self->mTouch->touch(self->mTouch->handle, port, grabbed); };
    ui->mParams = std::make_unique<Lv2UiParams>(inputs, writePort, touchPort,
                                                [self](const std::string& path) { self->SendFile(path); });

    const std::string data = std::string(bundlePath ? bundlePath : "") + "/resources";
    // The graphics object takes a raw pointer to mParams, so the parameters have to be made first.
    ui->mGraphics =
        std::make_unique<IGraphicsX11>(ui->mParams.get(), kCirraneEditorWidth, kCirraneEditorHeight, 25, data);
    LayOutCirraneEditor(*ui->mParams, *ui->mGraphics);
    ui->mParams->AttachView(ui->mGraphics.get());

    // With ui:parent the editor lives in the host's window; without it the host
    // shows it through the show interface.
    const LV2_Feature* parent = FindFeature(features, LV2_UI__parent);
    // The feature's presence alone decides, whatever its data holds.
    ui->mEmbedded = parent != nullptr;
    if (ui->mEmbedded)
    {
        // The window must be open before its X11 ID can go out through *widget, as the ID itself
        // and not a pointer to it. On failure the return destroys everything built so far and
        // leaves *widget untouched.
        if (!ui->OpenWindow(parent->data))
            return nullptr;
        *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(ui->mGraphics->WindowId()));
    }
    else
        *widget = nullptr;
    // The plug-in answers with the file it plays (and the answer reaches the editor through the notify port).
    ui->SendGet();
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
    // The layout size is multiplied by the scale: 600 by 400 at scale 2 asks the host for 1200 by
    // 800.
    if (mResize && mResize->ui_resize)
        mResize->ui_resize(mResize->handle, mGraphics->Width() * mGraphics->Scale(),
                           mGraphics->Height() * mGraphics->Scale());
    return true;
}

void Lv2UiInstance::PortEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    // Format 0 means a plain float, so an atomEventTransfer of 0, which is no valid URID, must not
    // match it.
    if (format != 0 && format == mUris.atomEventTransfer)
    {
        ReadNotify(size, buffer);
        return;
    }
    // A control port event is exactly one float; any other size or a null buffer is dropped before
    // the copy reads it.
    if (format != 0 || size != sizeof(float) || !buffer)
        return;
    float plain = 0.0f;
    // Copying the bytes makes no demand on the alignment of the host's buffer.
    std::memcpy(&plain, buffer, sizeof(float));
    mParams->PortEvent(port, plain);
}

int Lv2UiInstance::Idle()
{
    // A missing window counts as gone only if there should be one. Before the first Show, or after
    // Hide, a separate editor returns 0, so the host does not take it for closed.
    if (!mGraphics->IsWindowOpen())
        return mEmbedded || mShown ? 1 : 0;
    return mGraphics->Idle() ? 0 : 1;
}

int Lv2UiInstance::Show()
{
    if (mGraphics->IsWindowOpen())
        return 0;
    // The window may have gone without a Hide, with mShown still set, so it is closed here before
    // another is opened. The null parent stands for a window outside the host's.
    mGraphics->CloseWindow();
    mShown = OpenWindow(nullptr);
    return mShown ? 0 : 1;
}

int Lv2UiInstance::Hide()
{
    mGraphics->CloseWindow();
    // With mShown cleared, Idle reads the missing window as hidden and not as gone.
    mShown = false;
    return 0;
}

// An atom's size field counts its body only, so the 8-byte header is added: a 40-byte body is
// written as 48 bytes.
void Lv2UiInstance::WriteAtom(const LV2_Atom* atom)
{
    if (mWrite)
        mWrite(mController, kPortControl, static_cast<uint32_t>(sizeof(LV2_Atom) + atom->size), mUris.atomEventTransfer,
               atom);
}

void Lv2UiInstance::SendFile(const std::string& path)
{
    const auto length = static_cast<uint32_t>(path.size());
    std::vector<uint8_t> buffer(Lv2PatchSetEventBytes(length));
    // The forge keeps pointing into this local buffer after the return, so every sender has to set
    // a buffer of its own before forging.
    lv2_atom_forge_set_buffer(&mForge, buffer.data(), buffer.size());
    if (ForgePatchSet(mForge, mUris, mUris.hrtfFile, mUris.atomPath, path.c_str(), length, false))
        WriteAtom(reinterpret_cast<const LV2_Atom*>(buffer.data()));
}

void Lv2UiInstance::SendGet()
{
    // A Get carries no path, hence the text length of 0.
    std::vector<uint8_t> buffer(Lv2PatchSetEventBytes(0));
    lv2_atom_forge_set_buffer(&mForge, buffer.data(), buffer.size());
    if (ForgePatchGet(mForge, mUris))
        WriteAtom(reinterpret_cast<const LV2_Atom*>(buffer.data()));
}

void Lv2UiInstance::ReadNotify(uint32_t size, const void* buffer)
{
    if (buffer == nullptr || size < sizeof(LV2_Atom))
        return;
    const auto* atom = static_cast<const LV2_Atom*>(buffer);
    // The check above makes this subtraction safe from unsigned wrap. With a size of 24, the body
    // may claim at most 16 bytes; a longer claim would be read past the buffer.
    if (atom->size > size - sizeof(LV2_Atom))
        return;
    const Lv2PatchMessage message = ReadPatchMessage(atom, mUris);
    if (message.kind != Lv2PatchMessage::kSet || message.text == nullptr)
        return;
    // The length comes from the message, so the copy does not rely on a terminator. A property
    // other than the three below is ignored.
    const std::string text(message.text, message.length);
    if (message.property == mUris.hrtfFile)
        mParams->FilePathEvent(text);
    else if (message.property == mUris.hrtfStatus)
        mParams->FileStatusEvent(text);
    else if (message.property == mUris.hrtfMessage)
        mParams->FileMessageEvent(text);
}
