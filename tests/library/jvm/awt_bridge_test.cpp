// The AWT window bridge against real AWT windows on a virtual X display: a
// displayable component gives the X window that both AWT and the X server
// report for it, one without a native window gives the drawing-surface
// message, a headless VM gives the JAWT failure, and a libjawt.so planted in
// the working directory and on the library path never runs in the process.
// Each case runs in a process of its own (the suite's cases are discovered
// one by one), so that each picks its own display and headless setting
// before AWT starts.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "quillmere/jni/jawt_data.h"
#include "quillmere/jni/local_ref.h"
#include "support/case_names.h"
#include "support/jvm.h"
#include "support/x_display.h"

extern char **environ;

using namespace quillmere::jni;
using namespace qmvk_test;

namespace {

// A surface left locked stops the AWT toolkit (and with it the process's
// end): past this limit the case ends by SIGALRM instead of hanging.
constexpr unsigned case_limit_seconds = 60;

class case_limit : public ::testing::Environment {
 public:
  void SetUp() override { alarm(case_limit_seconds); }
};
[[maybe_unused]] ::testing::Environment *const limit = ::testing::AddGlobalTestEnvironment(new case_limit);

constexpr int canvas_width = 123;
constexpr int canvas_height = 77;
constexpr char frame_title[] = "qmvk window bridge";

// Fails the test, clearing it, when a Java call left an exception.
void expect_no_exception(JNIEnv *env, const char *what) {
  if (env->ExceptionCheck()) ADD_FAILURE() << what << ": " << take_exception_message(env);
}

void call_void(JNIEnv *env, jobject obj, const char *name) {
  jmethodID m = method_of(env, obj, name, "()V");
  ASSERT_NE(m, nullptr) << name;
  env->CallVoidMethod(obj, m);
  expect_no_exception(env, name);
}

void set_system_property(JNIEnv *env, const char *key, const char *value) {
  local_ref<jclass> system(env, env->FindClass("java/lang/System"));
  jmethodID set = env->GetStaticMethodID(system.get(), "setProperty",
                                         "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
  local_ref<jstring> k(env, env->NewStringUTF(key));
  local_ref<jstring> v(env, env->NewStringUTF(value));
  local_ref<jobject> previous(env, env->CallStaticObjectMethod(system.get(), set, k.get(), v.get()));
  expect_no_exception(env, "System.setProperty");
}

// An AWT Frame holding one Canvas of a size no default gives.
struct frame_with_canvas {
  local_ref<jobject> frame;
  local_ref<jobject> canvas;

  explicit frame_with_canvas(JNIEnv *env) {
    local_ref<jstring> title(env, env->NewStringUTF(frame_title));
    frame = new_object(env, "java/awt/Frame", "(Ljava/lang/String;)V", title.get());
    canvas = new_object(env, "java/awt/Canvas", "()V");
    if (!frame || !canvas) return;
    env->CallVoidMethod(canvas.get(), method_of(env, canvas.get(), "setSize", "(II)V"), canvas_width, canvas_height);
    expect_no_exception(env, "Canvas.setSize");
    jmethodID add = method_of(env, frame.get(), "add", "(Ljava/awt/Component;)Ljava/awt/Component;");
    local_ref<jobject> added(env, env->CallObjectMethod(frame.get(), add, canvas.get()));
    expect_no_exception(env, "Frame.add");
  }
};

// The X window AWT's peer has for a component (XBaseWindow.getWindow: for a
// frame its outer window, not the content window inside it).
UINT64 peer_window(JNIEnv *env, jobject component) {
  local_ref<jclass> cls(env, env->FindClass("java/awt/Component"));
  jfieldID peer_field = env->GetFieldID(cls.get(), "peer", "Ljava/awt/peer/ComponentPeer;");
  local_ref<jobject> peer(env, peer_field ? env->GetObjectField(component, peer_field) : nullptr);
  if (!peer) return 0;
  jmethodID get_window = method_of(env, peer.get(), "getWindow", "()J");
  const jlong window = get_window ? env->CallLongMethod(peer.get(), get_window) : 0;
  expect_no_exception(env, "getWindow");
  return static_cast<UINT64>(window);
}

// Whether this thread still holds the AWT lock that JAWT's Lock takes.
bool holds_awt_lock(JNIEnv *env) {
  local_ref<jclass> toolkit(env, env->FindClass("sun/awt/SunToolkit"));
  jmethodID held = env->GetStaticMethodID(toolkit.get(), "isAWTLockHeldByCurrentThread", "()Z");
  const bool answer = held && env->CallStaticBooleanMethod(toolkit.get(), held);
  expect_no_exception(env, "SunToolkit.isAWTLockHeldByCurrentThread");
  return answer;
}

// How a case makes the frame displayable.
enum class show { add_notify, set_visible };

struct displayed_case {
  const char *name;
  show how;
  bool of_frame;  // the frame itself instead of its canvas
};

void PrintTo(const displayed_case &c, std::ostream *os) { *os << c.name; }

class DisplayedComponent : public ::testing::TestWithParam<displayed_case> {};

TEST_P(DisplayedComponent, GivesTheWindowTheServerHasForIt) {
  const displayed_case &c = GetParam();
  virtual_display display;
  ASSERT_TRUE(display.started()) << display.error();
  JNIEnv *env = jni();
  frame_with_canvas ui(env);
  ASSERT_TRUE(ui.frame && ui.canvas) << take_exception_message(env);
  call_void(env, ui.frame.get(), c.how == show::add_notify ? "addNotify" : "pack");
  if (c.how == show::set_visible) {
    env->CallVoidMethod(ui.frame.get(), method_of(env, ui.frame.get(), "setVisible", "(Z)V"), JNI_TRUE);
    expect_no_exception(env, "Frame.setVisible");
  }
  const jobject component = c.of_frame ? ui.frame.get() : ui.canvas.get();

  UINT64 window = 0;
  {
    jawt_data jawt(env);
    ASSERT_NE(jawt.get_awt, nullptr);
    ASSERT_TRUE(jawt.get_hwnd(env, component, &window)) << take_exception_message(env);
  }
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_FALSE(holds_awt_lock(env));
  ASSERT_NE(window, 0u);
  EXPECT_EQ(window, peer_window(env, component));

  // The X server knows the window: under the frame's top level, and for the
  // canvas at the canvas's size.
  local_ref<jclass> toolkit_class(env, env->FindClass("java/awt/Toolkit"));
  jmethodID get_toolkit = env->GetStaticMethodID(toolkit_class.get(), "getDefaultToolkit", "()Ljava/awt/Toolkit;");
  local_ref<jobject> toolkit(env, env->CallStaticObjectMethod(toolkit_class.get(), get_toolkit));
  expect_no_exception(env, "Toolkit.getDefaultToolkit");
  call_void(env, toolkit.get(), "sync");
  const x_window_facts facts = display.facts_of(window);
  ASSERT_TRUE(facts.exists);
  EXPECT_EQ(facts.top_level_name, frame_title);
  if (!c.of_frame) {
    EXPECT_EQ(facts.width, canvas_width);
    EXPECT_EQ(facts.height, canvas_height);
  }

  // The surface was freed too: AWT hands it out again.
  jawt_data again(env);
  UINT64 second = 0;
  EXPECT_TRUE(again.get_hwnd(env, component, &second)) << take_exception_message(env);
  EXPECT_EQ(second, window);
  call_void(env, ui.frame.get(), "dispose");
}

const displayed_case displayed_cases[] = {
    {"canvas of a frame made displayable by addNotify", show::add_notify, false},
    {"canvas of a visible frame", show::set_visible, false},
    {"visible frame itself", show::set_visible, true},
};
INSTANTIATE_TEST_SUITE_P(Bridge, DisplayedComponent, ::testing::ValuesIn(displayed_cases),
                         case_name<displayed_case>);

// A case where no window can be had: the message of the one pending
// exception.
struct failing_case {
  const char *name;
  bool headless;      // java.awt.headless=true, no display
  bool with_display;  // an X display to reach
  const char *message;
};

void PrintTo(const failing_case &c, std::ostream *os) { *os << c.name; }

class NoWindow : public ::testing::TestWithParam<failing_case> {};

TEST_P(NoWindow, GivesOneExceptionAndNoHandle) {
  const failing_case &c = GetParam();
  std::unique_ptr<virtual_display> display;
  if (c.with_display) {
    display = std::make_unique<virtual_display>();
    ASSERT_TRUE(display->started()) << display->error();
  } else {
    unsetenv("DISPLAY");
  }
  JNIEnv *env = jni();
  if (c.headless) set_system_property(env, "java.awt.headless", "true");
  local_ref<jobject> canvas = new_object(env, "java/awt/Canvas", "()V");
  ASSERT_TRUE(canvas) << take_exception_message(env);

  jawt_data jawt(env);
  UINT64 window = 0xDEAD;
  EXPECT_FALSE(jawt.get_hwnd(env, canvas.get(), &window));
  EXPECT_EQ(window, 0u);
  EXPECT_EQ(pending_exception_class(env), "java.lang.Exception");
  EXPECT_EQ(take_exception_message(env), c.message);
  EXPECT_FALSE(env->ExceptionCheck());
}

const failing_case failing_cases[] = {
    // AWT has no lock to give for a component without a peer.
    {"component that is not displayable", false, true, "JAWT_DrawingSurface.Lock failed"},
    // Linux's jawt is the X11 one and answers JAWT_GetAWT, but a headless
    // toolkit never made the AWT lock that Lock takes.
    {"headless VM", true, false, "JAWT_DrawingSurface.Lock failed"},
    // Without DISPLAY the VM chooses to be headless by itself.
    {"VM without a display", false, false, "JAWT_DrawingSurface.Lock failed"},
};
INSTANTIATE_TEST_SUITE_P(Bridge, NoWindow, ::testing::ValuesIn(failing_cases), case_name<failing_case>);

// Without a JNIEnv nothing can be raised: false and no handle.
TEST(Bridge, NullEnvironmentGivesFalse) {
  jawt_data jawt(nullptr);
  EXPECT_EQ(jawt.module, nullptr);
  UINT64 window = 0xDEAD;
  EXPECT_FALSE(jawt.get_hwnd(nullptr, nullptr, &window));
  EXPECT_EQ(window, 0u);
}

// Without jawt (here: none loaded, as without a VM to find it from) the
// one exception names the missing entry point, and no JAWT call is made.
TEST(Bridge, MissingJawtGivesTheLocateMessage) {
  JNIEnv *env = jni();
  jawt_data jawt(nullptr);
  ASSERT_EQ(jawt.get_awt, nullptr);
  UINT64 window = 0xDEAD;
  EXPECT_FALSE(jawt.get_hwnd(env, nullptr, &window));
  EXPECT_EQ(window, 0u);
  EXPECT_EQ(pending_exception_class(env), "java.lang.Exception");
  EXPECT_EQ(take_exception_message(env), "unable to locate JAWT_GetAWT()");
}

// jawt comes from the running VM's own folder.
TEST(Bridge, LoadsJawtFromTheVmsOwnFolder) {
  JNIEnv *env = jni();
  jawt_data jawt(env);
  ASSERT_NE(jawt.module, nullptr);
  WCHAR loaded[1024];
  ASSERT_GT(GetModuleFileNameW(jawt.module, loaded, 1024), 0u);
  std::u16string path = jawt_library_path(env);
  ASSERT_FALSE(path.empty());
  path = path.substr(0, path.rfind(u'/') + 1) + u"libjawt.so";
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(loaded)), path);
}

