// SAFEARRAY: creation and features, bounds, indexing of multi-dimensional
// arrays with non-zero lower bounds, element copies, locks, copy, redim.
#include <gtest/gtest.h>

#include <cstring>

#include "oleaut_test_support.h"

using namespace oleaut_test;

namespace {

// The type is stored in the four bytes just before the descriptor, outside the SAFEARRAY struct.
// It is meaningful only when FADF_HAVEVARTYPE is set. memcpy avoids reading it through a pointer
// of another type.
DWORD hidden_vartype(SAFEARRAY *a) {
  DWORD vt;
  std::memcpy(&vt, reinterpret_cast<const char *>(a) - sizeof(DWORD), sizeof vt);
  return vt;
}

// The interface ID takes the sixteen bytes before the descriptor, overlapping the place
// hidden_vartype() reads. The caller must therefore check FADF_HAVEIID first.
GUID hidden_iid(SAFEARRAY *a) {
  GUID g;
  std::memcpy(&g, reinterpret_cast<const char *>(a) - sizeof(GUID), sizeof g);
  return g;
}

struct feature_case {
  VARTYPE vt;
  USHORT features;
  ULONG element_size;
};
// Google Test prints a parameter with this operator, so a failure names the type instead of
// dumping raw bytes.
std::ostream &operator<<(std::ostream &os, const feature_case &c) { return os << "vt " << c.vt; }

class SafeArrayFeatures : public ::testing::TestWithParam<feature_case> {};

TEST_P(SafeArrayFeatures, CreateSetsFeaturesElementSizeAndHiddenType) {
  const feature_case &c = GetParam();
  // Each bound is a count followed by a lower bound: three elements from 1 and two from -1.
  SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, -1}};
  safearray_holder a(SafeArrayCreate(c.vt, 2, bounds));
  ASSERT_NE(a.get(), nullptr);
  EXPECT_EQ(a.get()->fFeatures, c.features);
  EXPECT_EQ(a.get()->cbElements, c.element_size);
  EXPECT_EQ(SafeArrayGetElemsize(a.get()), c.element_size);
  VARTYPE vt = 0;
  ASSERT_EQ(SafeArrayGetVartype(a.get(), &vt), S_OK);
  EXPECT_EQ(vt, c.vt);
  // A type that stores an interface ID has no FADF_HAVEVARTYPE in the table, so the hidden slot is
  // read according to the flag that is set.
  if (c.features & FADF_HAVEVARTYPE) {
    EXPECT_EQ(hidden_vartype(a.get()), c.vt);
  }
  if (c.features & FADF_HAVEIID) {
    GUID iid;
    ASSERT_EQ(SafeArrayGetIID(a.get(), &iid), S_OK);
    // No interface ID was given at creation, so the default for the element type is expected.
    EXPECT_TRUE(IsEqualGUID(iid, c.vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown));
    EXPECT_TRUE(IsEqualGUID(hidden_iid(a.get()), iid));
  }
  // A vector has the same features plus its own undocumented bit.
  safearray_holder v(SafeArrayCreateVector(c.vt, 5, 4));
  ASSERT_NE(v.get(), nullptr);
  EXPECT_EQ(v.get()->fFeatures, c.features | 0x2000);
  // A vector keeps its elements right behind a one-dimensional descriptor, whose size already
  // includes its single bound.
  EXPECT_EQ(static_cast<char *>(v.get()->pvData) - reinterpret_cast<char *>(v.get()), LONG_PTR(sizeof(SAFEARRAY)));
  // A copy has the features, not the vector bit.
  safearray_holder copy;
  ASSERT_EQ(SafeArrayCopy(v.get(), copy.out()), S_OK);
  EXPECT_EQ(copy.get()->fFeatures, c.features);
}

