// SAFEARRAY. Sixteen hidden bytes precede every descriptor: the IID of an
// interface array, or the VARTYPE (a DWORD just before the descriptor), or
// the IRecordInfo of a record array (the pointer just before it). The
// bounds are stored last dimension first; index lists name the first
// dimension first, and the first index varies fastest in memory.
#include <cstdlib>
#include <cstring>

#include "base/api_entry.h"
#include "oleaut/array_memory.h"
#include "oleaut/vartype.h"

namespace {

// Creates, locks, indexes, copies, resizes and destroys OLE Automation arrays, steered by the
// fFeatures bits and the hidden prefix. Creation settles type flags, bounds and element size
// first, then allocates the data, separately or, for vectors, inside the descriptor's block. The
// flags later tell the copy and release helpers whether a cell holds a variant, string, interface,
// record or plain bytes. cLocks is the shared guard: element access raises it while copying, and
// resizing and destruction refuse while it is nonzero. SafeArrayDestroy releases the cells before
// the descriptor, because clearing record cells needs the record info kept in the prefix.
constexpr size_t hidden_bytes = 16;
// A vector's data lives in the descriptor's own allocation.
constexpr USHORT fadf_createvector = 0x2000;
// A vector whose data was destroyed (the memory stays with the descriptor).
constexpr USHORT fadf_datadeleted = 0x1000;
// Bits that tell where an array's memory lives or that its size is fixed. A copy gets separately
// allocated data, so inheriting them would make destruction skip freeing that data or treat it as
// part of the descriptor's block.
constexpr USHORT features_not_copied = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED | FADF_FIXEDSIZE | fadf_createvector |
                                       fadf_datadeleted;

unsigned char *block_of(SAFEARRAY *psa) { return reinterpret_cast<unsigned char *>(psa) - hidden_bytes; }
// Meaningful only with FADF_HAVEVARTYPE set: the same four bytes are otherwise the tail of an IID
// or part of a record pointer.
DWORD hidden_vartype(SAFEARRAY *psa) {
  DWORD vt;
  std::memcpy(&vt, reinterpret_cast<unsigned char *>(psa) - sizeof(DWORD), sizeof vt);
  return vt;
}
void set_hidden_vartype(SAFEARRAY *psa, DWORD vt) {
  std::memcpy(reinterpret_cast<unsigned char *>(psa) - sizeof(DWORD), &vt, sizeof vt);
}
IRecordInfo *hidden_record_info(SAFEARRAY *psa) {
  IRecordInfo *p;
  std::memcpy(&p, reinterpret_cast<unsigned char *>(psa) - sizeof(void *), sizeof p);
  return p;
}
void set_hidden_record_info(SAFEARRAY *psa, IRecordInfo *p) {
  std::memcpy(reinterpret_cast<unsigned char *>(psa) - sizeof(void *), &p, sizeof p);
}
void set_hidden_iid(SAFEARRAY *psa, const GUID &iid) { std::memcpy(block_of(psa), &iid, sizeof(GUID)); }

// Number of elements; 0 when any dimension is empty.
ULONG64 cell_count(const SAFEARRAY *psa) {
  // The product is 64-bit, so bounds of 100000 by 100000 give 10000000000 instead of a wrapped
  // 32-bit value, and the size check in SafeArrayAllocData can refuse them.
  ULONG64 n = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) n *= psa->rgsabound[i].cElements;
  return n;
}

// Chooses how the prefix identifies the type. Records get only their flag here; the IRecordInfo
// itself arrives later through apply_extra, and until then the zeroed prefix reads as a null
// pointer.
void set_features(VARTYPE vt, SAFEARRAY *psa) {
  switch (vt) {
    case VT_DISPATCH:
      psa->fFeatures |= FADF_HAVEIID;
      set_hidden_iid(psa, IID_IDispatch);
      break;
    case VT_UNKNOWN:
      psa->fFeatures |= FADF_HAVEIID;
      set_hidden_iid(psa, IID_IUnknown);
      break;
    case VT_RECORD: psa->fFeatures |= FADF_RECORD; break;
    default:
      psa->fFeatures |= FADF_HAVEVARTYPE;
      set_hidden_vartype(psa, vt);
      break;
  }
}

