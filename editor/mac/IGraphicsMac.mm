#import "editor/mac/IGraphicsCocoa.h"

#include "editor/mac/IGraphicsMac.h"

#include "editor/IPopupMenu.h"
#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitPng.h"
#include "editor/mac/CocoaBundlePath.h"
#include "editor/mac/CocoaGeometry.h"
#include "editor/mac/CocoaPixels.h"
#include "editor/mac/CocoaPlatform.h"

#include <strings.h>

#if CIRRANE_COCOA_CORE_GRAPHICS
#include <ApplicationServices/ApplicationServices.h>
#else
#include <dlfcn.h>
#include <climits>
#include <cstdlib>
#endif

namespace
{
bool OpenWithWorkspace(const std::string& path)
{
    NSString* file = [NSString stringWithUTF8String: path.c_str()];
    return file && [[NSWorkspace sharedWorkspace] openFile: file];
}

IGraphicsMac::DocumentOpener sDocumentOpener = OpenWithWorkspace;

IGraphicsCocoa_vCirrane_aax* AsView(void* view)
{
    return static_cast<IGraphicsCocoa_vCirrane_aax*>(view);
}

NSRect ToNSRect(const CocoaViewRect& r)
{
    return NSMakeRect(r.x, r.y, r.w, r.h);
}

#if !CIRRANE_COCOA_BUNDLE_CONTENTS
// Any symbol of this module: dladdr names the file it was loaded from.
void ModuleAnchor() {}
#endif

// The plug-in's bundle, or nil.
NSBundle* PluginBundle(const std::string& bundleId)
{
#if CIRRANE_COCOA_BUNDLE_CONTENTS
    NSString* identifier = [NSString stringWithUTF8String: bundleId.c_str()];
    return identifier ? [NSBundle bundleWithIdentifier: identifier] : nil;
#else
    // A module loaded with dlopen is no NSBundle GNUstep knows by identifier:
    // open the folder the module lies in, and check it is the one meant.
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&ModuleAnchor), &info) || !info.dli_fname)
        return nil;
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved))
        return nil;
    NSString* folder = [NSString stringWithUTF8String: BundleFolderOfModule(resolved).c_str()];
    NSBundle* bundle = folder ? [NSBundle bundleWithPath: folder] : nil;
    NSString* found = [bundle bundleIdentifier];
    if (!found || bundleId != [found UTF8String])
        return nil;
    return bundle;
#endif
}
}  // namespace

IGraphicsMac::IGraphicsMac(IEditorParams* plug, int width, int height, int frameRate)
    : IGraphics(plug, width, height, frameRate)
{
    NSApplicationLoad();
}

IGraphicsMac::~IGraphicsMac()
{
    CloseWindow();
#if CIRRANE_COCOA_CORE_GRAPHICS
    if (mColorSpace)
        CGColorSpaceRelease(static_cast<CGColorSpaceRef>(mColorSpace));
#endif
}

void IGraphicsMac::SetDocumentOpener(DocumentOpener opener)
{
    sDocumentOpener = opener ? opener : OpenWithWorkspace;
}

void* IGraphicsMac::OpenWindow(void* parent)
{
    if (mView)
        return mView;
    IGraphicsCocoa_vCirrane_aax* view = [[IGraphicsCocoa_vCirrane_aax alloc] initWithIGraphics: this];
    if (!view)
        return nullptr;
    mView = view;
    if (parent)
        [static_cast<NSView*>(parent) addSubview: view];
    return mView;
}

void IGraphicsMac::CloseWindow()
{
    if (!mView)
        return;
    IGraphicsCocoa_vCirrane_aax* view = AsView(mView);
    mView = nullptr;
    [view removeAllToolTips];
    [view killTimer];
    if (view->mGraphics == this)
    {
        view->mGraphics = 0;
        [view removeFromSuperview];
    }
    [view release];
}

bool IGraphicsMac::IsWindowOpen()
{
    return mView != nullptr;
}

void IGraphicsMac::EndTextEntry()
{
    if (mView)
        [AsView(mView) endUserInput];
}

