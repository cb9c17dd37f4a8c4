// Registration as an AAX host performs it: entry points, the effect's
// description, and the unload counter.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "AAX_Callbacks.h"
#include "AAX_Properties.h"
#include "description/CirraneDescription.h"
#include "tests/host/aax/AaxTestHost.h"

namespace
{
// Loads the plug-in module as a host would and compares what it reports about itself with fixed
// values. Tests of the description read one shared registration, through Effect() or directly,
// while those in which a host call fails or throws build a Registration of their own. CanUnloadNow
// answers for the whole module, so each check that it returns 0 also needs earlier tests to have
// released their objects. FourCC puts the first character in the top byte, so "EFN1" becomes
// 0x45464E31; the casts through uint8_t stop a negative char from spreading its sign over the
// other bytes.
constexpr uint32_t FourCC(const char (&c)[5])
{
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}

// Needs at least one recorded effect, since front() on an empty list is undefined.
const EffectRecord& Effect()
{
    return SharedRegistration().effects.front().second;
}

TEST(AaxEntryPoints, SdkVersionIsThatOfTheSdkBuiltWith)
{
    acfUInt64 version = 0;
    EXPECT_EQ(SharedModule().GetSDKVersion(&version), 0);
    EXPECT_EQ(version, 0x0000020901345D68ull);
}

TEST(AaxEntryPoints, ClassFactoryAndComponentAreNotOffered)
{
    // The pointer starts out as its own address, which is not null, so the null check afterwards
    // shows that the call itself cleared it. The component below is set up in the same way, though
    // that call returns 0 and not an error.
    void* factory = &factory;
    EXPECT_EQ(SharedModule().GetClassFactory(nullptr, IID_IACFUnknown, IID_IACFUnknown, &factory), -20009);
    EXPECT_EQ(factory, nullptr);
    IACFComponentDefinition* component = reinterpret_cast<IACFComponentDefinition*>(&component);
    EXPECT_EQ(SharedModule().RegisterComponent(nullptr, 0, &component), 0);
    EXPECT_EQ(component, nullptr);
}

TEST(AaxRegistration, OneEffectUnderTheBundleIdentifier)
{
    const Registration& r = SharedRegistration();
    ASSERT_EQ(r.effects.size(), 1u);
    EXPECT_EQ(r.effects.front().first, kCirraneBundleId);
    EXPECT_EQ(Effect().names, (std::vector<std::string>{kCirraneEffectName, kCirraneEffectName}));
    EXPECT_EQ(r.packageNames, (std::vector<std::string>{kCirraneEffectName, kCirraneEffectName}));
    EXPECT_EQ(r.manufacturerNames,
              (std::vector<std::string>{kCirraneManufacturerName, kCirraneManufacturerName, kCirraneManufacturerName}));
    EXPECT_EQ(r.packageVersion, 0x50009u);
    EXPECT_EQ(Effect().categories, (std::vector<uint32_t>{512}));
    // at() throws for an ID that was not registered, which fails the test too; the size check then
    // rules out a third procedure.
    EXPECT_NE(Effect().procs.at(kAAX_ProcPtrID_Create_EffectParameters), nullptr);
    EXPECT_NE(Effect().procs.at(kAAX_ProcPtrID_Create_EffectGUI), nullptr);
    EXPECT_EQ(Effect().procs.size(), 2u);
}

struct LayoutCase
{
    uint32_t inputStem;
    uint32_t nativeId;
    uint32_t audioSuiteId;
};

TEST(AaxRegistration, TwoComponentsMonoAndStereoInWithTheirPropertiesInOrder)
{
    const LayoutCase layouts[] = {{0x00000001, FourCC("EFN1"), FourCC("EFA1")},
                                  {0x00010002, FourCC("EFN2"), FourCC("EFA2")}};
    ASSERT_EQ(Effect().components.size(), 2u);
    for (size_t k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(k);
        const ComponentRecord& c = Effect().components[k];
        // Comparing whole vectors checks the order as well as the values, so a property added,
        // dropped or moved in the description has to change here at the same place.
        const std::vector<std::pair<int32_t, int32_t>> expected{
            {AAX_eProperty_LatencyContribution, 1024},
            {AAX_eProperty_InputStemFormat, int32_t(layouts[k].inputStem)},
            {AAX_eProperty_OutputStemFormat, 0x00010002},
            {AAX_eProperty_CanBypass, 1},
            {AAX_eProperty_ManufacturerID, int32_t(kCirraneManufacturerId)},
            {AAX_eProperty_ProductID, int32_t(kCirraneUniqueId)},
            {AAX_eProperty_PlugInID_Native, int32_t(layouts[k].nativeId)},
            {AAX_eProperty_PlugInID_AudioSuite, int32_t(layouts[k].audioSuiteId)},
        };
        EXPECT_EQ(c.properties, expected);
        EXPECT_NE(c.renderProc, nullptr);
        EXPECT_FALSE(c.hasInitProc);
        EXPECT_FALSE(c.hasBackgroundProc);
    }
    EXPECT_EQ(Effect().components[0].renderProc, Effect().components[1].renderProc);
}

TEST(AaxRegistration, ContextFieldsInTheDeclaredOrderAndSizes)
{
    using F = FieldRecord;
    for (const ComponentRecord& c : Effect().components)
    {
        ASSERT_EQ(c.fields.size(), 8u);
        // Pairs of field index and kind, listed by position. The two numbers are independent:
        // index 5 is declared first, and index 0, the audio input, fourth.
        const std::vector<std::pair<int32_t, F::Kind>> order{
            {5, F::kPrivateData}, {4, F::kPrivateData},  {6, F::kMidiNode},    {0, F::kAudioIn},
            {1, F::kAudioOut},    {2, F::kBufferLength}, {8, F::kPrivateData}, {7, F::kPrivateData}};
        for (size_t i = 0; i < order.size(); ++i)
        {
            EXPECT_EQ(c.fields[i].index, order[i].first) << i;
            EXPECT_EQ(c.fields[i].kind, order[i].second) << i;
        }
        // Field() goes by index, not by position: 8 is found although the positions end at 7.
        EXPECT_EQ(c.Field(5)->size, 4);
        EXPECT_EQ(c.Field(4)->size, 4);
        EXPECT_EQ(c.Field(8)->size, 4);
        EXPECT_EQ(c.Field(7)->size, 8);
        EXPECT_EQ(c.Field(6)->nodeType, 3);
        EXPECT_EQ(c.Field(6)->nodeName, "Transport");
        EXPECT_EQ(c.Field(6)->channelMask, 0xFFFFu);
        EXPECT_EQ(c.Field(9), nullptr);  // no side-chain input
    }
}

TEST(AaxRegistration, UnloadableOnceEveryObjectIsReleased)
{
    SharedRegistration();
    EXPECT_EQ(SharedModule().CanUnloadNow(nullptr), 0);
    {
        // The inner scope destroys the instance before the last check, so the counter is seen to
        // rise and to return to zero.
        AaxInstance instance(0, 44100.0f);
        EXPECT_NE(SharedModule().CanUnloadNow(nullptr), 0);
    }
    EXPECT_EQ(SharedModule().CanUnloadNow(nullptr), 0);
}

TEST(AaxRegistration, StartupAndShutdownSucceed)
{
    Registration r;
    auto* host = new HostUnknown(&r);
    // The test keeps a reference of its own, so an AddRef and Release pair inside the module
    // cannot end the host object's life between the two calls.
    host->AddRef();
    EXPECT_EQ(SharedModule().Startup(host), 0);
    EXPECT_EQ(SharedModule().Shutdown(host), 0);
    host->Release();
}

// A host call that fails in the middle of the description: the plug-in
// reports it and nothing is registered.
class AaxFailingRegistration : public testing::TestWithParam<const char*>
{
};

TEST_P(AaxFailingRegistration, RegistersNothing)
{
    Registration r;
    // The record empties failCall when it delivers the failure, so an empty string after Register
    // shows that the description got as far as that call.
    r.failCall = GetParam();
    EXPECT_NE(SharedModule().Register(r), 0);
    EXPECT_TRUE(r.failCall.empty()) << "the call was never made";
    EXPECT_TRUE(r.effects.empty());
    // Objects made before the failing call have to be released on the error path as well, or the
    // count would stay above zero.
    EXPECT_EQ(SharedModule().CanUnloadNow(nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, AaxFailingRegistration, testing::Values("AddName", "AddProperty", "AddField"));
}  // namespace

namespace
{
// An exception thrown by the host inside the description is caught in the
// module and reported; nothing is registered.
TEST(AaxRegistration, AnExceptionInsideTheDescriptionIsReported)
{
    Registration r;
    r.throwCall = "AddProperty";
    EXPECT_EQ(SharedModule().Register(r), -20042);
    EXPECT_TRUE(r.throwCall.empty()) << "the call was never made";
    EXPECT_TRUE(r.effects.empty());
    EXPECT_EQ(SharedModule().CanUnloadNow(nullptr), 0);
}
}  // namespace

namespace
{
// Only the entry points leave the module: a host that resolves symbols
// across modules never binds to the plug-in's description or object counter.
TEST(AaxEntryPoints, NothingButTheEntryPointsIsExported)
{
    SharedModule();
    // RTLD_NOLOAD gives a handle only to a module that is already loaded, hence the SharedModule()
    // call first. The handle is one more reference, which the dlclose at the end gives back.
    void* module = dlopen(AaxModulePath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    for (const char* name : {"ACFRegisterPlugin", "ACFRegisterComponent", "ACFGetClassFactory", "ACFCanUnloadNow",
                             "ACFStartup", "ACFShutdown", "ACFGetSDKVersion"})
        EXPECT_NE(dlsym(module, name), nullptr) << name;
    // Mangled names carry the parameter types. After a rename or a changed signature the old name
    // would be absent for that reason alone, so these strings have to follow the declarations.
    for (const char* name : {"_Z21GetEffectDescriptionsP15AAX_ICollection", "_ZN11CACFUnknown20GetActiveObjectCountEv",
                             "_Z17CirraneRenderProcPKP20CirraneRenderContextPKv"})
        EXPECT_EQ(dlsym(module, name), nullptr) << name;
    dlclose(module);
}
}  // namespace