// Marks what a cell owns, separately from the type in the prefix. A type without a case, such as
// VT_I4, gets no bit and is copied as bytes. Records already have their bit from set_features.
void set_element_features(VARTYPE vt, SAFEARRAY *psa) {
  switch (vt) {
    case VT_BSTR: psa->fFeatures |= FADF_BSTR; break;
    case VT_UNKNOWN: psa->fFeatures |= FADF_UNKNOWN; break;
    case VT_DISPATCH: psa->fFeatures |= FADF_DISPATCH; break;
    case VT_VARIANT: psa->fFeatures |= FADF_VARIANT; break;
    default: break;
  }
}

void *element_at(SAFEARRAY *psa, ULONG64 cell) { return static_cast<unsigned char *>(psa->pvData) + cell * psa->cbElements; }

constexpr USHORT owning_features = FADF_UNKNOWN | FADF_DISPATCH | FADF_RECORD | FADF_BSTR | FADF_VARIANT;

// Frees what the elements from `first` on own and, when the memory stays
// with its owner, leaves them zeroed. Plain data owns nothing: no walk.
void release_elements(SAFEARRAY *psa, ULONG64 first, bool zero = true) {
  // A vector keeps a non-null pvData after its data is destroyed, so the flag is needed beside the
  // null test to keep its elements from being released twice.
  if (!psa->pvData || (psa->fFeatures & fadf_datadeleted)) return;
  ULONG64 count = cell_count(psa);
  if (psa->fFeatures & owning_features) {
    for (ULONG64 i = first; i < count; ++i) {
      void *e = element_at(psa, i);
      if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto *unk = *static_cast<IUnknown **>(e);
        if (unk) unk->Release();
      } else if (psa->fFeatures & FADF_RECORD) {
        if (IRecordInfo *info = hidden_record_info(psa)) qm::oleaut::as_record_info(info)->RecordClear(e);
      } else if (psa->fFeatures & FADF_BSTR) {
        SysFreeString(*static_cast<BSTR *>(e));
      } else if (psa->fFeatures & FADF_VARIANT) {
        VariantClear(static_cast<VARIANT *>(e));
      }
    }
  }
  // The comparison stops the unsigned subtraction from wrapping if first lies past the end. Zeroed
  // cells read as null pointers, null strings or VT_EMPTY variants, so a later release or store
  // finds nothing to free.
  if (zero && count > first) std::memset(element_at(psa, first), 0, (count - first) * psa->cbElements);
}

// Copies every element of src into dest (same shape), which owns nothing yet.
HRESULT copy_elements(SAFEARRAY *src, SAFEARRAY *dest) {
  // Stops at the first failure and leaves the finished cells in place. SafeArrayCopy can then
  // destroy the half-filled copy, because its data started zeroed and the untouched cells own
  // nothing.
  ULONG64 count = cell_count(src);
  for (ULONG64 i = 0; i < count; ++i) {
    void *from = element_at(src, i);
    void *to = element_at(dest, i);
    if (src->fFeatures & FADF_VARIANT) {
      static_cast<VARIANT *>(to)->vt = VT_EMPTY;
      HRESULT hr = VariantCopy(static_cast<VARIANT *>(to), static_cast<VARIANT *>(from));
      if (FAILED(hr)) return hr;
    } else if (src->fFeatures & FADF_BSTR) {
      BSTR b = *static_cast<BSTR *>(from);
      // Copying by byte length keeps embedded nulls and odd byte counts, and a null string stays
      // null instead of becoming an empty one.
      BSTR copy = b ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(b), SysStringByteLen(b)) : nullptr;
      if (b && !copy) return E_OUTOFMEMORY;
      *static_cast<BSTR *>(to) = copy;
    } else if (src->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
      auto *unk = *static_cast<IUnknown **>(from);
      if (unk) unk->AddRef();
      *static_cast<IUnknown **>(to) = unk;
    } else if (src->fFeatures & FADF_RECORD) {
      IRecordInfo *info = hidden_record_info(src);
      if (info) {
        HRESULT hr = qm::oleaut::as_record_info(info)->RecordCopy(from, to);
        if (FAILED(hr)) return hr;
      }
    } else {
      std::memcpy(to, from, src->cbElements);
    }
  }
  return S_OK;
}

