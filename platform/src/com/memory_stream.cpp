/*
 * Implements IStream over a shared byte vector guarded by a mutex. Each stream keeps its own
 * position, while clones share the bytes and the mutex, so what one writes the others can read.
 * Marshalling tokens noted on a stream are handed to release_marshalled_once when its last
 * reference goes. note_marshal_token recognises these streams by a private IID, and
 * CreateStreamOnHGlobal is the exported way to make an empty one.
 */
#include "com/memory_stream.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "com/marshal_table.h"

namespace qm::com {

namespace {

// Not a real interface: a query that succeeds for it tells note_marshal_token that the cast to
// memory_stream is valid.
constexpr IID IID_qm_memory_stream = {0x2b8d6f10, 0x4c7e, 0x4a93, {0xb1, 0x05, 0x6e, 0x2f, 0x9a, 0x41, 0xd3, 0x7c}};

// The bytes, shared by a stream and its clones.
struct buffer {
  // Guards bytes, and also the position_ of the streams that share this buffer.
  std::mutex mu;
  std::vector<BYTE> bytes;
};

class memory_stream final : public IStream, public IAgileObject {
 public:
  explicit memory_stream(std::shared_ptr<buffer> data, ULONGLONG position = 0)
      : data_(std::move(data)), position_(position) {}
  memory_stream(const memory_stream &) = delete;
  memory_stream &operator=(const memory_stream &) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStream) || IsEqualIID(riid, IID_ISequentialStream) ||
        IsEqualIID(riid, IID_qm_memory_stream)) {
      *ppv = static_cast<IStream *>(this);
    } else if (IsEqualIID(riid, __uuidof(IAgileObject))) {
      *ppv = static_cast<IAgileObject *>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Read(void *pv, ULONG cb, ULONG *pcbRead) override {
    if (!pv) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(data_->mu);
    const ULONGLONG size = data_->bytes.size();
    // At or past the end nothing is copied and the call still succeeds, so the end shows as a
    // short count: 10 bytes with position 8 and cb 5 give n = 2. The first test also keeps size -
    // position_ from wrapping below zero.
    const ULONG n = position_ >= size ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(cb, size - position_));
    if (n) std::memcpy(pv, data_->bytes.data() + position_, n);
    position_ += n;
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void *pv, ULONG cb, ULONG *pcbWritten) override {
    if (!pv) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(data_->mu);
    const ULONGLONG end = position_ + cb;
    // With 4 bytes stored, position 6 and cb 3, end is 9, and resize zero-fills the gap at 4 and 5
    // before the copy. If it fails, neither the bytes nor the position have changed.
    if (end > data_->bytes.size()) {
      try {
        data_->bytes.resize(end);
      } catch (...) {
        return STG_E_MEDIUMFULL;
      }
    }
    if (cb) std::memcpy(data_->bytes.data() + position_, pv, cb);
    position_ = end;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER *plibNewPosition) override {
    std::lock_guard<std::mutex> lock(data_->mu);
    LONGLONG base;
    switch (dwOrigin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(data_->bytes.size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    const LONGLONG target = base + dlibMove.QuadPart;
    // A target before the start leaves the position as it was. One past the end is accepted, and a
    // later Write fills the gap.
    if (target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<ULONGLONG>(target);
    if (plibNewPosition) plibNewPosition->QuadPart = position_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override {
    std::lock_guard<std::mutex> lock(data_->mu);
    try {
      data_->bytes.resize(libNewSize.QuadPart);
    } catch (...) {
      return STG_E_MEDIUMFULL;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream *pstm, ULARGE_INTEGER cb, ULARGE_INTEGER *pcbRead,
                                   ULARGE_INTEGER *pcbWritten) override {
    if (!pstm) return STG_E_INVALIDPOINTER;
    std::vector<BYTE> chunk;
    {
      // The lock covers the copy into chunk and no more. Write on pstm runs after it is dropped,
      // because pstm may be this stream or a clone, whose Write takes the same non-recursive
      // mutex.
      std::lock_guard<std::mutex> lock(data_->mu);
      const ULONGLONG size = data_->bytes.size();
      const ULONGLONG n = position_ >= size ? 0 : std::min<ULONGLONG>(cb.QuadPart, size - position_);
      chunk.assign(data_->bytes.begin() + static_cast<std::ptrdiff_t>(position_),
                   data_->bytes.begin() + static_cast<std::ptrdiff_t>(position_ + n));
      position_ += n;
    }
    ULONG written = 0;
    const HRESULT hr = chunk.empty() ? S_OK : pstm->Write(chunk.data(), static_cast<ULONG>(chunk.size()), &written);
    if (pcbRead) pcbRead->QuadPart = chunk.size();
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG *pstatstg, DWORD) override {
    if (!pstatstg) return STG_E_INVALIDPOINTER;
    // Zeroing leaves pwcsName null, so the caller has no name to free whatever flag it passed.
    std::memset(pstatstg, 0, sizeof(*pstatstg));
    pstatstg->type = STGTY_STREAM;
    std::lock_guard<std::mutex> lock(data_->mu);
    pstatstg->cbSize.QuadPart = data_->bytes.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream **ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    ULONGLONG position;
    {
      // The position is read under the lock. The new stream shares data_ but starts with no
      // tokens, so those stay with the stream they were noted on.
      std::lock_guard<std::mutex> lock(data_->mu);
      position = position_;
    }
    *ppstm = new (std::nothrow) memory_stream(data_, position);
    return *ppstm ? S_OK : E_OUTOFMEMORY;
  }

  void note(std::uint64_t token) {
    std::lock_guard<std::mutex> lock(data_->mu);
    tokens_.push_back(token);
  }

 private:
  // Private, so the object dies through Release alone. Tokens whose data was already taken are
  // still listed here, and rely on the table finding nothing for them.
  ~memory_stream() {
    for (std::uint64_t token : tokens_) release_marshalled_once(token);
  }

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<buffer> data_;
  ULONGLONG position_;
  std::vector<std::uint64_t> tokens_;
};

}  // namespace

IStream *new_memory_stream() {
  auto data = std::make_shared<buffer>();
  return new (std::nothrow) memory_stream(std::move(data));
}

void note_marshal_token(IStream *stream, std::uint64_t token) {
  IStream *ours = nullptr;
  // A stream of another kind fails this query and the token is simply not noted. On success the
  // query added a reference, which is dropped once note returns.
  if (SUCCEEDED(stream->QueryInterface(IID_qm_memory_stream, reinterpret_cast<void **>(&ours))) && ours) {
    static_cast<memory_stream *>(ours)->note(token);
    ours->Release();
  }
}

}  // namespace qm::com

WINOLEAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM *ppstm) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    (void)fDeleteOnRelease;
    if (!ppstm) return E_INVALIDARG;
    *ppstm = nullptr;
    // Streams over a caller's global memory block are not provided: every
    // stream here owns its memory.
    if (hGlobal) return E_NOTIMPL;
    *ppstm = qm::com::new_memory_stream();
    return *ppstm ? S_OK : E_OUTOFMEMORY;
  });
}
