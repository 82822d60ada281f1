// The process's desktop: one thread owns the X connection and every window
// on it. The connection opens at the first window (a process that shows
// none never connects) and closes, with its thread, when the last window
// has gone, so nothing runs between windows. Other threads hand the thread
// their requests through a queue and an eventfd it polls beside the
// connection. A broken connection never ends the process: Xlib's exit on an
// I/O error is replaced for this connection, a hung-up socket is seen
// before each round, and every window's content hears on_display_lost.
// Protocol errors of this connection are recorded instead of printed. Both
// of Xlib's handlers are the process's: ours pass every other connection's
// errors on to the handlers that were there before.
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "desktop_internal.h"

namespace quillmere::components::desktop {
namespace {

using detail::connection_facts;
using detail::native_window;
using detail::pointer_input;

// The Xlib error handler is the process's; errors of other connections (a
// Java VM's AWT) go on to the handler that was there before.
std::atomic<Display *> own_display{nullptr};
std::atomic<XErrorHandler> previous_handler{nullptr};
int recorded_error = Success;  // desktop thread only: its connection's errors arrive on it

int on_x_error(Display *display, XErrorEvent *error) {
  if (display == own_display.load()) {
    recorded_error = error->error_code;
    return 0;
  }
  const XErrorHandler previous = previous_handler.load();
  return previous ? previous(display, error) : 0;
}

// Xlib's I/O error handler, the process's too, exits unless it returns:
// for this connection it returns, and the connection's exit handler
// (below) takes over.
std::atomic<XIOErrorHandler> previous_io_handler{nullptr};

int on_io_error(Display *display) {
  if (display == own_display.load()) return 0;
  const XIOErrorHandler previous = previous_io_handler.load();
  return previous ? previous(display) : 0;
}

// A window as its owner and the thread share it.
struct window_record {
  std::shared_ptr<window_content> content;  // desktop thread only
  std::unique_ptr<native_window> native;    // desktop thread only
  std::atomic<bool> open{false};
  std::atomic<bool> redraw{false};
};

class desktop_room {
 public:
  static desktop_room &instance() {
    static desktop_room room;
    return room;
  }
  ~desktop_room() { stop(); }

  std::unique_ptr<window> open(std::shared_ptr<window_content> content, const window_placement &where,
                               std::string &error);
  void close(const std::shared_ptr<window_record> &record);
  void redraw(const std::shared_ptr<window_record> &record);
  // The scale of the open connection, or 0 without one.
  double connected_scale() const { return scale_.load(); }

 private:
  using request = std::function<void(Display *)>;  // null: the connection is gone

  bool on_thread() const { return std::this_thread::get_id() == thread_id_.load(); }
  bool start(std::string &error);
  void stop();
  // Runs `r` on the thread and waits for it; false when no thread runs.
  bool call(request r);
  void wake();
  void run(Display *display, connection_facts facts);
  void create(Display *display, const connection_facts &facts, pointer_input &input,
              const std::shared_ptr<window_record> &record, const window_placement &where);
  void take_down(const std::shared_ptr<window_record> &record);
  void dispatch(XEvent &event, const connection_facts &facts, pointer_input &input);
  void lose_all();
  std::shared_ptr<window_record> record_of(Window id) const;

  std::mutex start_lock_;  // one start (and join of the previous thread) at a time
  std::mutex lock_;
  std::condition_variable done_;
  bool running_ = false;   // lock_
  bool stopping_ = false;  // lock_
  std::deque<request> queue_;  // lock_
  int wake_fd_ = -1;           // lock_ (valid while running_)
  std::thread thread_;
  std::atomic<std::thread::id> thread_id_{};
  std::atomic<double> scale_{0};
  // Desktop thread only.
  std::map<Window, std::shared_ptr<window_record>> windows_;
  bool lost_ = false;
  // Between start() and the starter's request: a thread that finds nothing to
  // do yet must not end then.
  bool awaiting_first_request_ = false;  // guarded by lock_
  pointer_input *input_ = nullptr;
  const connection_facts *facts_ = nullptr;
  Display *display_ = nullptr;
};

class window_handle final : public window {
 public:
  explicit window_handle(std::shared_ptr<window_record> record) : record_(std::move(record)) {}
  ~window_handle() override { close(); }
  void redraw() override { desktop_room::instance().redraw(record_); }
  void close() override { desktop_room::instance().close(record_); }
  bool is_open() const override { return record_->open.load(); }