// Carries the element type (IID, VARTYPE or record type) over to a copy.
void copy_type(SAFEARRAY *src, SAFEARRAY *dest) {
  if (src->fFeatures & FADF_HAVEIID) {
    std::memcpy(block_of(dest), block_of(src), sizeof(GUID));
  } else if (src->fFeatures & FADF_HAVEVARTYPE) {
    set_hidden_vartype(dest, hidden_vartype(src));
  } else if (src->fFeatures & FADF_RECORD) {
    IRecordInfo *info = hidden_record_info(src);
    // The copy's descriptor will release its record info when it is destroyed, so it needs a
    // reference of its own.
    if (info) qm::oleaut::as_unknown(info)->AddRef();
    set_hidden_record_info(dest, info);
  }
}

SAFEARRAY *create(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND *rgsabound, ULONG size) {
  if (!rgsabound) return nullptr;
  SAFEARRAY *psa = nullptr;
  if (FAILED(SafeArrayAllocDescriptorEx(vt, cDims, &psa))) return nullptr;
  set_element_features(vt, psa);
  // Callers list the first dimension first and the descriptor stores it last: with three
  // dimensions, rgsabound[0] receives the caller's entry 2.
  for (UINT i = 0; i < cDims; ++i) psa->rgsabound[i] = rgsabound[cDims - 1 - i];
  if (size) psa->cbElements = size;
  // SafeArrayAllocData computes the byte count from the bounds and cbElements, so both must be in
  // place by now. A zero element size is refused.
  if (!psa->cbElements || FAILED(SafeArrayAllocData(psa))) {
    SafeArrayDestroyDescriptor(psa);
    return nullptr;
  }
  return psa;
}

// Builds prefix, descriptor with its single bound, and cells as one zeroed block. With 8-byte
// pointers, ten 8-byte elements take 16 + 32 + 80 = 128 bytes. Null is returned on failure.
SAFEARRAY *create_vector(VARTYPE vt, LONG lLbound, ULONG cElements, ULONG size) {
  if (!size) return nullptr;
  ULONG64 data = ULONG64(size) * cElements;
  if (data > 0x7FFFFFFFull) return nullptr;
  auto *block = static_cast<unsigned char *>(qm::oleaut::zeroed_array_memory(hidden_bytes + sizeof(SAFEARRAY) + data));
  if (!block) return nullptr;
  auto *psa = reinterpret_cast<SAFEARRAY *>(block + hidden_bytes);
  psa->cDims = 1;
  // Assigned before the two feature helpers run, since they add their bits with OR and a later
  // assignment would wipe them.
  psa->fFeatures = fadf_createvector;
  psa->cbElements = size;
  psa->pvData = psa + 1;
  psa->rgsabound[0].cElements = cElements;
  psa->rgsabound[0].lLbound = lLbound;
  set_features(vt, psa);
  set_element_features(vt, psa);
  return psa;
}

// Runs after creation because both setters check flags that creation sets; a null psa from a
// failed creation passes through. For interface arrays the given IID replaces the IID_IUnknown or
// IID_IDispatch default.
void apply_extra(SAFEARRAY *psa, VARTYPE vt, PVOID pvExtra) {
  if (!psa || !pvExtra) return;
  if (vt == VT_RECORD) SafeArraySetRecordInfo(psa, static_cast<IRecordInfo *>(pvExtra));
  else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) SafeArraySetIID(psa, *static_cast<const GUID *>(pvExtra));
}

ULONG record_size(PVOID pvExtra) {
  ULONG size = 0;
  if (pvExtra) qm::oleaut::as_record_info(static_cast<IRecordInfo *>(pvExtra))->GetSize(&size);
  return size;
}

}  // namespace

QM_API HRESULT WINAPI SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY **ppsaOut) {
  qm::api_entry();
  if (!ppsaOut) return E_POINTER;
  // The count is stored in a USHORT, so 65536 or more would be truncated, and zero would make
  // cDims - 1 wrap in the size below.
  if (!cDims || cDims >= 0x10000) return E_INVALIDARG;
  size_t size = hidden_bytes + sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
  auto *block = static_cast<unsigned char *>(std::calloc(1, size));
  if (!block) return E_OUTOFMEMORY;
  *ppsaOut = reinterpret_cast<SAFEARRAY *>(block + hidden_bytes);
  (*ppsaOut)->cDims = USHORT(cDims);
  return S_OK;
}

