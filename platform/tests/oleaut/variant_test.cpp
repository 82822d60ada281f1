// VARIANT life cycle: VariantInit, VariantClear, VariantCopy, VariantCopyInd.
#include <gtest/gtest.h>

#include "oleaut_test_support.h"

using namespace oleaut_test;

namespace {

// VariantInit must not look at the old contents: v is uninitialised apart from the VT_I4 tag set
// here, and only the tag is checked afterwards.
TEST(Variant, InitMakesEmpty) {
  VARIANT v;
  V_VT(&v) = VT_I4;
  VariantInit(&v);
  EXPECT_EQ(V_VT(&v), VT_EMPTY);
}

TEST(Variant, ClearFreesWhatItOwnsAndEmpties) {
  counted_object obj;
  VARIANT v;
  V_VT(&v) = VT_DISPATCH;
  V_DISPATCH(&v) = &obj;
  // The variant owns this extra reference. The count goes from 1 to 2 here, and the Release inside
  // VariantClear brings it back to 1, leaving the test's own reference.
  obj.AddRef();
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(obj.refs, 1u);
  EXPECT_EQ(V_VT(&v), VT_EMPTY);

  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = SysAllocString(OLESTR("owned"));
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(V_VT(&v), VT_EMPTY);

  V_VT(&v) = VT_ARRAY | VT_I4;
  V_ARRAY(&v) = SafeArrayCreateVector(VT_I4, 0, 3);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(V_VT(&v), VT_EMPTY);
}

TEST(Variant, ClearLeavesReferencedValuesAlone) {
  bstr_holder text("kept");
  BSTR target = text.get();
  counted_object obj;
  IUnknown *unk = &obj;
  VARIANT v;
  // With VT_BYREF the variant holds only the address of target, so clearing it resets the type but
  // must neither free the string nor null the pointer.
  V_VT(&v) = VT_BSTR | VT_BYREF;
  V_BSTRREF(&v) = &target;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(V_VT(&v), VT_EMPTY);
  EXPECT_EQ(target, text.get());
  EXPECT_EQ(text.text(), "kept");

  V_VT(&v) = VT_UNKNOWN | VT_BYREF;
  V_UNKNOWNREF(&v) = &unk;
  EXPECT_EQ(VariantClear(&v), S_OK);
  // No AddRef was made for the variant, so a Release here would take the count from 1 to 0.
  EXPECT_EQ(obj.refs, 1u);
}

TEST(Variant, ClearDoesNotFreeALockedArray) {
  SAFEARRAY *a = SafeArrayCreateVector(VT_I4, 0, 2);
  ASSERT_EQ(SafeArrayLock(a), S_OK);
  VARIANT v;
  V_VT(&v) = VT_ARRAY | VT_I4;
  V_ARRAY(&v) = a;
  // A refused clear leaves the array alive, so the test still has to unlock and destroy it, in
  // that order, since SafeArrayDestroy also refuses a locked array.
  EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnlock(a), S_OK);
  EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

struct bad_type_case {
  VARTYPE vt;
};
class VariantBadType : public ::testing::TestWithParam<bad_type_case> {};

TEST_P(VariantBadType, ClearAndCopyRefuseIt) {
  VARIANT v;
  // Only the type is set. The value stays uninitialised, so both calls have to refuse on vt alone,
  // before touching the value.
  V_VT(&v) = GetParam().vt;
  EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
  EXPECT_EQ(V_VT(&v), GetParam().vt);  // left as it was
  variant_holder dest;
  EXPECT_EQ(VariantCopy(&dest, &v), DISP_E_BADVARTYPE);
}

// Some entries are plain type codes, others a modifier on a base type: VT_BYREF or VT_ARRAY with
// VT_EMPTY names nothing to point to or to hold.
INSTANTIATE_TEST_SUITE_P(Types, VariantBadType,
                         ::testing::Values(bad_type_case{15}, bad_type_case{VT_VOID}, bad_type_case{VT_HRESULT},
                                           bad_type_case{VT_PTR}, bad_type_case{VT_LPWSTR},
                                           bad_type_case{VT_VECTOR | VT_I4}, bad_type_case{VT_BYREF | VT_EMPTY},
                                           bad_type_case{VT_BYREF | VT_NULL}, bad_type_case{VT_ARRAY | VT_EMPTY},
                                           bad_type_case{VT_RESERVED | VT_I4}, bad_type_case{0x0FFF}));

TEST(Variant, CopyDuplicatesBstr) {
  variant_holder src, dest;
  V_VT(&src) = VT_BSTR;
  // The embedded zero shows that the copy goes by the stored length: one that stopped at the
  // terminator would have length 1, not 3.
  const OLECHAR text[] = {'x', 0, 'y'};
  V_BSTR(&src) = SysAllocStringLen(text, 3);
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  ASSERT_EQ(V_VT(&dest), VT_BSTR);
  EXPECT_NE(V_BSTR(&dest), V_BSTR(&src));
  EXPECT_EQ(SysStringLen(V_BSTR(&dest)), 3u);
  EXPECT_EQ(V_BSTR(&dest)[2], 'y');

  // A null BSTR is copied as an empty one.
  SysFreeString(V_BSTR(&src));
  // The freed pointer has to be dropped before the next VariantCopy reads it.
  V_BSTR(&src) = nullptr;
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_EQ(V_VT(&dest), VT_BSTR);
  ASSERT_NE(V_BSTR(&dest), nullptr);
  EXPECT_EQ(SysStringLen(V_BSTR(&dest)), 0u);
}

TEST(Variant, CopyAddsAReferenceToInterfaces) {
  counted_object obj;
  {
    variant_holder src, dest;
    V_VT(&src) = VT_UNKNOWN;
    V_UNKNOWN(&src) = &obj;
    obj.AddRef();
    ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
    // One reference each for the test, src and dest makes 3. Leaving the block clears both holders
    // and returns the count to 1.
    EXPECT_EQ(obj.refs, 3u);
    EXPECT_EQ(V_UNKNOWN(&dest), static_cast<IUnknown *>(&obj));
  }
  EXPECT_EQ(obj.refs, 1u);
}

TEST(Variant, CopyOfAReferenceCopiesThePointer) {
  LONG value = 5;
  variant_holder src, dest;
  V_VT(&src) = VT_I4 | VT_BYREF;
  V_I4REF(&src) = &value;
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_EQ(V_VT(&dest), VT_I4 | VT_BYREF);
  EXPECT_EQ(V_I4REF(&dest), &value);
}

TEST(Variant, CopyDeepCopiesArrays) {
  variant_holder src, dest;
  V_VT(&src) = VT_ARRAY | VT_BSTR;
  V_ARRAY(&src) = SafeArrayCreateVector(VT_BSTR, 0, 1);
  LONG i = 0;
  bstr_holder element("element");
  // SafeArrayPutElement stores its own copy of the string, so element still owns and frees the
  // original.
  ASSERT_EQ(SafeArrayPutElement(V_ARRAY(&src), &i, element.get()), S_OK);
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  ASSERT_NE(V_ARRAY(&dest), V_ARRAY(&src));
  bstr_holder copy;
  ASSERT_EQ(SafeArrayGetElement(V_ARRAY(&dest), &i, copy.out()), S_OK);
  EXPECT_EQ(copy.text(), "element");
}

TEST(Variant, CopyClearsTheDestinationFirst) {
  counted_object obj;
  variant_holder src, dest;
  V_VT(&dest) = VT_DISPATCH;
  V_DISPATCH(&dest) = &obj;
  obj.AddRef();
  V_VT(&src) = VT_I2;
  V_I2(&src) = 7;
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  // The count is back to 1 only if the copy released the old VT_DISPATCH value before overwriting
  // it.
  EXPECT_EQ(obj.refs, 1u);
  EXPECT_EQ(V_VT(&dest), VT_I2);
  EXPECT_EQ(V_I2(&dest), 7);
}

TEST(Variant, CopyIndFollowsReferences) {
  bstr_holder text("through");
  BSTR b = text.get();
  variant_holder src, dest;
  V_VT(&src) = VT_BSTR | VT_BYREF;
  V_BSTRREF(&src) = &b;
  ASSERT_EQ(VariantCopyInd(&dest, &src), S_OK);
  ASSERT_EQ(V_VT(&dest), VT_BSTR);
  EXPECT_NE(V_BSTR(&dest), b);
  // The temporary holder gets a fresh string because it frees what it holds, while dest keeps
  // ownership of its own.
  EXPECT_EQ(bstr_holder(SysAllocString(V_BSTR(&dest))).text(), "through");

  double d = 2.5;
  VARIANT inner;
  V_VT(&inner) = VT_R8 | VT_BYREF;
  V_R8REF(&inner) = &d;
  VARIANT outer;
  V_VT(&outer) = VT_VARIANT | VT_BYREF;
  V_VARIANTREF(&outer) = &inner;
  // Two references are followed here, from outer to inner and from inner to d, so dest ends up
  // with the plain value 2.5. The BSTR left in dest by the first copy is released on the way.
  ASSERT_EQ(VariantCopyInd(&dest, &outer), S_OK);
  EXPECT_EQ(V_VT(&dest), VT_R8);
  EXPECT_EQ(V_R8(&dest), 2.5);
}

TEST(Variant, CopyIndInPlaceReplacesTheReference) {
  LONG value = 77;
  VARIANT v;
  V_VT(&v) = VT_I4 | VT_BYREF;
  V_I4REF(&v) = &value;
  // Source and destination are the same variant, so 77 has to be fetched through the pointer
  // before the value overwrites that pointer.
  ASSERT_EQ(VariantCopyInd(&v, &v), S_OK);
  EXPECT_EQ(V_VT(&v), VT_I4);
  EXPECT_EQ(V_I4(&v), 77);
}

}  // namespace