// The features must match exactly, not just contain the listed flags. Sizes of 8 for BSTR and
// interface pointers and 24 for VARIANT hold in a 64-bit build; with 32-bit pointers these rows
// would differ.
INSTANTIATE_TEST_SUITE_P(Types, SafeArrayFeatures, ::testing::Values(
    feature_case{VT_UI1, FADF_HAVEVARTYPE, 1},
    feature_case{VT_I2, FADF_HAVEVARTYPE, 2},
    feature_case{VT_I4, FADF_HAVEVARTYPE, 4},
    feature_case{VT_R8, FADF_HAVEVARTYPE, 8},
    feature_case{VT_I8, FADF_HAVEVARTYPE, 8},
    feature_case{VT_ERROR, FADF_HAVEVARTYPE, 4},
    feature_case{VT_DECIMAL, FADF_HAVEVARTYPE, 16},
    feature_case{VT_BSTR, FADF_HAVEVARTYPE | FADF_BSTR, 8},
    feature_case{VT_VARIANT, FADF_HAVEVARTYPE | FADF_VARIANT, 24},
    feature_case{VT_UNKNOWN, FADF_HAVEIID | FADF_UNKNOWN, 8},
    feature_case{VT_DISPATCH, FADF_HAVEIID | FADF_DISPATCH, 8}));

TEST(SafeArray, TypesWithoutElementsCannotBeCreated) {
  SAFEARRAYBOUND bound = {2, 0};
  // VT_RECORD is a valid element type only together with a record description, which neither of
  // these calls can supply.
  for (VARTYPE vt : {VARTYPE(VT_EMPTY), VARTYPE(VT_NULL), VARTYPE(VT_LPSTR), VARTYPE(VT_RECORD)}) {
    EXPECT_EQ(SafeArrayCreate(vt, 1, &bound), nullptr) << vt;
    EXPECT_EQ(SafeArrayCreateVector(vt, 0, 2), nullptr) << vt;
  }
  // The create functions return a pointer and no HRESULT, so a zero dimension count or missing
  // bounds show up only as null.
  EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &bound), nullptr);
  EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
  SAFEARRAY *a = nullptr;
  EXPECT_EQ(SafeArrayAllocDescriptor(0, &a), E_INVALIDARG);
}

// Builds an array in two steps. The descriptor comes first with its type and element size set, the
// bounds are filled in, and only then can the data be allocated, because its size is computed from
// them: 2 * 3 * 4 = 24 bytes here.
TEST(SafeArray, DescriptorThenData) {
  SAFEARRAY *a = nullptr;
  ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_I4, 2, &a), S_OK);
  EXPECT_EQ(a->cDims, 2);
  EXPECT_EQ(a->fFeatures, FADF_HAVEVARTYPE);
  EXPECT_EQ(a->cbElements, 4u);
  EXPECT_EQ(a->pvData, nullptr);
  a->rgsabound[0] = {2, 0};
  a->rgsabound[1] = {3, 0};
  ASSERT_EQ(SafeArrayAllocData(a), S_OK);
  EXPECT_NE(a->pvData, nullptr);
  // Data goes before the descriptor, which holds the only pointer to it. pvData returns to null,
  // so the descriptor is back in its state before SafeArrayAllocData.
  EXPECT_EQ(SafeArrayDestroyData(a), S_OK);
  EXPECT_EQ(a->pvData, nullptr);
  EXPECT_EQ(SafeArrayDestroyDescriptor(a), S_OK);
}

// The descriptor lists the bounds in reverse of the order given to SafeArrayCreate, while the
// bound functions number dimensions from 1 in the caller's order. Code that reads rgsabound
// directly must reverse the index: dimension 1 of 2 is rgsabound[1].
TEST(SafeArray, BoundsAreStoredLastDimensionFirst) {
  SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, -1}};  // first dimension 1..3, second -1..0
  safearray_holder a(SafeArrayCreate(VT_I4, 2, bounds));
  ASSERT_NE(a.get(), nullptr);
  EXPECT_EQ(SafeArrayGetDim(a.get()), 2u);
  EXPECT_EQ(a.get()->rgsabound[0].cElements, 2u);
  EXPECT_EQ(a.get()->rgsabound[0].lLbound, -1);
  EXPECT_EQ(a.get()->rgsabound[1].cElements, 3u);
  EXPECT_EQ(a.get()->rgsabound[1].lLbound, 1);
  LONG lb = 0, ub = 0;
  ASSERT_EQ(SafeArrayGetLBound(a.get(), 1, &lb), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(a.get(), 1, &ub), S_OK);
  EXPECT_EQ(lb, 1);
  // The upper bound is inclusive: 1 + 3 - 1 = 3 here, and -1 + 2 - 1 = 0 for the second dimension.
  EXPECT_EQ(ub, 3);
  ASSERT_EQ(SafeArrayGetLBound(a.get(), 2, &lb), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(a.get(), 2, &ub), S_OK);
  EXPECT_EQ(lb, -1);
  EXPECT_EQ(ub, 0);
  // Dimension numbers run from 1 to 2 here, so 0 and 3 are the nearest invalid ones on either
  // side.
  EXPECT_EQ(SafeArrayGetLBound(a.get(), 0, &lb), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetUBound(a.get(), 3, &ub), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &lb), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
}

