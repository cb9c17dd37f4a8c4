// The effect description an AAX host reads at registration: names, category,
// one component per channel layout with its context fields and properties,
// the render procedure and the two factories.
#include "host/aax/AaxDescription.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "AAX_Callbacks.h"
#include "AAX_ICollection.h"
#include "AAX_IComponentDescriptor.h"
#include "AAX_IEffectDescriptor.h"
#include "AAX_IPropertyMap.h"
#include "editor/CirraneEditor.h"
#include "host/aax/AaxFactories.h"
#include "host/aax/AaxRenderContext.h"

namespace
{

// Per-layout settings, defaults first; DescribeEffect sets what differs.
struct LayoutSetup
{
    bool wantsGlobalMidi = false;
    const char* globalMidiName = "GlobalMIDI";
    uint32_t globalMidiMask = 0xFFFF;
    bool wantsInputMidi = false;
    const char* inputMidiName = "InputMIDI";
    uint32_t inputMidiMask = 0xFFFF;
    bool wantsTransport = false;
    const char* transportName = AaxDescription::kTransportNodeName;
    uint32_t meterCount = 0;
    const AAX_CTypeID* meterIds = nullptr;
    int auxOutputStems = 0;  // none of the 16 possible ones is used here
    uint32_t inputStemFormat = 1;
    uint32_t outputStemFormat = 1;
    bool usesClientGui = false;  // property 151
    bool canBypass = true;       // property 60
    // kNoId marks an ID as absent, but DescribeLayout tests only audioSuiteId against it; the
    // other three IDs are passed to the host whatever they hold.
    uint32_t manufacturerId = AaxDescription::kNoId;
    uint32_t productId = AaxDescription::kNoId;
    uint32_t nativeId = AaxDescription::kNoId;
    uint32_t audioSuiteId = AaxDescription::kNoId;
    int32_t latency = 0;
    bool hasSideChain = false;
};

// A MIDI node when the layout wants one, else a 4-byte private field.
AAX_Result DeclareNodeOrPrivate(AAX_IComponentDescriptor& component, AAX_CFieldIndex field, bool wanted,
                                AAX_EMIDINodeType type, const char* name, uint32_t mask)
{
    // Either way the field index gets declared, so the context has the same fields whichever nodes
    // a layout takes.
    return wanted ? component.AddMIDINode(field, type, name, mask) : component.AddPrivateData(field, 4);
}

// Builds one component: context fields first, then properties, then the render procedure, and
// hands it to the effect once it is complete. A failing call does not stop the later ones; its
// code stays in the OR-ed result. Only a missing component or property map ends the work early.
AAX_Result DescribeLayout(AAX_IEffectDescriptor& effect, const LayoutSetup& setup)
{
    AAX_IComponentDescriptor* component = effect.NewComponentDescriptor();
    if (component == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    AAX_Result result = AAX_SUCCESS;
    // As GetEffectDescriptions fills the setup, the transport is the one real MIDI node; global
    // and input MIDI become private fields.
    result |= DeclareNodeOrPrivate(*component, AaxField::kGlobalMidi, setup.wantsGlobalMidi, AAX_eMIDINodeType_Global,
                                   setup.globalMidiName, setup.globalMidiMask);
    result |= DeclareNodeOrPrivate(*component, AaxField::kInputMidi, setup.wantsInputMidi, AAX_eMIDINodeType_LocalInput,
                                   setup.inputMidiName, setup.inputMidiMask);
    result |= DeclareNodeOrPrivate(*component, AaxField::kTransport, setup.wantsTransport, AAX_eMIDINodeType_Transport,
                                   setup.transportName, 0xFFFF);
    result |= component->AddAudioIn(AaxField::kInputs);
    result |= component->AddAudioOut(AaxField::kOutputs);
    result |= component->AddAudioBufferLength(AaxField::kBufferLength);
    // With meterCount at 0 the meter field is still declared, as private data, for the same reason
    // as the MIDI fields.
    result |= setup.meterCount > 0 ? component->AddMeters(AaxField::kMeters, setup.meterIds, setup.meterCount)
                                   : component->AddPrivateData(AaxField::kMeters, 4);
    // Room for one pointer per instance, hence the size of a pointer and not a fixed 4 bytes.
    result |= component->AddPrivateData(AaxField::kInstance, sizeof(void*));

    AAX_IPropertyMap* properties = component->NewPropertyMap();
    if (properties == nullptr)
        return result | AAX_ERROR_NULL_OBJECT;
    if (setup.usesClientGui)
        result |= properties->AddProperty(AAX_eProperty_UsesClientGUI, 1);
    result |= properties->AddProperty(AAX_eProperty_LatencyContribution, setup.latency);
    result |=
        properties->AddProperty(AAX_eProperty_InputStemFormat, static_cast<AAX_CPropertyValue>(setup.inputStemFormat));
    result |= properties->AddProperty(AAX_eProperty_OutputStemFormat,
                                      static_cast<AAX_CPropertyValue>(setup.outputStemFormat));
    result |= properties->AddProperty(AAX_eProperty_CanBypass, setup.canBypass ? 1 : 0);
    result |=
        properties->AddProperty(AAX_eProperty_ManufacturerID, static_cast<AAX_CPropertyValue>(setup.manufacturerId));
    result |= properties->AddProperty(AAX_eProperty_ProductID, static_cast<AAX_CPropertyValue>(setup.productId));
    result |= properties->AddProperty(AAX_eProperty_PlugInID_Native, static_cast<AAX_CPropertyValue>(setup.nativeId));
    if (setup.hasSideChain)
    {
        result |= component->AddSideChainIn(AaxField::kSideChain);
        result |= properties->AddProperty(AAX_eProperty_SupportsSideChainInput, 1);
    }
    // Left out entirely when absent, so that the host is not given the "none" code as a real
    // AudioSuite ID.
    if (setup.audioSuiteId != AaxDescription::kNoId)
        result |= properties->AddProperty(AAX_eProperty_PlugInID_AudioSuite,
                                          static_cast<AAX_CPropertyValue>(setup.audioSuiteId));
    // The property map goes in with the procedure, so every property has to be added before this
    // call.
    result |= component->AddProcessProc_Native(reinterpret_cast<AAX_CProcessProc>(&CirraneRenderProc), properties,
                                               nullptr, nullptr);
    result |= effect.AddComponent(component);
    return result;
}

// Calls add for each newline-separated piece of text, up to the first empty one.
template <typename Add>
void ForEachLine(const char* text, Add add)
{
    // Each piece is passed on as its own terminated string, valid only during the call to add. For
    // "A\nB" the first round takes 0 to 1 and the second 2 to 3; start then becomes 4, past the
    // size of 3, and the loop ends.
    std::string all = text;
    size_t start = 0;
    while (start < all.size())
    {
        // Without a further newline, find returns npos; the minimum turns that into the end of the
        // text, so the last line needs no newline.
        const size_t end = std::min(all.find('\n', start), all.size());
        if (end == start)
            break;
        add(all.substr(start, end - start).c_str());
        start = end + 1;
    }
}

}  // namespace

// Fills one effect descriptor with names, category, a component per layout and the factories, then
// adds it to the collection. Error codes are OR-ed together, so a non-zero result says that
// something failed but not reliably which error it was.
AAX_Result GetEffectDescriptions(AAX_ICollection* collection)
{
    using namespace AaxDescription;
    AAX_IEffectDescriptor* effect = collection->NewDescriptor();
    if (effect == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    AAX_Result result = AAX_SUCCESS;
    ForEachLine(kEffectNames, [&](const char* name) {
        result |= effect->AddName(name);
        result |= collection->AddPackageName(name);
    });
    result |= effect->AddCategory(kCategory);

    int layout = 0;
    // Layouts are parted by single spaces. In "1-2-0 2-2-0" the first round reads 1, 2 and 0, then
    // moves just past the space to the second. Since %d skips blanks, a doubled space could make
    // one layout be read twice. The kMaxLayouts bound keeps the ID tables from being indexed past
    // their end.
    for (const char* piece = kChannels; piece != nullptr && layout < kMaxLayouts;)
    {
        int inputs = 0, outputs = 0, sideChains = 0;
        // All three numbers are required: "2-2" yields two and is skipped without using up a
        // layout index, so the IDs stay packed from the first entry.
        if (std::sscanf(piece, "%d-%d-%d", &inputs, &outputs, &sideChains) == 3)
        {
            LayoutSetup setup;
            setup.wantsInputMidi = false;
            setup.inputMidiName = kInputMidiName;
            setup.inputMidiMask = 1;
            setup.wantsTransport = true;
            setup.inputStemFormat = StemFormatForChannels(inputs);
            setup.outputStemFormat = StemFormatForChannels(outputs);
            setup.canBypass = true;
            setup.manufacturerId = kManufacturerId;
            setup.productId = kProductId;
            // IDs go by position: reordering the channel list would give a layout the ID that
            // another one had.
            setup.nativeId = kNativeIds[layout];
            setup.audioSuiteId = kAudioSuiteIds[layout];
            setup.latency = kLatency;
            // Any positive count means one side chain; zero or less means none.
            setup.hasSideChain = std::min(sideChains, 1) > 0;
            result |= DescribeLayout(*effect, setup);
            ++layout;
        }
        piece = std::strchr(piece, ' ');
        if (piece != nullptr)
            ++piece;
    }

    // The host makes instances through these two pointers, looked up by procedure ID: one for the
    // parameters object, one for its editor.
    result |= effect->AddProcPtr(reinterpret_cast<void*>(&CreateCirraneAAX), kAAX_ProcPtrID_Create_EffectParameters);
    result |= effect->AddProcPtr(reinterpret_cast<void*>(&CreateCirraneEditorAAX), kAAX_ProcPtrID_Create_EffectGUI);
    // The effect joins the collection only if every earlier call succeeded. The assignment loses
    // nothing, as result is zero here; the manufacturer names and version below are set even after
    // a failure.
    if (result == AAX_SUCCESS)
        result = collection->AddEffect(kCirraneBundleId, effect);
    ForEachLine(kManufacturerNames, [&](const char* name) { result |= collection->SetManufacturerName(name); });
    result |= collection->SetPackageVersion(kPackageVersion);
    return result;
}