// The folder of a planted libjawt.so and the mark it leaves when it runs,
// in a folder of the test's own under TMPDIR (the build tree).
class planted_folder {
 public:
  planted_folder() {
    std::string base = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/qmvk-planted.XXXXXX";
    path_ = mkdtemp(base.data()) ? base : std::string();
  }
  ~planted_folder() {
    if (path_.empty()) return;
    std::remove(mark().c_str());
    std::remove((path_ + "/libjawt.so").c_str());
    rmdir(path_.c_str());
  }
  planted_folder(const planted_folder &) = delete;
  planted_folder &operator=(const planted_folder &) = delete;
  const std::string &path() const { return path_; }
  std::string mark() const { return path_ + "/planted-ran"; }

 private:
  std::string path_;
};

bool copy_file(const std::string &from, const std::string &to) {
  std::FILE *in = std::fopen(from.c_str(), "rb");
  if (!in) return false;
  std::FILE *out = std::fopen(to.c_str(), "wb");
  bool ok = out != nullptr;
  char buffer[65536];
  size_t n;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = std::fwrite(buffer, 1, n, out) == n;
  std::fclose(in);
  if (out) ok = std::fclose(out) == 0 && ok;
  return ok;
}

struct planted_case {
  const char *name;
  const char *child_mode;  // what the child loads (awt_planted_child.cpp)
  bool planted_runs;
};