// Adds the prefix and element size but not the bits of set_element_features. A VT_DISPATCH
// descriptor made by this call alone therefore reads back as VT_UNKNOWN from SafeArrayGetVartype.
QM_API HRESULT WINAPI SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY **ppsaOut) {
  qm::api_entry();
  HRESULT hr = SafeArrayAllocDescriptor(cDims, ppsaOut);
  if (SUCCEEDED(hr)) {
    set_features(vt, *ppsaOut);
    (*ppsaOut)->cbElements = qm::oleaut::element_size(vt);
  }
  return hr;
}

QM_API HRESULT WINAPI SafeArrayAllocData(SAFEARRAY *psa) {
  qm::api_entry();
  if (!psa) return E_INVALIDARG;
  ULONG64 bytes = cell_count(psa) * psa->cbElements;
  if (bytes > 0x7FFFFFFFull) return E_OUTOFMEMORY;
  // An empty array still asks for one byte, so a successful call leaves pvData non-null and the
  // array counts as having data.
  psa->pvData = qm::oleaut::zeroed_array_memory(bytes ? bytes : 1);
  return psa->pvData ? S_OK : E_OUTOFMEMORY;
}

QM_API SAFEARRAY *WINAPI SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND *rgsabound) {
  qm::api_entry();
  if (vt == VT_RECORD) return nullptr;
  return create(vt, cDims, rgsabound, 0);
}

QM_API SAFEARRAY *WINAPI SafeArrayCreateEx(VARTYPE vt, UINT cDims, SAFEARRAYBOUND *rgsabound, PVOID pvExtra) {
  qm::api_entry();
  ULONG size = 0;
  if (vt == VT_RECORD) {
    if (!pvExtra) return nullptr;
    size = record_size(pvExtra);
  }
  SAFEARRAY *psa = create(vt, cDims, rgsabound, size);
  apply_extra(psa, vt, pvExtra);
  return psa;
}

QM_API SAFEARRAY *WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  qm::api_entry();
  if (vt == VT_RECORD) return nullptr;
  return create_vector(vt, lLbound, cElements, qm::oleaut::element_size(vt));
}

QM_API SAFEARRAY *WINAPI SafeArrayCreateVectorEx(VARTYPE vt, LONG lLbound, ULONG cElements, PVOID pvExtra) {
  qm::api_entry();
  ULONG size;
  if (vt == VT_RECORD) {
    if (!pvExtra) return nullptr;
    size = record_size(pvExtra);
  } else {
    size = qm::oleaut::element_size(vt);
  }
  SAFEARRAY *psa = create_vector(vt, lLbound, cElements, size);
  apply_extra(psa, vt, pvExtra);
  return psa;
}

namespace {

// The data's part of destroying an array. Memory that is freed, here or
// with the descriptor right after, need not be zeroed first.
HRESULT destroy_data(SAFEARRAY *psa, bool descriptor_goes_too) {
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  // Static, automatic and embedded data is not freed here, and a vector's data goes only with its
  // descriptor. Where the memory outlives this call, its cells must be zeroed so that they hold no
  // dangling pointers.
  const bool memory_stays = (psa->fFeatures & (FADF_STATIC | FADF_AUTO | FADF_EMBEDDED)) != 0 ||
                            ((psa->fFeatures & fadf_createvector) && !descriptor_goes_too);
  release_elements(psa, 0, memory_stays);
  if (!psa->pvData) return S_OK;
  if (psa->fFeatures & FADF_STATIC) return S_OK;  // the caller's memory, now zeroed
  if (psa->fFeatures & fadf_createvector) {
    // pvData stays set, so this flag is what tells release_elements and SafeArrayDestroyDescriptor
    // that the cells are already gone.
    psa->fFeatures |= fadf_datadeleted;
  } else if (!(psa->fFeatures & (FADF_AUTO | FADF_EMBEDDED))) {
    qm::oleaut::release_array_memory(psa->pvData, cell_count(psa) * psa->cbElements);
    psa->pvData = nullptr;
  }
  return S_OK;
}

}  // namespace