// With these bounds, element (i, j) sits at offset (i - 1) + (j + 1) * 3. Thus (3, -1) is at 2 and
// (1, 0) is at 3, the reverse of C's row order.
TEST(SafeArray, FirstIndexVariesFastest) {
  SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, -1}};
  safearray_holder a(SafeArrayCreate(VT_I4, 2, bounds));
  for (LONG i = 1; i <= 3; ++i)
    for (LONG j = -1; j <= 0; ++j) {
      LONG index[2] = {i, j};
      // Gives each cell its own number, so the raw memory order can be read off: (1, -1) is 9 and
      // (3, 0) is 30.
      LONG value = i * 10 + j;
      ASSERT_EQ(SafeArrayPutElement(a.get(), index, &value), S_OK);
    }
  LONG *data = nullptr;
  // Accessing the data also locks the array. The matching unaccess is needed, or the holder could
  // not destroy it.
  ASSERT_EQ(SafeArrayAccessData(a.get(), reinterpret_cast<void **>(&data)), S_OK);
  const LONG expected[] = {9, 19, 29, 10, 20, 30};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(data[k], expected[k]) << k;
  EXPECT_EQ(SafeArrayUnaccessData(a.get()), S_OK);

  LONG index[2] = {3, -1};
  LONG *cell = nullptr;
  // This yields an address inside the array's own storage, whereas SafeArrayGetElement below
  // copies the value out.
  ASSERT_EQ(SafeArrayPtrOfIndex(a.get(), index, reinterpret_cast<void **>(&cell)), S_OK);
  EXPECT_EQ(*cell, 29);
  LONG got = 0;
  ASSERT_EQ(SafeArrayGetElement(a.get(), index, &got), S_OK);
  EXPECT_EQ(got, 29);
}