 private:
  std::shared_ptr<window_record> record_;
};

// Xlib's exit on an I/O error of this connection: the thread takes the
// windows down instead.
void on_connection_broken(Display *, void *room) { *static_cast<bool *>(room) = true; }

bool desktop_room::start(std::string &error) {
  const char *name = std::getenv("DISPLAY");
  if (!name || !*name) {
    error = "there is no display (DISPLAY is not set)";
    return false;
  }
  if (thread_.joinable()) thread_.join();  // the previous thread ended (no window, or the connection broke)
  Display *display = XOpenDisplay(name);
  if (!display) {
    error = std::string("cannot connect to the display \"") + name + "\"";
    return false;
  }
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) {
    XCloseDisplay(display);
    error = "cannot make the desktop thread's wake-up descriptor";
    return false;
  }
  lost_ = false;
  XSetIOErrorExitHandler(display, on_connection_broken, &lost_);
  own_display.store(display);
  const XErrorHandler previous = XSetErrorHandler(on_x_error);
  if (previous != on_x_error) previous_handler.store(previous);
  const XIOErrorHandler previous_io = XSetIOErrorHandler(on_io_error);
  if (previous_io != on_io_error) previous_io_handler.store(previous_io);
  connection_facts facts;
  facts.wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  facts.wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  facts.net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  facts.utf8_string = XInternAtom(display, "UTF8_STRING", False);
  facts.scale = detail::scale_of(display);
  scale_.store(facts.scale);
  {
    std::lock_guard<std::mutex> guard(lock_);
    running_ = true;
    stopping_ = false;
    awaiting_first_request_ = true;  // the starter's request is on its way
    wake_fd_ = fd;
  }
  thread_ = std::thread([this, display, facts] { run(display, facts); });
  return true;
}

void desktop_room::stop() {
  std::lock_guard<std::mutex> starting(start_lock_);
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    if (running_) wake();
  }
  if (thread_.joinable()) thread_.join();
}

void desktop_room::wake() {
  const uint64_t one = 1;
  if (wake_fd_ >= 0 && write(wake_fd_, &one, sizeof one) < 0) {
    // Full (it cannot be at these counts) or gone: the thread is awake anyway.
  }
}

bool desktop_room::call(request r) {
  bool finished = false;
  std::unique_lock<std::mutex> guard(lock_);
  if (!running_) return false;
  awaiting_first_request_ = false;
  queue_.push_back([&, r = std::move(r)](Display *display) {
    r(display);
    std::lock_guard<std::mutex> marking(lock_);
    finished = true;
    done_.notify_all();
  });
  wake();
  done_.wait(guard, [&] { return finished; });
  return true;
}

std::unique_ptr<window> desktop_room::open(std::shared_ptr<window_content> content,
                                           const window_placement &where, std::string &error) {
  if (!content) {
    error = "open_window: no content to show";
    return nullptr;
  }
  auto record = std::make_shared<window_record>();
  record->content = std::move(content);
  if (on_thread()) {
    // A content that opens a window from its callback.
    if (!lost_) create(display_, *facts_, *input_, record, where);
  } else {
    std::lock_guard<std::mutex> starting(start_lock_);
    bool running;
    {
      std::lock_guard<std::mutex> guard(lock_);
      running = running_;
    }
    if (!running && !start(error)) return nullptr;
    call([&](Display *display) {
      if (display) create(display, *facts_, *input_, record, where);
    });
  }
  if (!record->open.load()) {
    record->content.reset();
    error = "the display's connection was lost before the window opened";
    return nullptr;
  }
  return std::make_unique<window_handle>(std::move(record));
}

void desktop_room::create(Display *display, const connection_facts &facts, pointer_input &input,
                          const std::shared_ptr<window_record> &record, const window_placement &where) {
  record->native = std::make_unique<native_window>(display, facts, input, *record->content, where);
  windows_[record->native->id()] = record;
  record->open.store(true);
}

void desktop_room::close(const std::shared_ptr<window_record> &record) {
  if (!record->open.load()) return;
  if (on_thread()) {
    take_down(record);
    return;
  }
  call([&](Display *) { take_down(record); });
}

void desktop_room::take_down(const std::shared_ptr<window_record> &record) {
  if (!record->open.load()) return;
  if (record->native) windows_.erase(record->native->id());
  record->native.reset();
  record->content.reset();
  record->open.store(false);
}

void desktop_room::redraw(const std::shared_ptr<window_record> &record) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!running_ || !record->open.load()) return;
  if (!record->redraw.exchange(true)) wake();
}

std::shared_ptr<window_record> desktop_room::record_of(Window id) const {
  const auto found = windows_.find(id);
  return found == windows_.end() ? nullptr : found->second;
}

void desktop_room::dispatch(XEvent &event, const connection_facts &facts, pointer_input &input) {
  Window target = 0;
  pointer_event pointer{};
  if (input.translate(event, target, pointer)) {
    if (auto record = record_of(target)) {
      const double scale = record->native->scale();
      pointer.x /= scale;
      pointer.y /= scale;
      auto content = record->content;  // kept while it answers, even if it closes its window
      content->on_pointer(pointer);
    }
    return;
  }
  auto record = record_of(event.xany.window);
  if (!record) return;
  auto content = record->content;
  switch (event.type) {
    case Expose:
      if (event.xexpose.count == 0) record->native->due = true;
      break;
    case ConfigureNotify:
      record->native->resized(event.xconfigure.width, event.xconfigure.height);
      break;
    case KeyPress: {
      content->on_key(detail::key_of(event.xkey));
      if (const std::string typed = detail::text_of(event.xkey); !typed.empty()) content->on_text(typed);
      break;
    }
    case ClientMessage:
      if (event.xclient.message_type == facts.wm_protocols && event.xclient.format == 32 &&
          static_cast<Atom>(event.xclient.data.l[0]) == facts.wm_delete_window)
        content->on_close_request();
      break;
    default:
      break;
  }
}