QM_API HRESULT WINAPI SafeArrayDestroyData(SAFEARRAY *psa) {
  qm::api_entry();
  if (!psa) return E_INVALIDARG;
  return destroy_data(psa, false);
}

QM_API HRESULT WINAPI SafeArrayDestroyDescriptor(SAFEARRAY *psa) {
  qm::api_entry();
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  if (psa->fFeatures & FADF_RECORD) {
    if (IRecordInfo *info = hidden_record_info(psa)) qm::oleaut::as_unknown(info)->Release();
  }
  // Freeing a vector's block takes its cells with it, so what they own must go first. After
  // SafeArrayDestroy the flag is set and this step is skipped.
  if ((psa->fFeatures & fadf_createvector) && !(psa->fFeatures & fadf_datadeleted)) release_elements(psa, 0);
  // A vector's block holds its data too.
  const size_t data = (psa->fFeatures & fadf_createvector) ? cell_count(psa) * psa->cbElements : 0;
  qm::oleaut::release_array_memory(block_of(psa), hidden_bytes + sizeof(SAFEARRAY) + data);
  return S_OK;
}

QM_API HRESULT WINAPI SafeArrayDestroy(SAFEARRAY *psa) {
  qm::api_entry();
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  // The only failure destroy_data reports is a locked array, which was ruled out just above, so
  // its result is not needed. It must come before the descriptor, which gives up the record info.
  destroy_data(psa, true);
  SafeArrayDestroyDescriptor(psa);
  return S_OK;
}

QM_API HRESULT WINAPI SafeArrayLock(SAFEARRAY *psa) {
  qm::api_entry();
  if (!psa) return E_INVALIDARG;
  // Counts first and backs out on excess, so 65535 is the highest count that succeeds. Locks do
  // not exclude one another; they hold off resizing and destruction.
  ULONG locks = __atomic_add_fetch(&psa->cLocks, 1, __ATOMIC_ACQ_REL);
  if (locks > 0xFFFF) {
    __atomic_sub_fetch(&psa->cLocks, 1, __ATOMIC_ACQ_REL);
    return E_UNEXPECTED;
  }
  return S_OK;
}

QM_API HRESULT WINAPI SafeArrayUnlock(SAFEARRAY *psa) {
  qm::api_entry();
  if (!psa) return E_INVALIDARG;
  // A plain atomic decrement could take an unlocked array below zero. The exchange subtracts only
  // from the nonzero count just checked, and reloads expected when another thread got there first.
  ULONG expected = __atomic_load_n(&psa->cLocks, __ATOMIC_ACQUIRE);
  do {
    if (!expected) return E_UNEXPECTED;
  } while (!__atomic_compare_exchange_n(&psa->cLocks, &expected, expected - 1, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE));
  return S_OK;
}

QM_API HRESULT WINAPI SafeArrayAccessData(SAFEARRAY *psa, void **ppvData) {
  qm::api_entry();
  if (!psa || !ppvData) return E_INVALIDARG;
  // Success leaves a lock that the caller must give back through SafeArrayUnaccessData. An array
  // without data also succeeds, with a null pointer.
  HRESULT hr = SafeArrayLock(psa);
  *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
  return hr;
}

QM_API HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY *psa) {
  qm::api_entry();
  return SafeArrayUnlock(psa);
}

QM_API UINT WINAPI SafeArrayGetDim(SAFEARRAY *psa) {
  qm::api_entry();
  return psa ? psa->cDims : 0;
}

QM_API UINT WINAPI SafeArrayGetElemsize(SAFEARRAY *psa) {
  qm::api_entry();
  return psa ? psa->cbElements : 0;
}