TEST(SafeArray, IndicesOutOfRangeAreBadIndex) {
  SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, -1}};
  safearray_holder a(SafeArrayCreate(VT_I4, 2, bounds));
  LONG value = 0;
  void *p = nullptr;
  // Each pair puts one index a single step outside its range and leaves the other valid: 0 and 4
  // against 1..3, then -2 and 1 against -1..0.
  const LONG bad[][2] = {{0, -1}, {4, -1}, {1, -2}, {1, 1}};
  for (const auto &b : bad) {
    LONG index[2] = {b[0], b[1]};
    EXPECT_EQ(SafeArrayGetElement(a.get(), index, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPutElement(a.get(), index, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayPtrOfIndex(a.get(), index, &p), DISP_E_BADINDEX);
  }
  // A failed element call must not leave a lock behind, or the array could no longer be resized or
  // destroyed.
  EXPECT_EQ(a.get()->cLocks, 0u);
}

TEST(SafeArray, LocksAreCounted) {
  safearray_holder a(SafeArrayCreateVector(VT_I4, 0, 2));
  void *data = nullptr;
  ASSERT_EQ(SafeArrayLock(a.get()), S_OK);
  ASSERT_EQ(SafeArrayAccessData(a.get(), &data), S_OK);
  // SafeArrayAccessData is a lock plus the data pointer, so it adds to the same counter as
  // SafeArrayLock.
  EXPECT_EQ(data, a.get()->pvData);
  EXPECT_EQ(a.get()->cLocks, 2u);
  // While the count is above zero, destroying and resizing are refused and the array stays intact,
  // which is why the later calls and the holder can go on using it.
  EXPECT_EQ(SafeArrayDestroy(a.get()), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayDestroyData(a.get()), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayDestroyDescriptor(a.get()), DISP_E_ARRAYISLOCKED);
  SAFEARRAYBOUND bound = {4, 0};
  EXPECT_EQ(SafeArrayRedim(a.get(), &bound), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(a.get()), S_OK);
  EXPECT_EQ(SafeArrayUnlock(a.get()), S_OK);
  // Unlocking at zero is an error and leaves the count at 0; it does not wrap round to a huge lock
  // count.
  EXPECT_EQ(SafeArrayUnlock(a.get()), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayUnaccessData(a.get()), E_UNEXPECTED);
  EXPECT_EQ(a.get()->cLocks, 0u);
  EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
  EXPECT_EQ(SafeArrayAccessData(a.get(), nullptr), E_INVALIDARG);
}

TEST(SafeArray, BstrElementsAreCopiedInAndOut) {
  safearray_holder a(SafeArrayCreateVector(VT_BSTR, 1, 2));
  bstr_holder text("first");
  // The vector's lower bound is 1, so index 1 is the element at pvData[0].
  LONG one = 1;
  // For BSTR elements the string itself is passed in, not its address, while SafeArrayGetElement
  // takes a BSTR * to fill.
  ASSERT_EQ(SafeArrayPutElement(a.get(), &one, text.get()), S_OK);
  BSTR stored = static_cast<BSTR *>(a.get()->pvData)[0];
  // Differing addresses prove a copy. The array and the holder each free their own string, so
  // sharing one would free it twice.
  EXPECT_NE(stored, text.get());
  bstr_holder got;
  ASSERT_EQ(SafeArrayGetElement(a.get(), &one, got.out()), S_OK);
  EXPECT_NE(got.get(), stored);
  EXPECT_EQ(got.text(), "first");
  // An element never set reads as null; a null BSTR put becomes an empty one.
  LONG two = 2;
  ASSERT_EQ(SafeArrayGetElement(a.get(), &two, got.out()), S_OK);
  EXPECT_EQ(got.get(), nullptr);
  ASSERT_EQ(SafeArrayPutElement(a.get(), &two, nullptr), S_OK);
  ASSERT_EQ(SafeArrayGetElement(a.get(), &two, got.out()), S_OK);
  ASSERT_NE(got.get(), nullptr);
  EXPECT_EQ(SysStringLen(got.get()), 0u);
}

TEST(SafeArray, InterfaceElementsAreReferenced) {
  counted_object obj;
  {
    // The inner scope destroys the copy and then the array before the final check, dropping two
    // references: 3 - 2 = 1.
    safearray_holder a(SafeArrayCreateVector(VT_UNKNOWN, 0, 1));
    LONG zero = 0;
    // As with BSTR, the interface pointer is passed directly. The array takes its own reference,
    // raising the count from 1 to 2.
    ASSERT_EQ(SafeArrayPutElement(a.get(), &zero, static_cast<IUnknown *>(&obj)), S_OK);
    EXPECT_EQ(obj.refs, 2u);
    IUnknown *got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(a.get(), &zero, &got), S_OK);
    EXPECT_EQ(got, static_cast<IUnknown *>(&obj));
    // The pointer read out carries a reference that the caller must release. That brings 3 back to
    // 2, and copying the array raises it to 3 again.
    EXPECT_EQ(obj.refs, 3u);
    got->Release();
    safearray_holder copy;
    ASSERT_EQ(SafeArrayCopy(a.get(), copy.out()), S_OK);
    EXPECT_EQ(obj.refs, 3u);
  }
  EXPECT_EQ(obj.refs, 1u);
}