void PrintTo(const planted_case &c, std::ostream *os) { *os << c.name; }

class PlantedJawt : public ::testing::TestWithParam<planted_case> {};

TEST_P(PlantedJawt, RunsOnlyWhenSearchedByName) {
  const planted_case &c = GetParam();
  planted_folder folder;
  ASSERT_FALSE(folder.path().empty());
  ASSERT_TRUE(copy_file(QMVK_TEST_PLANTED_JAWT, folder.path() + "/libjawt.so"));

  std::vector<std::string> settings = {"LD_LIBRARY_PATH=" + folder.path(), "QMVK_TEST_PLANTED_MARK=" + folder.mark()};
  std::vector<char *> env;
  for (std::string &s : settings) env.push_back(s.data());
  for (char **e = environ; *e; ++e)
    if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0) env.push_back(*e);
  env.push_back(nullptr);
  const char *argv[] = {QMVK_TEST_PLANTED_CHILD, c.child_mode, nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
  pid_t child = -1;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char **>(argv), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

  struct stat mark{};
  EXPECT_EQ(stat(folder.mark().c_str(), &mark) == 0, c.planted_runs);
}

const planted_case planted_cases[] = {
    // The control: searched by its bare name, the planted library is found.
    {"bare name finds the planted library", "bare-name", true},
    {"bridge loads only the VM's own jawt", "bridge", false},
};
INSTANTIATE_TEST_SUITE_P(Bridge, PlantedJawt, ::testing::ValuesIn(planted_cases), case_name<planted_case>);

}  // namespace