QM_API HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY *psa, UINT nDim, LONG *plLbound) {
  qm::api_entry();
  if (!psa || !plLbound) return E_INVALIDARG;
  // Dimensions are numbered from 1 while the bounds are stored in reverse: with three dimensions,
  // nDim 1 reads rgsabound[2].
  if (!nDim || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

QM_API HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY *psa, UINT nDim, LONG *plUbound) {
  qm::api_entry();
  if (!psa || !plUbound) return E_INVALIDARG;
  if (!nDim || nDim > psa->cDims) return DISP_E_BADINDEX;
  // The upper bound is inclusive: lower bound 1 with 5 elements gives 5, and lower bound 0 with no
  // elements gives -1.
  const SAFEARRAYBOUND &b = psa->rgsabound[psa->cDims - nDim];
  *plUbound = LONG(int64_t(b.lLbound) + int64_t(b.cElements) - 1);
  return S_OK;
}

QM_API HRESULT WINAPI SafeArrayPtrOfIndex(SAFEARRAY *psa, LONG *rgIndices, void **ppvData) {
  qm::api_entry();
  if (!psa || !rgIndices || !ppvData) return E_INVALIDARG;
  ULONG64 cell = 0;
  ULONG64 stride = 1;
  // Walks the dimensions in index order, multiplying the stride by the size of each one passed.
  // With zero-based dimensions of 3 and 4, indices 2 and 1 give 2 x 1 + 1 x 3 = cell 5.
  for (USHORT d = 0; d < psa->cDims; ++d) {
    const SAFEARRAYBOUND &b = psa->rgsabound[psa->cDims - 1 - d];
    int64_t offset = int64_t(rgIndices[d]) - b.lLbound;
    if (offset < 0 || offset >= int64_t(b.cElements)) return DISP_E_BADINDEX;
    cell += ULONG64(offset) * stride;
    stride *= b.cElements;
  }
  *ppvData = element_at(psa, cell);
  return S_OK;
}

QM_API HRESULT WINAPI SafeArrayGetElement(SAFEARRAY *psa, LONG *rgIndices, void *pv) {
  qm::api_entry();
  if (!psa || !rgIndices || !pv) return E_INVALIDARG;
  // SafeArrayPtrOfIndex takes no lock itself, so this one keeps the cell's memory from being
  // resized or freed during the copy.
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  void *e = nullptr;
  hr = SafeArrayPtrOfIndex(psa, rgIndices, &e);
  if (SUCCEEDED(hr)) {
    if (psa->fFeatures & FADF_VARIANT) {
      static_cast<VARIANT *>(pv)->vt = VT_EMPTY;  // what pv held is not the array's to free
      hr = VariantCopy(static_cast<VARIANT *>(pv), static_cast<VARIANT *>(e));
    } else if (psa->fFeatures & FADF_BSTR) {
      BSTR b = *static_cast<BSTR *>(e);
      BSTR copy = b ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(b), SysStringByteLen(b)) : nullptr;
      if (b && !copy) hr = E_OUTOFMEMORY;
      *static_cast<BSTR *>(pv) = copy;
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
      auto *unk = *static_cast<IUnknown **>(e);
      if (unk) unk->AddRef();
      *static_cast<IUnknown **>(pv) = unk;
    } else if (psa->fFeatures & FADF_RECORD) {
      IRecordInfo *info = hidden_record_info(psa);
      // A missing record info is an error here, whereas copy_elements skips such cells.
      hr = info ? qm::oleaut::as_record_info(info)->RecordCopy(e, pv) : E_INVALIDARG;
    } else {
      std::memcpy(pv, e, psa->cbElements);
    }
  }
  SafeArrayUnlock(psa);
  return hr;
}

