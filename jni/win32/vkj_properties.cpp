// The getProperty and setProperty natives of the seven classes with named
// properties, generated from one list of value types per class. Each class
// names its interface's read and set operations once; SigCtl and WizCtl
// exports carry entry and exit trace records, WizCtl's getProperty also the
// reference it returns.
#include "quillmere/jni/natives.h"
#include "quillmere/jni/property_access.h"

using namespace quillmere::jni;
using namespace QmSigCOMLib;
using namespace QmWizCOMLib;

namespace {

// Each class's read body and write body: its interface and the operations.
constexpr auto DynamicCapture_read = read_property<IDynamicCapture, &IDynamicCapture::GetProperty>;
constexpr property_writer DynamicCapture_write = write_property<IDynamicCapture, &IDynamicCapture::SetProperty>;
constexpr auto eSeal_read = read_property<IeSeal, &IeSeal::GetProperty>;
constexpr property_writer eSeal_write = write_property<IeSeal, &IeSeal::SetProperty>;
constexpr property_writer SigCtl_write = write_property<ISigCtl, &ISigCtl::SetProperty>;
constexpr auto SigObj_read = read_property<ISigObj2, &ISigObj2::GetProperty>;
constexpr property_writer SigObj_write = write_property<ISigObj2, &ISigObj2::SetProperty>;
constexpr auto WizCtl_read = read_property<IWizCtl, &IWizCtl::GetProperty>;
constexpr property_writer WizCtl_write = write_property<IWizCtl, &IWizCtl::SetProperty>;
constexpr auto WizCtl_00024InputObj_read = read_property<IInputObj, &IInputObj::GetProperty>;
constexpr property_writer WizCtl_00024InputObj_write = write_property<IInputObj, &IInputObj::SetProperty>;
constexpr auto WizCtl_00024ObjectOptions_read = read_property<IObjectOptions, &IObjectOptions::GetProperty>;
constexpr property_writer WizCtl_00024ObjectOptions_write = write_property<IObjectOptions, &IObjectOptions::SetProperty>;

}  // namespace

#define QM_SET_PROPERTY_NAME(cls, code) Java_com_quillmere_signature_##cls##_setProperty__Ljava_lang_String_2##code

// An untraced export is nothing but a jump into its body.
#define QM_GET_PROPERTY(cls)                                                                                   \
  JNIEXPORT jobject JNICALL Java_com_quillmere_signature_##cls##_getProperty(JNIEnv *env, jobject self, jstring name) { \
    return cls##_read(env, self, name);                                                                        \
  }
#define QM_SET_PROPERTY(cls, code, type)                                                                       \
  JNIEXPORT void JNICALL QM_SET_PROPERTY_NAME(cls, code)(JNIEnv *env, jobject self, jstring name, type value) { \
    set_property(env, self, name, value, cls##_write);                                                         \
  }
// The bodies catch their own failures, so the exit record always follows.
#define QM_TRACED_SET_PROPERTY(cls, code, type)                                                                \
  JNIEXPORT void JNICALL QM_SET_PROPERTY_NAME(cls, code)(JNIEnv *env, jobject self, jstring name, type value) { \
    QM_TRACE_SCOPE(<< "");                                                                                     \
    set_property(env, self, name, value, cls##_write);                                                         \
  }

extern "C" {

QM_GET_PROPERTY(DynamicCapture)
QM_PROPERTY_VALUES_AND_OBJECT(QM_SET_PROPERTY, DynamicCapture)

QM_GET_PROPERTY(eSeal)
QM_PROPERTY_VALUES(QM_SET_PROPERTY, eSeal)

// The control's read operation serves the dynamic capture only.
QM_PROPERTY_VALUES_AND_OBJECT(QM_TRACED_SET_PROPERTY, SigCtl)

QM_GET_PROPERTY(SigObj)
QM_PROPERTY_VALUES(QM_SET_PROPERTY, SigObj)

JNIEXPORT jobject JNICALL Java_com_quillmere_signature_WizCtl_getProperty(JNIEnv *env, jobject self, jstring name) {
  QM_TRACE_SCOPE(<< "");
  jobject result = WizCtl_read(env, self, name);
  QM_TRACE(TraceRecordKind::return_value, << static_cast<const void *>(result));
  return result;
}
QM_PROPERTY_VALUES_AND_OBJECT(QM_TRACED_SET_PROPERTY, WizCtl)

QM_GET_PROPERTY(WizCtl_00024InputObj)
QM_PROPERTY_VALUES(QM_SET_PROPERTY, WizCtl_00024InputObj)

QM_GET_PROPERTY(WizCtl_00024ObjectOptions)
QM_PROPERTY_VALUES(QM_SET_PROPERTY, WizCtl_00024ObjectOptions)

}  // extern "C"
