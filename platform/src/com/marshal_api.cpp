// CoMarshalInterface and friends: a marshalled interface is a record in a
// stream naming a token of the marshal table.
#include <windows.h>

#include <cstring>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "com/marshal_table.h"
#include "com/memory_stream.h"
#include "com/packet.h"
#include "com/thread_state.h"

namespace qm::com {

namespace {

constexpr std::uint64_t record_magic = 0x4645524a424f4d51ull;  // "QMOBJREF"

// Written to and read from the stream as raw bytes, so both sides depend on this exact layout. The
// packet itself stays in the marshal table; the stream carries only its token.
struct marshal_record {
  std::uint64_t magic;
  std::uint64_t token;
  IID iid;
  DWORD flags;
  DWORD reserved;
};
// 8 + 8 + 16 + 4 + 4 bytes, which leaves no padding. CoGetMarshalSizeMax reports the same size.
static_assert(sizeof(marshal_record) == 40);

// Moves the stream past the record. A short read or a wrong magic value means that the stream does
// not hold a record at this position.
HRESULT read_record(IStream *stream, marshal_record *record) {
  ULONG read = 0;
  const HRESULT hr = stream->Read(record, sizeof(*record), &read);
  if (FAILED(hr)) return hr;
  if (read != sizeof(*record) || record->magic != record_magic) return RPC_E_INVALID_OBJREF;
  return S_OK;
}

}  // namespace

}  // namespace qm::com

using namespace qm::com;

WINOLEAPI CoMarshalInterface(LPSTREAM pStm, REFIID riid, LPUNKNOWN pUnk, DWORD dwDestContext, LPVOID pvDestContext,
                             DWORD mshlflags) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    (void)dwDestContext;
    (void)pvDestContext;
    if (!pStm || !pUnk) return E_INVALIDARG;
    apartment *current = current_apartment();
    if (!current) return CO_E_NOTINITIALIZED;
    IUnknown *packet = nullptr;
    HRESULT hr = pack_interface(pUnk, riid, current, &packet);
    if (FAILED(hr)) return hr;
    // The packet's reference passes to the table here, so from now on it is given up through the
    // token and not by a direct Release. The entry has to exist before the write, since the record
    // contains its token.
    marshal_record record{record_magic, add_marshalled(packet, mshlflags), riid, mshlflags, 0};
    ULONG written = 0;
    hr = pStm->Write(&record, sizeof(record), &written);
    // A stream may report success after taking only part of the bytes, and half a record could not
    // be read back.
    if (SUCCEEDED(hr) && written != sizeof(record)) hr = STG_E_MEDIUMFULL;
    if (FAILED(hr)) {
      release_marshalled(record.token);
      return hr;
    }
    note_marshal_token(pStm, record.token);
    return S_OK;
  });
}

WINOLEAPI CoUnmarshalInterface(LPSTREAM pStm, REFIID riid, LPVOID *ppv) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (!pStm) return E_INVALIDARG;
    // Checked before the stream is read, so a thread without an apartment neither moves the stream
    // nor uses up a record meant for one reading.
    apartment *current = current_apartment();
    if (!current) return CO_E_NOTINITIALIZED;
    marshal_record record;
    HRESULT hr = read_record(pStm, &record);
    if (FAILED(hr)) return hr;
    // A record marshalled for one use leaves the table here, even if unpacking fails afterwards. A
    // second attempt with it gives CO_E_OBJNOTCONNECTED.
    IUnknown *packet = take_marshalled(record.token);
    if (!packet) return CO_E_OBJNOTCONNECTED;
    // IID_NULL asks for the interface that was named when marshalling.
    const IID &wanted = IsEqualIID(riid, IID_NULL) ? record.iid : riid;
    hr = unpack_interface(packet, wanted, current, ppv);
    packet->Release();
    return hr;
  });
}

WINOLEAPI CoReleaseMarshalData(LPSTREAM pStm) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    if (!pStm) return E_INVALIDARG;
    marshal_record record;
    const HRESULT hr = read_record(pStm, &record);
    if (FAILED(hr)) return hr;
    // Drops table-marshalled entries as well as those for one use. A token that is already gone
    // still counts as success.
    release_marshalled(record.token);
    return S_OK;
  });
}

WINOLEAPI CoGetMarshalSizeMax(ULONG *pulSize, REFIID riid, LPUNKNOWN pUnk, DWORD dwDestContext, LPVOID pvDestContext,
                              DWORD mshlflags) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    (void)riid;
    (void)dwDestContext;
    (void)pvDestContext;
    (void)mshlflags;
    if (!pulSize) return E_INVALIDARG;
    *pulSize = 0;
    if (!pUnk) return E_INVALIDARG;
    *pulSize = sizeof(marshal_record);
    return S_OK;
  });
}

WINOLEAPI CoMarshalInterThreadInterfaceInStream(REFIID riid, LPUNKNOWN pUnk, LPSTREAM *ppStm) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    if (!ppStm) return E_INVALIDARG;
    *ppStm = nullptr;
    if (!pUnk) return E_INVALIDARG;
    IStream *stream = new_memory_stream();
    if (!stream) return E_OUTOFMEMORY;
    // MSHLFLAGS_NORMAL makes the stream good for one unmarshalling.
    HRESULT hr = CoMarshalInterface(stream, riid, pUnk, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL);
    if (FAILED(hr)) {
      stream->Release();
      return hr;
    }
    LARGE_INTEGER start{};
    // Writing left the position at the end of the record; the receiver reads from the current
    // position, so it is put back to the start.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    *ppStm = stream;
    return S_OK;
  });
}

WINOLEAPI CoGetInterfaceAndReleaseStream(LPSTREAM pStm, REFIID iid, LPVOID *ppv) {
  qm::api_entry();
  return qm::hresult_guard([&]() -> HRESULT {
    if (!pStm) {
      if (ppv) *ppv = nullptr;
      return E_INVALIDARG;
    }
    const HRESULT hr = CoUnmarshalInterface(pStm, iid, ppv);
    // The stream is released whether or not unmarshalling worked, so the caller must not use its
    // reference again after a failure.
    pStm->Release();
    return hr;
  });
}
