// Natives of com.quillmere.signature.WizCtl but its event pumping
// (vkj_process_events.cpp) and its named properties (vkj_properties.cpp):
// construction with the compatibility check and the sink hand-over, the
// closing rules, the pad's switches and sizes, objects and primitives, and
// the font. Every native but paint writes entry and exit trace records; the
// reads also their result.
#include "quillmere/jni/natives.h"
#include "quillmere/jni/local_ref.h"
#include "quillmere/jni/wizctl_events.h"

#include <ocidl.h>

using namespace quillmere::jni;
using namespace QmWizCOMLib;

namespace {

// Only VARIANT_TRUE itself is true.
jboolean java_boolean(VARIANT_BOOL flag) { return flag == VARIANT_TRUE ? JNI_TRUE : JNI_FALSE; }
// Only JNI_TRUE itself is true.
VARIANT_BOOL com_boolean(jboolean flag) { return flag == JNI_TRUE ? VARIANT_TRUE : VARIANT_FALSE; }
BOOL font_boolean(jboolean flag) { return flag == JNI_TRUE ? -1 : 0; }

// Reads one value of the control by `read`; `failure` after an error.
template <class R, class T>
R read_value(JNIEnv *env, jobject self, R failure, HRESULT (STDMETHODCALLTYPE IWizCtl::*read)(T *), R (*to_java)(T)) {
  return guarded(env, failure, [&] {
    auto control = get_peer<IWizCtl>(env, self);
    T value{};
    control.check((control.operator->()->*read)(&value));
    return to_java(value);
  });
}

template <class T> T same(T value) { return value; }

// Calls an operation without arguments.
void act(JNIEnv *env, jobject self, HRESULT (STDMETHODCALLTYPE IWizCtl::*operation)()) {
  guarded(env, [&] {
    auto control = get_peer<IWizCtl>(env, self);
    control.check((control.operator->()->*operation)());
  });
}

// Converts the Java values in order; false at the first that fails, with its
// exception pending.
template <std::size_t N> bool convert_values(JNIEnv *env, const jobject (&values)[N], variant (&out)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (!jobject_to_variant(env, values[i], out[i].get())) return false;
  return true;
}

void close_wizctl(JNIEnv *env, jobject self) {
  guarded(env, [&] {
    // COM stays initialised through close_peer, after the interface is gone.
    com_call_init init;
    {
      auto control = get_peer_or_null<IWizCtl>(env, self);
      if (!control) return;
      if (get_in_event_handler(control.get())) {
        throw_java_exception(env, OLESTR("Invalid call to close() from onPadEvent"));
        return;
      }
      // A processEvents waiting on this control returns.
      if (const HANDLE wizard_event = get_event_handle(control.get())) SetEvent(wizard_event);
    }
    close_peer(env, self);
  });
}

// The font descriptor's fields, in the order they are looked up and applied.
enum font_field { name, size, bold, underline, strikethrough, weight, font_fields };

struct font_field_lookup {
  const char *name;
  const char *signature;
};
constexpr font_field_lookup font_field_lookups[font_fields] = {
    {"name", "Ljava/lang/String;"}, {"size", "D"}, {"bold", "Z"}, {"underline", "Z"}, {"strikethrough", "Z"}, {"weight", "S"},
};

// Applies the found fields straight to the control's own font. A field the
// class lacks is skipped; the first such lookup error is kept in `missing`
// (no JNI call is made over a pending exception) for the caller to raise
// again. What the font refuses is left as it was.
void apply_font(JNIEnv *env, jobject self, jobject descriptor, local_ref<jthrowable> &missing) {
  auto control = get_peer<IWizCtl>(env, self);
  if (!descriptor) return;
  local_ref<jclass> cls(env, env->GetObjectClass(descriptor));
  if (!cls) return;
  jfieldID fields[font_fields] = {};
  for (int i = 0; i < font_fields; ++i) {
    fields[i] = env->GetFieldID(cls.get(), font_field_lookups[i].name, font_field_lookups[i].signature);
    if (fields[i]) continue;
    if (!missing) missing = local_ref<jthrowable>(env, env->ExceptionOccurred());
    env->ExceptionClear();
  }

  com_ptr<IDispatch> font_object;
  control.check(control->get_Font(font_object.put()));
  if (!font_object) return;
  com_ptr<IFont> font;
  if (FAILED(font_object->QueryInterface(IID_IFont, font.put_void())) || !font) return;

  if (fields[name]) {
    local_ref<jstring> text(env, static_cast<jstring>(env->GetObjectField(descriptor, fields[name])));
    bstr_ptr value;
    if (!jstring_to_bstr(env, text.get(), value.put())) {
      // A text that cannot be converted is sent as none.
      value.reset();
      if (!missing && env->ExceptionCheck()) missing = local_ref<jthrowable>(env, env->ExceptionOccurred());
      env->ExceptionClear();
    }
    font->put_Name(value.get());
  }
  if (fields[size]) {
    CY cy{};
    // A size outside the currency range is skipped.
    if (SUCCEEDED(VarCyFromR8(env->GetDoubleField(descriptor, fields[size]), &cy))) font->put_Size(cy);
  }
  if (fields[bold]) font->put_Bold(font_boolean(env->GetBooleanField(descriptor, fields[bold])));
  if (fields[underline]) font->put_Underline(font_boolean(env->GetBooleanField(descriptor, fields[underline])));
  if (fields[strikethrough]) font->put_Strikethrough(font_boolean(env->GetBooleanField(descriptor, fields[strikethrough])));
  if (fields[weight]) font->put_Weight(static_cast<SHORT>(env->GetShortField(descriptor, fields[weight])));
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_ctor(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  guarded(env, [&] {
    com_call_init init;
    const HRESULT created = create_peer(env, self, &CLSID_WizCtl);
    if (FAILED(created)) {
      // A Java exception already raised on the way (a null object) is the
      // one the caller sees.
      if (!env->ExceptionCheck()) {
        report_creation_failure(OLESTR("create WizCtl COM object failed"), CLSID_WizCtl, created);
        throw_java_exception(env, OLESTR("create WizCtl COM object failed"));
      }
      return;
    }
    auto control = get_peer<IWizCtl>(env, self);
    // An incompatible control stays created, so that Java can close it.
    if (!check_wizctl_compatible(control.get())) {
      throw_java_exception(env, OLESTR("Incompatible WizCOM component detected"));
      return;
    }
    attach_handler(env, self, control.get());
  });
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_close(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  close_wizctl(env, self);
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_finalize(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  close_wizctl(env, self);
}

// Nothing is drawn: the look-up alone raises for a closed control.
JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_paint(JNIEnv *env, jobject self) {
  guarded(env, [&] { get_peer<IWizCtl>(env, self); });
}

JNIEXPORT jboolean JNICALL Java_com_quillmere_signature_WizCtl_inkingPad(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  const jboolean result = read_value(env, self, jboolean(JNI_FALSE), &IWizCtl::get_InkingPad, &java_boolean);
  QM_TRACE(TraceRecordKind::return_value, << static_cast<int>(result));
  return result;
}

JNIEXPORT jboolean JNICALL Java_com_quillmere_signature_WizCtl_enableWizardDisplay__(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  const jboolean result = read_value(env, self, jboolean(JNI_FALSE), &IWizCtl::get_EnableWizardDisplay, &java_boolean);
  QM_TRACE(TraceRecordKind::return_value, << static_cast<int>(result));
  return result;
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_enableWizardDisplay__Z(JNIEnv *env, jobject self, jboolean enable) {
  QM_TRACE_SCOPE(<< "");
  guarded(env, [&] {
    auto control = get_peer<IWizCtl>(env, self);
    control.check(control->put_EnableWizardDisplay(com_boolean(enable)));
  });
}

JNIEXPORT jint JNICALL Java_com_quillmere_signature_WizCtl_padWidth(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  const jint result = read_value<jint, LONG>(env, self, 0, &IWizCtl::get_PadWidth, [](LONG v) { return jint(v); });
  QM_TRACE(TraceRecordKind::return_value, << result);
  return result;
}

JNIEXPORT jint JNICALL Java_com_quillmere_signature_WizCtl_padHeight(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  const jint result = read_value<jint, LONG>(env, self, 0, &IWizCtl::get_PadHeight, [](LONG v) { return jint(v); });
  QM_TRACE(TraceRecordKind::return_value, << result);
  return result;
}

JNIEXPORT jfloat JNICALL Java_com_quillmere_signature_WizCtl_zoom__(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  const jfloat result = read_value<jfloat, FLOAT>(env, self, -1.0f, &IWizCtl::get_Zoom, &same<FLOAT>);
  QM_TRACE(TraceRecordKind::return_value, << result);
  return result;
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_zoom__F(JNIEnv *env, jobject self, jfloat zoom) {
  QM_TRACE_SCOPE(<< "");
  guarded(env, [&] {
    auto control = get_peer<IWizCtl>(env, self);
    control.check(control->put_Zoom(zoom));
  });
}

JNIEXPORT jboolean JNICALL Java_com_quillmere_signature_WizCtl_padConnect(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  const jboolean result = read_value(env, self, jboolean(JNI_FALSE), &IWizCtl::PadConnect, &java_boolean);
  QM_TRACE(TraceRecordKind::return_value, << static_cast<int>(result));
  return result;
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_padDisconnect(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  act(env, self, &IWizCtl::PadDisconnect);
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_display(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  act(env, self, &IWizCtl::Display);
}

// Every reset gives the control a new sink, also after endProcessEvents
// detached the last one.
JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_reset(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  guarded(env, [&] {
    auto control = get_peer<IWizCtl>(env, self);
    control.check(control->Reset());
    attach_handler(env, self, control.get());
  });
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_addObject(JNIEnv *env, jobject self, jint type, jstring id,
                                                                     jobject value1, jobject value2, jobject value3,
                                                                     jobject value4) {
  QM_TRACE_SCOPE(<< "");
  guarded(env, [&] {
    auto control = get_peer<IWizCtl>(env, self);
    bstr_ptr text;
    if (!jstring_to_bstr(env, id, text.put())) return;
    variant values[4];
    if (!convert_values(env, {value1, value2, value3, value4}, values)) return;
    control.check(control->AddObject(static_cast<LONG>(type), text.get(), *values[0].get(), *values[1].get(), *values[2].get(),
                                     *values[3].get()));
  });
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_addPrimitive(JNIEnv *env, jobject self, jint type, jobject value1,
                                                                        jobject value2, jobject value3, jobject value4,
                                                                        jobject value5, jobject value6) {
  QM_TRACE_SCOPE(<< "");
  guarded(env, [&] {
    auto control = get_peer<IWizCtl>(env, self);
    variant values[6];
    if (!convert_values(env, {value1, value2, value3, value4, value5, value6}, values)) return;
    control.check(control->AddPrimitive(static_cast<LONG>(type), *values[0].get(), *values[1].get(), *values[2].get(),
                                        *values[3].get(), *values[4].get(), *values[5].get()));
  });
}

JNIEXPORT jobject JNICALL Java_com_quillmere_signature_WizCtl_getObjectState(JNIEnv *env, jobject self, jstring id) {
  QM_TRACE_SCOPE(<< "");
  jobject result = guarded(env, jobject(nullptr), [&]() -> jobject {
    auto control = get_peer<IWizCtl>(env, self);
    bstr_ptr text;
    if (!jstring_to_bstr(env, id, text.put())) return nullptr;
    variant state;
    control.check(control->GetObjectState(text.get(), state.get()));
    jobject out = nullptr;
    const bool ok = variant_to_jobject(env, state.get(), &out);
    local_ref<jobject> owner(env, out);  // a partial result is deleted
    return ok ? owner.release() : nullptr;
  });
  QM_TRACE(TraceRecordKind::return_value, << static_cast<const void *>(result));
  return result;
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_fireClick(JNIEnv *env, jobject self, jstring id) {
  QM_TRACE_SCOPE(<< "");
  guarded(env, [&] {
    auto control = get_peer<IWizCtl>(env, self);
    bstr_ptr text;
    if (!jstring_to_bstr(env, id, text.put())) return;
    control.check(control->FireClick(text.get()));
  });
}

// A missing field's lookup error is the exception Java sees, whatever else
// happened: it is raised again last.
JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_setFont(JNIEnv *env, jobject self, jobject descriptor) {
  QM_TRACE_SCOPE(<< "");
  local_ref<jthrowable> missing;
  guarded(env, [&] { apply_font(env, self, descriptor, missing); });
  if (missing) {
    env->ExceptionClear();
    env->Throw(missing.get());
  }
}

}  // extern "C"