QM_API HRESULT WINAPI SafeArrayPutElement(SAFEARRAY *psa, LONG *rgIndices, void *pv) {
  qm::api_entry();
  if (!psa || !rgIndices) return E_INVALIDARG;
  // Only BSTR and interface elements may be given as null.
  if (!pv && !(psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH))) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  void *e = nullptr;
  hr = SafeArrayPtrOfIndex(psa, rgIndices, &e);
  if (SUCCEEDED(hr)) {
    if (psa->fFeatures & FADF_VARIANT) {
      hr = VariantCopy(static_cast<VARIANT *>(e), static_cast<VARIANT *>(pv));
    } else if (psa->fFeatures & FADF_BSTR) {
      // For strings pv is the BSTR itself, not its address. A null one has length zero and is
      // stored as an empty string.
      auto b = static_cast<BSTR>(pv);
      BSTR copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(b), SysStringByteLen(b));
      if (!copy) {
        hr = E_OUTOFMEMORY;
      } else {
        // The old string goes only once the copy exists, so running out of memory leaves the
        // element unchanged, and pv may even be the element's own string.
        SysFreeString(*static_cast<BSTR *>(e));
        *static_cast<BSTR *>(e) = copy;
      }
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
      auto *unk = static_cast<IUnknown *>(pv);
      // Taking the new reference before dropping the old one keeps the object alive when the same
      // pointer is stored again.
      if (unk) unk->AddRef();
      auto *old = *static_cast<IUnknown **>(e);
      *static_cast<IUnknown **>(e) = unk;
      // Released after the cell is updated, so code that runs inside Release does not find the old
      // pointer in the array.
      if (old) old->Release();
    } else if (psa->fFeatures & FADF_RECORD) {
      IRecordInfo *info = hidden_record_info(psa);
      hr = info ? qm::oleaut::as_record_info(info)->RecordCopy(pv, e) : E_INVALIDARG;
    } else {
      std::memcpy(e, pv, psa->cbElements);
    }
  }
  SafeArrayUnlock(psa);
  return hr;
}

QM_API HRESULT WINAPI SafeArrayCopyData(SAFEARRAY *psaSource, SAFEARRAY *psaTarget) {
  qm::api_entry();
  if (!psaSource || !psaTarget || psaSource->cDims != psaTarget->cDims ||
      psaSource->cbElements != psaTarget->cbElements)
    return E_INVALIDARG;
  // Only the element counts must agree; lower bounds may differ, and the target keeps its own.
  for (USHORT d = 0; d < psaSource->cDims; ++d)
    if (psaSource->rgsabound[d].cElements != psaTarget->rgsabound[d].cElements) return E_INVALIDARG;
  if (!psaSource->pvData) return S_OK;
  if (!psaTarget->pvData || (psaSource->fFeatures & fadf_datadeleted)) return E_INVALIDARG;
  // copy_elements overwrites cells without releasing them, so the target's old contents must be
  // freed here.
  release_elements(psaTarget, 0);
  return copy_elements(psaSource, psaTarget);
}

QM_API HRESULT WINAPI SafeArrayCopy(SAFEARRAY *psa, SAFEARRAY **ppsaOut) {
  qm::api_entry();
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  if (!psa->cbElements) return E_INVALIDARG;
  SAFEARRAY *copy = nullptr;
  HRESULT hr = SafeArrayAllocDescriptor(psa->cDims, &copy);
  if (FAILED(hr)) return hr;
  copy->fFeatures = psa->fFeatures & ~features_not_copied;
  copy->cbElements = psa->cbElements;
  copy_type(psa, copy);
  std::memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
  // A source whose data was not allocated or was destroyed yields a copy with type and bounds
  // only.
  if (psa->pvData && !(psa->fFeatures & fadf_datadeleted)) {
    hr = SafeArrayAllocData(copy);
    if (SUCCEEDED(hr)) hr = copy_elements(psa, copy);
  }
  if (FAILED(hr)) {
    // This also gives back the record info reference taken by copy_type and the cells copied
    // before the failure.
    SafeArrayDestroy(copy);
    return hr;
  }
  *ppsaOut = copy;
  return S_OK;
}