void desktop_room::lose_all() {
  std::vector<std::shared_ptr<window_record>> records;
  for (auto &[id, record] : windows_) records.push_back(record);
  windows_.clear();
  for (auto &record : records) {
    record->native->forget_server();
    record->native.reset();
    auto content = std::move(record->content);
    content->on_display_lost();
    record->open.store(false);
  }
}

void desktop_room::run(Display *display, connection_facts facts) {
  thread_id_.store(std::this_thread::get_id());
  pointer_input input(display);
  display_ = display;
  facts_ = &facts;
  input_ = &input;
  const int connection_fd = ConnectionNumber(display);
  std::deque<request> left;
  for (;;) {
    std::deque<request> requests;
    {
      std::lock_guard<std::mutex> guard(lock_);
      requests.swap(queue_);
    }
    if (lost_) lose_all();
    for (auto &r : requests) r(lost_ ? nullptr : display);
    while (!lost_ && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      dispatch(event, facts, input);
    }
    if (!lost_) {
      std::vector<std::shared_ptr<window_record>> records;
      for (auto &[id, record] : windows_) records.push_back(record);
      for (auto &record : records) {
        if (record->redraw.exchange(false)) record->native->due = true;
        if (record->open.load() && record->native) record->native->draw(*record->content);
      }
      XFlush(display);
    }
    if (lost_) lose_all();
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (lost_ || stopping_ || (windows_.empty() && queue_.empty() && !awaiting_first_request_)) {
        running_ = false;
        left.swap(queue_);
        break;
      }
    }
    if (XEventsQueued(display, QueuedAlready) > 0) continue;
    pollfd fds[2] = {{connection_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;  // a signal
    if (fds[1].revents & POLLIN) {
      uint64_t count;
      if (read(wake_fd_, &count, sizeof count) < 0) {
        // Nothing to read: another round looks at the queue anyway.
      }
    }
    // A hung-up socket: reading it lets Xlib see the end (so that closing
    // the connection writes nothing more to it); lost either way.
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
      XPending(display);
      lost_ = true;
    }
  }
  // Windows left at the process's end go without callbacks.
  for (auto &[id, record] : windows_) {
    record->native.reset();
    record->content.reset();
    record->open.store(false);
  }
  windows_.clear();
  for (auto &r : left) r(nullptr);
  input_ = nullptr;
  facts_ = nullptr;
  display_ = nullptr;
  // The handler before ours comes back, unless another was installed after
  // ours (it passes ours on): the module may be unloaded next.
  own_display.store(nullptr);
  const XErrorHandler current = XSetErrorHandler(previous_handler.load());
  if (current != on_x_error) XSetErrorHandler(current);
  const XIOErrorHandler current_io = XSetIOErrorHandler(previous_io_handler.load());
  if (current_io != on_io_error) XSetIOErrorHandler(current_io);
  XCloseDisplay(display);
  scale_.store(0);
  thread_id_.store(std::thread::id{});
  std::lock_guard<std::mutex> guard(lock_);
  ::close(wake_fd_);
  wake_fd_ = -1;
}

// The answer for each value of DISPLAY, found by connecting once.
struct availability {
  std::mutex lock;
  std::map<std::string, std::pair<bool, double>> known;  // available, scale
};
availability &known_displays() {
  static availability a;
  return a;
}

std::pair<bool, double> check_display() {
  const char *name = std::getenv("DISPLAY");
  if (!name || !*name) return {false, 1};
  auto &known = known_displays();
  std::lock_guard<std::mutex> guard(known.lock);
  auto found = known.known.find(name);
  if (found != known.known.end()) return found->second;
  std::pair<bool, double> answer{false, 1};
  if (Display *display = XOpenDisplay(name)) {
    answer = {true, detail::scale_of(display)};
    XCloseDisplay(display);
  }
  known.known.emplace(name, answer);
  return answer;
}

}  // namespace

namespace detail {
int take_x_error() { return std::exchange(recorded_error, Success); }
}  // namespace detail

bool display_available() { return check_display().first; }

std::unique_ptr<window> open_window(std::shared_ptr<window_content> content, const window_placement &where,
                                    std::string &error) {
  return desktop_room::instance().open(std::move(content), where, error);
}

double screen_scale() {
  const double connected = desktop_room::instance().connected_scale();
  return connected > 0 ? connected : check_display().second;
}

}  // namespace quillmere::components::desktop