TEST(SafeArray, VariantElementsAreCopies) {
  safearray_holder a(SafeArrayCreateVector(VT_VARIANT, 0, 1));
  variant_holder in, out;
  V_VT(&in) = VT_BSTR;
  // release() empties the temporary holder before it dies, so the string now belongs to the
  // VARIANT and is freed when that is cleared.
  V_BSTR(&in) = bstr_holder("deep").release();
  LONG zero = 0;
  // Unlike BSTR and interface elements, a VARIANT element is passed by address.
  ASSERT_EQ(SafeArrayPutElement(a.get(), &zero, &in), S_OK);
  ASSERT_EQ(SafeArrayGetElement(a.get(), &zero, &out), S_OK);
  ASSERT_EQ(V_VT(&out), VT_BSTR);
  EXPECT_NE(V_BSTR(&out), V_BSTR(&in));
  EXPECT_EQ(narrow(V_BSTR(&out), SysStringLen(V_BSTR(&out))), "deep");
}

TEST(SafeArray, CopyIsDeepAndKeepsBounds) {
  SAFEARRAYBOUND bounds[2] = {{2, 5}, {2, 7}};
  safearray_holder a(SafeArrayCreate(VT_BSTR, 2, bounds));
  // The ranges are 5..6 and 7..8, so this is the last cell, at offset (6 - 5) + (8 - 7) * 2 = 3.
  // That is the slot compared through pvData below.
  LONG index[2] = {6, 8};
  bstr_holder text("corner");
  ASSERT_EQ(SafeArrayPutElement(a.get(), index, text.get()), S_OK);
  safearray_holder copy;
  ASSERT_EQ(SafeArrayCopy(a.get(), copy.out()), S_OK);
  EXPECT_EQ(copy.get()->rgsabound[0].lLbound, 7);
  EXPECT_EQ(copy.get()->rgsabound[1].lLbound, 5);
  bstr_holder got;
  ASSERT_EQ(SafeArrayGetElement(copy.get(), index, got.out()), S_OK);
  EXPECT_EQ(got.text(), "corner");
  EXPECT_NE(static_cast<BSTR *>(copy.get()->pvData)[3], static_cast<BSTR *>(a.get()->pvData)[3]);

  // A non-null start value shows that copying a null array succeeds by writing null, not by
  // leaving the output alone.
  SAFEARRAY *none = reinterpret_cast<SAFEARRAY *>(1);
  EXPECT_EQ(SafeArrayCopy(nullptr, &none), S_OK);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(SafeArrayCopy(a.get(), nullptr), E_INVALIDARG);
}

// Only the element counts must agree. Three elements from 0 copy into three elements from 10,
// position by position, and the target keeps its own lower bound.
TEST(SafeArray, CopyDataNeedsTheSameShape) {
  SAFEARRAYBOUND b3 = {3, 0}, b3_other_lbound = {3, 10}, b4 = {4, 0};
  safearray_holder src(SafeArrayCreate(VT_I4, 1, &b3));
  safearray_holder same(SafeArrayCreate(VT_I4, 1, &b3_other_lbound));
  safearray_holder longer(SafeArrayCreate(VT_I4, 1, &b4));
  static_cast<LONG *>(src.get()->pvData)[2] = 99;
  ASSERT_EQ(SafeArrayCopyData(src.get(), same.get()), S_OK);
  EXPECT_EQ(static_cast<LONG *>(same.get()->pvData)[2], 99);
  // A larger target is refused too; the call does not fill just its first three elements.
  EXPECT_EQ(SafeArrayCopyData(src.get(), longer.get()), E_INVALIDARG);
  EXPECT_EQ(SafeArrayCopyData(src.get(), nullptr), E_INVALIDARG);
}

// Only the last dimension can be resized. It varies slowest in memory, so the elements that remain
// keep their offsets.
TEST(SafeArray, RedimChangesTheLastDimension) {
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  safearray_holder a(SafeArrayCreate(VT_BSTR, 2, bounds));
  // Offset 1 + 1 * 2 = 3. Shrinking to one column leaves offsets 0 and 1, so this string falls
  // outside.
  LONG last[2] = {1, 1};
  bstr_holder text("dropped");
  ASSERT_EQ(SafeArrayPutElement(a.get(), last, text.get()), S_OK);
  // The new bound replaces the lower bound as well, moving the remaining column from index 0 to 3.
  SAFEARRAYBOUND shorter = {1, 3};
  ASSERT_EQ(SafeArrayRedim(a.get(), &shorter), S_OK);
  EXPECT_EQ(a.get()->rgsabound[0].cElements, 1u);
  LONG lb = 0;
  ASSERT_EQ(SafeArrayGetLBound(a.get(), 2, &lb), S_OK);
  EXPECT_EQ(lb, 3);
  // Growing to three columns gives six elements. Offset 3 exists again but starts out zeroed, so
  // reading it yields a null BSTR.
  SAFEARRAYBOUND longer = {3, 0};
  ASSERT_EQ(SafeArrayRedim(a.get(), &longer), S_OK);
  bstr_holder got;
  ASSERT_EQ(SafeArrayGetElement(a.get(), last, got.out()), S_OK);
  EXPECT_EQ(got.get(), nullptr);  // the element was freed by the shrink
  EXPECT_EQ(SafeArrayRedim(a.get(), nullptr), E_INVALIDARG);
}