QM_API HRESULT WINAPI SafeArrayRedim(SAFEARRAY *psa, SAFEARRAYBOUND *psaboundNew) {
  qm::api_entry();
  if (!psa || !psaboundNew || (psa->fFeatures & FADF_FIXEDSIZE)) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  // Only the last dimension (stored first) changes.
  SAFEARRAYBOUND &last = psa->rgsabound[0];
  ULONG old_count = last.cElements;
  ULONG new_count = psaboundNew->cElements;
  if (new_count != old_count) {
    // Cells per index of the last dimension. That dimension varies slowest, so resizing only adds
    // or drops cells at the end. For 3 by 4 the slice is 3, and shrinking to 3 by 2 releases cells
    // 6 to 11.
    ULONG64 slice = 1;
    for (USHORT d = 1; d < psa->cDims; ++d) slice *= psa->rgsabound[d].cElements;
    if (new_count < old_count) {
      release_elements(psa, slice * new_count);
    } else {
      ULONG64 new_bytes = slice * new_count * psa->cbElements;
      if (new_bytes > 0x7FFFFFFFull) return E_OUTOFMEMORY;
      void *data = std::calloc(1, new_bytes ? new_bytes : 1);
      if (!data) return E_OUTOFMEMORY;
      // Elements move as raw bytes, so ownership passes to the new block without new references;
      // the added cells stay zeroed.
      if (psa->pvData) std::memcpy(data, psa->pvData, slice * old_count * psa->cbElements);
      if (psa->fFeatures & fadf_createvector) {
        psa->fFeatures &= USHORT(~(fadf_createvector | fadf_datadeleted));  // the data now has a block of its own
      } else if (!(psa->fFeatures & (FADF_STATIC | FADF_AUTO | FADF_EMBEDDED))) {
        std::free(psa->pvData);
      }
      psa->pvData = data;
    }
  }
  // Written last because release_elements counts cells from the old bound, and because a failed
  // allocation must leave the old shape. A change of lower bound alone comes straight here and
  // only renumbers the indices.
  last.cElements = new_count;
  last.lLbound = psaboundNew->lLbound;
  return S_OK;
}

QM_API HRESULT WINAPI SafeArraySetRecordInfo(SAFEARRAY *psa, IRecordInfo *prinfo) {
  qm::api_entry();
  if (!psa || !(psa->fFeatures & FADF_RECORD)) return E_INVALIDARG;
  // Added before the old info is released, in case both are the same object. A null prinfo simply
  // clears the slot.
  if (prinfo) qm::oleaut::as_unknown(prinfo)->AddRef();
  if (IRecordInfo *old = hidden_record_info(psa)) qm::oleaut::as_unknown(old)->Release();
  set_hidden_record_info(psa, prinfo);
  return S_OK;
}

QM_API HRESULT WINAPI SafeArrayGetRecordInfo(SAFEARRAY *psa, IRecordInfo **prinfo) {
  qm::api_entry();
  if (!psa || !prinfo || !(psa->fFeatures & FADF_RECORD)) return E_INVALIDARG;
  *prinfo = hidden_record_info(psa);
  if (*prinfo) qm::oleaut::as_unknown(*prinfo)->AddRef();
  return S_OK;
}

QM_API HRESULT WINAPI SafeArraySetIID(SAFEARRAY *psa, REFGUID guid) {
  qm::api_entry();
  // Without this flag the prefix holds a VARTYPE or a record pointer, which an IID would
  // overwrite.
  if (!psa || !(psa->fFeatures & FADF_HAVEIID)) return E_INVALIDARG;
  set_hidden_iid(psa, guid);
  return S_OK;
}

QM_API HRESULT WINAPI SafeArrayGetIID(SAFEARRAY *psa, GUID *pguid) {
  qm::api_entry();
  if (!psa || !pguid || !(psa->fFeatures & FADF_HAVEIID)) return E_INVALIDARG;
  std::memcpy(pguid, block_of(psa), sizeof(GUID));
  return S_OK;
}

QM_API HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY *psa, VARTYPE *pvt) {
  qm::api_entry();
  if (!psa || !pvt) return E_INVALIDARG;
  // The order matters: an IID together with FADF_DISPATCH means VT_DISPATCH, and an IID alone
  // falls to VT_UNKNOWN. A descriptor straight from SafeArrayAllocDescriptor has none of these
  // flags and gives E_INVALIDARG.
  if (psa->fFeatures & FADF_RECORD) *pvt = VT_RECORD;
  else if ((psa->fFeatures & (FADF_HAVEIID | FADF_DISPATCH)) == (FADF_HAVEIID | FADF_DISPATCH)) *pvt = VT_DISPATCH;
  else if (psa->fFeatures & FADF_HAVEIID) *pvt = VT_UNKNOWN;
  else if (psa->fFeatures & FADF_HAVEVARTYPE) *pvt = VARTYPE(hidden_vartype(psa));
  else return E_INVALIDARG;
  return S_OK;
}
