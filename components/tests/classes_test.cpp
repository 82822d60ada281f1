// Every class of both libraries can be created and released, answers its
// interfaces, IDispatch and ISupportErrorInfo, and keeps its module loaded
// while it lives.
#include <gtest/gtest.h>

#include <vector>

#include "component_support.h"
#include "quillmere/com/signature.h"
#include "quillmere/com/wizard.h"

using namespace quillmere::components::testing;
using namespace QmSigCOMLib;
using namespace QmWizCOMLib;

namespace {

// What one class is expected to answer. The test adds IDispatch and ISupportErrorInfo itself, so
// they are not listed.
struct class_case {
  const char *name;
  // A function and not the module itself: the table is built before main runs, and the library is
  // loaded at the first call.
  const component_module &(*module)();
  const CLSID *clsid;
  std::vector<const IID *> interfaces;  // base first, the one the library fetches last
};

const class_case classes[] = {
    {"SigCtl", &signature_module, &CLSID_SigCtl, {&IID_ISigCtl, &IID_ISigCtl2}},
    {"SigObj", &signature_module, &CLSID_SigObj, {&IID_ISigObj, &IID_ISigObj2, &IID_ISigObj3}},
    {"DynamicCapture", &signature_module, &CLSID_DynamicCapture, {&IID_IDynamicCapture, &IID_IDynamicCapture2}},
    {"eSeal", &signature_module, &CLSID_eSeal, {&IID_IeSeal, &IID_IeSeal2}},
    {"Hash", &signature_module, &CLSID_Hash, {&IID_IHash}},
    {"Key", &signature_module, &CLSID_Key, {&IID_IKey}},
    {"WizCtl", &wizard_module, &CLSID_WizCtl, {&IID_IWizCtl}},
    {"InputObj", &wizard_module, &CLSID_InputObj, {&IID_IInputObj}},
    {"ObjectOptions", &wizard_module, &CLSID_ObjectOptions, {&IID_IObjectOptions}},
};

class Class : public ::testing::TestWithParam<class_case> {};

// The unload checks count what is alive in the whole library, so the test holds only if earlier
// tests released their objects.
TEST_P(Class, IsCreatedAndAnswersItsInterfaces) {
  const class_case &c = GetParam();
  com_ptr<IUnknown> object;
  ASSERT_EQ(c.module().create_raw(*c.clsid, IID_IUnknown, object.put_void()), S_OK);
  EXPECT_EQ(c.module().call("DllCanUnloadNow"), S_FALSE);

  std::vector<const IID *> answered = c.interfaces;
  answered.push_back(&IID_IDispatch);
  for (const IID *iid : answered) {
    com_ptr<IUnknown> itf, identity;
    ASSERT_EQ(object->QueryInterface(*iid, itf.put_void()), S_OK);
    ASSERT_EQ(itf->QueryInterface(IID_IUnknown, identity.put_void()), S_OK);
    // COM's identity rule: asking any interface of an object for IUnknown gives the same pointer.
    EXPECT_EQ(identity.get(), object.get());
  }
  com_ptr<IUnknown> other;
  // A refused query must also leave the output null, so a caller that releases it does no harm.
  EXPECT_EQ(object->QueryInterface(IID_IClassFactory, other.put_void()), E_NOINTERFACE);
  EXPECT_EQ(other.get(), nullptr);
  EXPECT_EQ(object->QueryInterface(IID_IDispatch, nullptr), E_POINTER);

  com_ptr<ISupportErrorInfo> support;
  ASSERT_EQ(object->QueryInterface(IID_ISupportErrorInfo, support.put_void()), S_OK);
  for (const IID *iid : c.interfaces) EXPECT_EQ(support->InterfaceSupportsErrorInfo(*iid), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IClassFactory), S_FALSE);

  com_ptr<IDispatch> dispatch;
  ASSERT_EQ(object->QueryInterface(IID_IDispatch, dispatch.put_void()), S_OK);
  // Starts at 7 so that the 0 is known to have been written. Zero means the object offers no type
  // information.
  UINT count = 7;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);

  // Each of these holds a reference to the object. All have to go before the library may say it
  // can be unloaded.
  support.reset();
  dispatch.reset();
  object.reset();
  EXPECT_EQ(c.module().call("DllCanUnloadNow"), S_OK);
}

INSTANTIATE_TEST_SUITE_P(BothLibraries, Class, ::testing::ValuesIn(classes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ClassObject, RefusesUnknownClassesAggregationAndNullOutputs) {
  const component_module &module = signature_module();
  using get_class_object = HRESULT (*)(REFCLSID, REFIID, LPVOID *);
  auto *get = module.entry_as<get_class_object>("DllGetClassObject");
  ASSERT_NE(get, nullptr);
  com_ptr<IClassFactory> factory;
  // A class of the other library is unknown to this one. The factory stays null, so the same
  // pointer can be used again below.
  EXPECT_EQ(get(CLSID_WizCtl, IID_IClassFactory, factory.put_void()), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(get(CLSID_Hash, IID_IClassFactory, nullptr), E_POINTER);
  ASSERT_EQ(get(CLSID_Hash, IID_IClassFactory, factory.put_void()), S_OK);

  com_ptr<IUnknown> object;
  // Aggregation is refused for any outer object that is not null, and the factory is simply one at
  // hand.
  IUnknown *outer = factory.get();
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, object.put_void()), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object.get(), nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, object.put_void()), E_NOINTERFACE);

  // The lock alone must keep the library loaded, since the factory is released before the check.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory.reset();
  EXPECT_EQ(module.call("DllCanUnloadNow"), S_FALSE);
  // A second factory undoes the lock taken through the first, so the count belongs to the library
  // and not to a factory. Without the unlock, later unload checks in this process would fail.
  ASSERT_EQ(get(CLSID_Hash, IID_IClassFactory, factory.put_void()), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory.reset();
  EXPECT_EQ(module.call("DllCanUnloadNow"), S_OK);
}

}  // namespace