TEST(SafeArray, VectorGrowsByRedim) {
  safearray_holder v(SafeArrayCreateVector(VT_I4, 0, 2));
  static_cast<LONG *>(v.get()->pvData)[1] = 5;
  SAFEARRAYBOUND longer = {10, 0};
  // Redim receives the descriptor pointer by value, so the descriptor keeps its address and the
  // holder stays valid even if the elements move. The existing 5 must survive.
  ASSERT_EQ(SafeArrayRedim(v.get(), &longer), S_OK);
  LONG index = 1, got = 0;
  ASSERT_EQ(SafeArrayGetElement(v.get(), &index, &got), S_OK);
  EXPECT_EQ(got, 5);
  index = 9;
  EXPECT_EQ(SafeArrayPutElement(v.get(), &index, &got), S_OK);
}

TEST(SafeArray, VectorExTakesTheInterfaceId) {
  // For an interface type the extra argument is the interface ID. The parameter is not const,
  // hence the cast.
  safearray_holder v(SafeArrayCreateVectorEx(VT_UNKNOWN, 0, 1, const_cast<IID *>(&IID_IDispatch)));
  ASSERT_NE(v.get(), nullptr);
  GUID iid;
  ASSERT_EQ(SafeArrayGetIID(v.get(), &iid), S_OK);
  EXPECT_TRUE(IsEqualGUID(iid, IID_IDispatch));
  VARTYPE vt;
  ASSERT_EQ(SafeArrayGetVartype(v.get(), &vt), S_OK);
  // The ID does not change the element type: the array is still VT_UNKNOWN although it names
  // IDispatch.
  EXPECT_EQ(vt, VT_UNKNOWN);
  EXPECT_EQ(SafeArrayCreateVectorEx(VT_RECORD, 0, 1, nullptr), nullptr);
  safearray_holder bytes(SafeArrayCreateVectorEx(VT_UI1, 0, 0, nullptr));
  ASSERT_NE(bytes.get(), nullptr);
  LONG ub = 0;
  ASSERT_EQ(SafeArrayGetUBound(bytes.get(), 1, &ub), S_OK);
  // With no elements the upper bound is one below the lower bound: 0 + 0 - 1 = -1, so a loop from
  // lower to upper runs zero times.
  EXPECT_EQ(ub, -1);
}

TEST(SafeArray, EmptyArrayHasData) {
  SAFEARRAYBOUND none = {0, 0};
  safearray_holder a(SafeArrayCreate(VT_I4, 1, &none));
  ASSERT_NE(a.get(), nullptr);
  // An empty array still gets a data pointer, unlike a bare descriptor, so null pvData means
  // unallocated data and not zero elements.
  EXPECT_NE(a.get()->pvData, nullptr);
  LONG index = 0, value = 0;
  EXPECT_EQ(SafeArrayGetElement(a.get(), &index, &value), DISP_E_BADINDEX);
}

TEST(SafeArray, DestroyOfNullIsFine) {
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
  EXPECT_EQ(SafeArrayDestroyDescriptor(nullptr), S_OK);
  // Null is accepted for the whole array and for the descriptor, but not when only the data is to
  // be destroyed.
  EXPECT_EQ(SafeArrayDestroyData(nullptr), E_INVALIDARG);
  VARTYPE vt;
  EXPECT_EQ(SafeArrayGetVartype(nullptr, &vt), E_INVALIDARG);
}

}  // namespace