bool IGraphicsMac::DrawToScreen()
{
    const KitSysBitmap* back = BackBuffer();
    if (!mView || !back)
        return false;
    NSGraphicsContext* context = [NSGraphicsContext currentContext];
    if (!context)
        return false;
    CocoaImage image;
    image.pixels = back->Pixels();
    image.width = back->Width();
    image.height = back->Height();
    image.rowSpan = back->RowSpan();
#if CIRRANE_COCOA_CORE_GRAPHICS
    CGContextRef port = static_cast<CGContextRef>([context graphicsPort]);
    if (!port)
        return false;
    if (!mColorSpace)
    {
        CGColorSpaceRef space = CGDisplayCopyColorSpace(CGMainDisplayID());
        mColorSpace = space ? space : CGColorSpaceCreateDeviceRGB();
    }
    const CGSize unit = CGContextConvertSizeToDeviceSpace(port, CGSizeMake(1.0, 1.0));
    if (unit.width > 1.9)
        image = DoubleImage(image, mDoublingBuffer);
    const size_t rowBytes = static_cast<size_t>(image.rowSpan) * 4;
    CGDataProviderRef provider =
        CGDataProviderCreateWithData(nullptr, image.pixels, rowBytes * static_cast<size_t>(image.height), nullptr);
    CGImageRef cgImage = provider ? CGImageCreate(image.width, image.height, 8, 32, rowBytes,
                                                  static_cast<CGColorSpaceRef>(mColorSpace),
                                                  kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little,
                                                  provider, nullptr, false, kCGRenderingIntentDefault)
                                  : nullptr;
    CGDataProviderRelease(provider);
    if (cgImage)
    {
        CGContextDrawImage(port, CGRectMake(0, 0, Width(), Height()), cgImage);
        CGImageRelease(cgImage);
    }
    return true;
#else
    const size_t bytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
    if (mRgbaBuffer.size() < bytes)
        mRgbaBuffer.resize(bytes);
    CopyToRgba(image, mRgbaBuffer.data());
    unsigned char* planes[1] = {mRgbaBuffer.data()};
    NSBitmapImageRep* rep = [[NSBitmapImageRep alloc] initWithBitmapDataPlanes: planes pixelsWide: image.width
                                                                    pixelsHigh: image.height bitsPerSample: 8
                                                               samplesPerPixel: 4 hasAlpha: YES isPlanar: NO
                                                                colorSpaceName: NSDeviceRGBColorSpace
                                                                   bytesPerRow: image.width * 4 bitsPerPixel: 32];
    if (rep)
    {
        [rep drawInRect: NSMakeRect(0, 0, Width(), Height()) fromRect: NSZeroRect
              operation: NSCompositingOperationSourceOver fraction: 1.0 respectFlipped: YES hints: nil];
        [rep release];
    }
    return true;
#endif
}

void IGraphicsMac::OpenTextEntry(IControl* control, const IText& style, const IRECT& rect, const std::string& text,
                                 const IParam* param)
{
    if (!mView)
        return;
    NSString* initial = [NSString stringWithUTF8String: text.c_str()];
    [AsView(mView) createTextEntry: control : param : &style : (initial ? initial : @"")
                                  : ToNSRect(EditorRectToView(rect, Height()))];
}

IPopupMenu* IGraphicsMac::OpenPopupMenu(IPopupMenu& menu, const IRECT& rect)
{
    ReleaseMouseCapture();
    if (!mView)
        return nullptr;
    return [AsView(mView) createIPopupMenu: &menu : ToNSRect(EditorRectToView(rect, Height()))];
}

void IGraphicsMac::ResourcePathOf(std::string& out, const std::string& fileName)
{
    std::string base, type;
    ResourceNameAndType(fileName, base, type);
    NSBundle* bundle = PluginBundle(mBundleId);
    NSString* name = [NSString stringWithUTF8String: base.c_str()];
    NSString* ofType = [NSString stringWithUTF8String: type.c_str()];
    if (!bundle || !name || !ofType)
        return;
    NSString* path = [bundle pathForResource: name ofType: ofType];
    if (path)
        out = [path UTF8String];
}

std::unique_ptr<KitBitmap> IGraphicsMac::LoadBitmapFile(int, const std::string& fileName)
{
    std::string base, type;
    ResourceNameAndType(fileName, base, type);
    if (strcasecmp(type.c_str(), "png") != 0)
        return nullptr;
    std::string path;
    ResourcePathOf(path, base + ".png");
    if (path.empty())
        return nullptr;
    return KitLoadPng(path);
}

bool IGraphicsMac::OpenDocument(const std::string& path)
{
    return sDocumentOpener(path);
}
