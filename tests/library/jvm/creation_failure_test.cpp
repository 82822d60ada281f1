// Why a peer could not be made (this suite runs with an empty registry):
// Java gets the class's own message, unchanged, and the debugger output
// (QM_DEBUG_OUTPUT, a file of the sandbox) gets the cause: the class's
// message, the CLSID, the HRESULT with its system text, and the registry
// root the classes were looked up in.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "quillmere/com/signature.h"
#include "quillmere/jni/sta_thread.h"
#include "support/case_names.h"
#include "support/jvm.h"

using namespace qmvk_test;
using quillmere::jni::local_ref;
using quillmere::jni::STAThread;

namespace {

std::string debugger_output() {
  const char *path = getenv("QM_DEBUG_OUTPUT");
  if (!path) return {};
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string guid_text(REFGUID guid) {
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return std::string(text, text + lstrlenW(text));  // ASCII
}

HRESULT refuse_with_changed_mode() { return RPC_E_CHANGED_MODE; }

struct failure_case {
  const char *name;
  const char *cls;
  const CLSID *clsid;
  const char *message;
  quillmere::jni::apartment_initializer initializer;  // null: the library's own
  const char *cause;                                   // the HRESULT and its text
};

void PrintTo(const failure_case &c, std::ostream *out) { *out << c.name; }

const failure_case cases[] = {
    {"NothingRegistered", "com/quillmere/signature/Hash", &QmSigCOMLib::CLSID_Hash, "create Hash COM object failed",
     nullptr, "0x80040154 (Class not registered)"},
    {"ApartmentCannotInitialiseCom", "com/quillmere/signature/Key", &QmSigCOMLib::CLSID_Key,
     "create Key COM object failed", &refuse_with_changed_mode, "0x80010106 (Cannot change thread mode after it is set.)"},
};

// The machine's folder is named only when it is not the user's one.
std::string machine_root_text(const std::string &user_root) {
  const char *machine = getenv("QM_MACHINE_REGISTRY_ROOT");
  if (!machine || !*machine || user_root == machine) return "";
  return std::string(", machine registry root ") + machine;
}

class CreationFailure : public ::testing::TestWithParam<failure_case> {};

TEST_P(CreationFailure, JavaGetsTheClassMessageAndTheDebuggerOutputTheCause) {
  const failure_case &c = GetParam();
  const char *root = getenv("QM_REGISTRY_ROOT");
  ASSERT_TRUE(root && getenv("QM_DEBUG_OUTPUT")) << "run through run_sandboxed.sh";
  JNIEnv *env = jni();
  if (c.initializer) {
    // ctest runs each case in a process of its own.
    if (STAThread::current()) GTEST_SKIP() << "the apartment thread already runs in this process";
    quillmere::jni::set_apartment_initializer(c.initializer);
  }
  const size_t before = debugger_output().size();

  local_ref<jobject> made = new_object(env, c.cls, "()V");
  quillmere::jni::set_apartment_initializer(nullptr);
  EXPECT_FALSE(made);
  EXPECT_EQ(pending_exception_class(env), "java.lang.Exception");
  EXPECT_EQ(take_exception_message(env), c.message);

  const std::string record = "[" + std::to_string(GetCurrentProcessId()) + "] vkj_jni: " + c.message + ": CLSID " +
                             guid_text(*c.clsid) + ", HRESULT " + c.cause + ", registry root " + root + machine_root_text(root) + "\n";
  const std::string written = debugger_output().substr(before);
  EXPECT_EQ(written, record);
}

INSTANTIATE_TEST_SUITE_P(Causes, CreationFailure, ::testing::ValuesIn(cases), case_name<failure_case>);

}  // namespace
