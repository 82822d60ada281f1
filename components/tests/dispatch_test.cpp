// Late binding: the classes' members by name through IDispatch.
#include <gtest/gtest.h>

#include "component_support.h"
#include "quillmere/com/signature.h"
#include "quillmere/com/wizard.h"

using namespace quillmere::components::testing;
using namespace QmSigCOMLib;
using namespace QmWizCOMLib;

namespace {

// Starts the id at 12345 so that a lookup which leaves it unwritten shows up: the unknown-name
// test expects DISPID_UNKNOWN here, not the starting value. The name is cast from const only
// because GetIDsOfNames takes a non-const pointer.
DISPID id_of(IDispatch *object, const char16_t *name, HRESULT expected = S_OK) {
  DISPID id = 12345;
  LPOLESTR names[] = {reinterpret_cast<LPOLESTR>(const_cast<char16_t *>(name))};
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), expected) << std::hex;
  return id;
}

// Invokes with the arguments in declaration order.
HRESULT invoke(IDispatch *object, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT *result,
               EXCEPINFO *exception = nullptr) {
  // DISPPARAMS wants the last argument first, so (a, b) travels as b, a. The VARIANTs are copied
  // bit for bit, so the caller's holders still own any string in them and must outlive the call.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  // IDispatch requires the new value of a property put to be named DISPID_PROPERTYPUT. The flag is
  // tested as a bit, so a combined flag word gets the name too.
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  UINT arg_error = 0;
  return object->Invoke(id, IID_NULL, 0, flags, &params, result, exception, &arg_error);
}

VARIANT short_value(SHORT n) {
  VARIANT v{};
  V_VT(&v) = VT_I2;
  V_I2(&v) = n;
  return v;
}

TEST(Dispatch, HashMembersByName) {
  auto hash = signature_module().create<IDispatch>(CLSID_Hash);
  ASSERT_TRUE(hash);
  // The odd capitals show that member names are matched without regard to case.
  const DISPID type = id_of(hash.get(), u"tYPE");
  const DISPID add = id_of(hash.get(), u"Add");
  const DISPID digest = id_of(hash.get(), u"Hash");

  // Type none makes Hash return the added data itself, so the last check can spell out the bytes.
  // The value goes in as VT_I2 and comes back as VT_I4.
  ASSERT_EQ(invoke(hash.get(), type, DISPATCH_PROPERTYPUT, {short_value(HashType_None)}, nullptr), S_OK);
  variant result;
  ASSERT_EQ(invoke(hash.get(), type, DISPATCH_PROPERTYGET, {}, result.get()), S_OK);
  EXPECT_EQ(V_VT(result.get()), VT_I4);
  EXPECT_EQ(V_I4(result.get()), HashType_None);

  variant text;
  set_text(text, u"ab");
  ASSERT_EQ(invoke(hash.get(), add, DISPATCH_METHOD, {*text.get()}, nullptr), S_OK);
  variant packed;
  ASSERT_EQ(invoke(hash.get(), digest, DISPATCH_PROPERTYGET, {}, packed.get()), S_OK);
  ASSERT_EQ(V_VT(packed.get()), VT_BSTR);
  // The two characters add one byte each, 61 and 62, packed into the single unit 0x6261 and
  // unpacked low byte first.
  EXPECT_EQ(to_hex(unpack(V_BSTR(packed.get()))), "6162");
}

TEST(Dispatch, AFailingOperationReportsItsErrorObject) {
  auto hash = signature_module().create<IDispatch>(CLSID_Hash);
  ASSERT_TRUE(hash);
  EXCEPINFO exception{};
  // Invoke itself answers DISP_E_EXCEPTION; the property's own result, E_INVALIDARG, travels in
  // scode with the text beside it.
  EXPECT_EQ(invoke(hash.get(), id_of(hash.get(), u"Type"), DISPATCH_PROPERTYPUT, {short_value(9)}, nullptr, &exception),
            DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, E_INVALIDARG);
  EXPECT_NE(bstr_view(exception.bstrDescription).find(u"is not a hash type"), std::u16string::npos);
  // The caller owns the strings of a filled EXCEPINFO. SysFreeString accepts null, so a string
  // left unset needs no check.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
}

TEST(Dispatch, KeySetTakesItsMaterialAsOptional) {
  auto key = signature_module().create<IDispatch>(CLSID_Key);
  ASSERT_TRUE(key);
  // One argument is enough because the material may be left out; the call with no arguments at
  // all, below, is refused because the type may not be.
  ASSERT_EQ(invoke(key.get(), id_of(key.get(), u"Set"), DISPATCH_METHOD, {short_value(KeyType_SHA384)}, nullptr), S_OK);
  variant result;
  ASSERT_EQ(invoke(key.get(), id_of(key.get(), u"Type"), DISPATCH_PROPERTYGET, {}, result.get()), S_OK);
  EXPECT_EQ(V_I4(result.get()), KeyType_SHA384);
  EXPECT_EQ(invoke(key.get(), id_of(key.get(), u"Set"), DISPATCH_METHOD, {}, nullptr), DISP_E_BADPARAMCOUNT);
}

TEST(Dispatch, NamedPropertiesGoThroughTheClassesPropertyOperations) {
  struct named {
    // A function pointer rather than a module reference, so building the table loads nothing; the
    // module is asked for when its row runs.
    const component_module &(*module)();
    const CLSID *clsid;
    const char16_t *name;
    VARTYPE type;  // what the class's GetProperty answers for the name
  };
  const named cases[] = {
      {&wizard_module, &CLSID_WizCtl, u"_EventHandle", VT_UI8},
      {&wizard_module, &CLSID_WizCtl, u"_InEventHandler", VT_BOOL},
  };
  for (const named &c : cases) {
    com_ptr<IDispatch> object;
    ASSERT_EQ(c.module().create_raw(*c.clsid, IID_IDispatch, object.put_void()), S_OK);
    variant result;
    EXPECT_EQ(invoke(object.get(), id_of(object.get(), c.name), DISPATCH_PROPERTYGET, {}, result.get()), S_OK);
    EXPECT_EQ(V_VT(result.get()), c.type);
    com_ptr<IWizCtl> control;
    // Asks the same object for its own interface. Reading the property from a second object would
    // not show that the two routes agree on the handle.
    ASSERT_EQ(object->QueryInterface(IID_IWizCtl, control.put_void()), S_OK);
    bstr name(c.name);
    variant direct;
    ASSERT_EQ(control->GetProperty(name.get(), direct.get()), S_OK);
    // This stops the test before a union member of the wrong type is read below.
    ASSERT_EQ(V_VT(direct.get()), c.type);
    if (c.type == VT_UI8) {
      EXPECT_EQ(V_UI8(result.get()), V_UI8(direct.get())) << "the same handle either way";
    } else {
      EXPECT_EQ(V_BOOL(result.get()), V_BOOL(direct.get()));
    }
  }
}

TEST(Dispatch, UnknownNamesMembersAndInterfaces) {
  auto hash = signature_module().create<IDispatch>(CLSID_Hash);
  ASSERT_TRUE(hash);
  EXPECT_EQ(id_of(hash.get(), u"NoSuchMember", DISP_E_UNKNOWNNAME), DISPID_UNKNOWN);
  variant result;
  EXPECT_EQ(invoke(hash.get(), 999, DISPATCH_METHOD, {}, result.get()), DISP_E_MEMBERNOTFOUND);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // The reserved interface argument must be IID_NULL. Member 1 exists, so the refusal comes from
  // the IID alone.
  EXPECT_EQ(hash->Invoke(1, IID_IHash, 0, DISPATCH_PROPERTYGET, &none, result.get(), nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
  // A non-null marker that is never dereferenced: the failing call has to overwrite it with null.
  ITypeInfo *info = reinterpret_cast<ITypeInfo *>(1);
  EXPECT_EQ(hash->GetTypeInfo(0, 0, &info), DISP_E_BADINDEX);
  EXPECT_EQ(info, nullptr);
}

TEST(Dispatch, ArgumentsAreCoercedOrRefused) {
  auto hash = signature_module().create<IDispatch>(CLSID_Hash);
  ASSERT_TRUE(hash);
  variant text;
  set_text(text, u"3");
  // The text "3" is converted to the number 3, which is HashType_SHA224; "three" below has no
  // numeric reading and is a type mismatch.
  ASSERT_EQ(invoke(hash.get(), 1, DISPATCH_PROPERTYPUT, {*text.get()}, nullptr), S_OK);
  variant result;
  ASSERT_EQ(invoke(hash.get(), 1, DISPATCH_PROPERTYGET, {}, result.get()), S_OK);
  EXPECT_EQ(V_I4(result.get()), HashType_SHA224);
  set_text(text, u"three");
  EXPECT_EQ(invoke(hash.get(), 1, DISPATCH_PROPERTYPUT, {*text.get()}, nullptr), DISP_E_TYPEMISMATCH);
}

}  // namespace
