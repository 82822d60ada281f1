// The pointer and the keyboard of the desktop's windows. The pointer comes
// through XInput 2 from the master pointer (a mouse, a touch screen's
// emulated pointer or a pen), with the pen's pressure from the valuator
// labelled "Abs Pressure" of the device that moved it; a server without
// XInput 2 gives the core events instead, without pressure. Only the
// primary button draws: the wheel and the other buttons are not strokes.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "desktop_internal.h"

namespace quillmere::components::desktop::detail {
namespace {

constexpr int primary_button = 1;
// Keys stay core events in both modes; with XInput 2 only the pointer moves to the extension.
constexpr long key_mask = KeyPressMask | ExposureMask | StructureNotifyMask;

}  // namespace

// Leaves -1 in opcode_ when the extension is absent or older than 2.0. XIQueryVersion writes the
// version it settles on back into major, hence the second test.
pointer_input::pointer_input(Display *display) : display_(display) {
  int event = 0, error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode_, &event, &error)) {
    opcode_ = -1;
    return;
  }
  int major = 2, minor = 0;
  if (XIQueryVersion(display, &major, &minor) != Success || major < 2) opcode_ = -1;
}

void pointer_input::select(Window window) const {
  if (!uses_xinput2()) {
    XSelectInput(display_, window, key_mask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask);
    return;
  }
  // XSelectInput replaces this client's earlier mask for the window, so key, expose and structure
  // events go in one call. Button and motion bits are left out, since XInput 2 delivers those.
  XSelectInput(display_, window, key_mask);
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_ButtonPress);
  XISetMask(bits, XI_ButtonRelease);
  XISetMask(bits, XI_Motion);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(display_, window, &mask, 1);
}

// Looks up the pressure axis of a device once and keeps the answer, including the default one for
// a device without pressure, so a mouse is not queried again on each motion.
const pointer_input::pressure_axis &pointer_input::axis_of(int device) {
  auto found = axes_.find(device);
  if (found != axes_.end()) return found->second;
  pressure_axis axis;
  int count = 0;
  if (XIDeviceInfo *info = XIQueryDevice(display_, device, &count)) {
    // With True the atom is not created: None means that no device has used the label, and the
    // loop below is then skipped.
    const Atom pressure = XInternAtom(display_, "Abs Pressure", True);
    for (int i = 0; pressure != None && i < info->num_classes; ++i) {
      if (info->classes[i]->type != XIValuatorClass) continue;
      const auto *valuator = reinterpret_cast<const XIValuatorClassInfo *>(info->classes[i]);
      // An axis with max equal to min is passed over, because translate() divides by the
      // difference.
      if (valuator->label == pressure && valuator->max > valuator->min) {
        axis = {valuator->number, valuator->min, valuator->max};
        break;
      }
    }
    XIFreeDeviceInfo(info);
  }
  return axes_.emplace(device, axis).first->second;
}

// Turns one X event into a pointer event in window pixels, not yet divided by the scale. False
// means that it is not a stroke event, and target and out are then not to be used.
bool pointer_input::translate(XEvent &event, Window &target, pointer_event &out) {
  out.pressure = -1;
  if (!uses_xinput2()) {
    switch (event.type) {
      case ButtonPress:
      case ButtonRelease:
        if (event.xbutton.button != primary_button) return false;
        out = {event.type == ButtonPress ? pointer_event::kind::press : pointer_event::kind::release,
               static_cast<double>(event.xbutton.x), static_cast<double>(event.xbutton.y), -1,
               static_cast<uint32_t>(event.xbutton.time)};
        target = event.xbutton.window;
        return true;
      case MotionNotify:
        out = {pointer_event::kind::move, static_cast<double>(event.xmotion.x),
               static_cast<double>(event.xmotion.y), -1, static_cast<uint32_t>(event.xmotion.time)};
        target = event.xmotion.window;
        return true;
      default:
        return false;
    }
  }
  // Extension events share the GenericEvent type, so the opcode tells XInput's from the others.
  if (event.type != GenericEvent || event.xcookie.extension != opcode_) return false;
  // The event data must be fetched before it is read and freed afterwards, so nothing between here
  // and XFreeEventData returns early.
  if (!XGetEventData(display_, &event.xcookie)) return false;
  bool taken = false;
  const auto *device = static_cast<const XIDeviceEvent *>(event.xcookie.data);
  const int type = event.xcookie.evtype;
  if ((type == XI_ButtonPress || type == XI_ButtonRelease) && device->detail == primary_button) {
    out.what = type == XI_ButtonPress ? pointer_event::kind::press : pointer_event::kind::release;
    taken = true;
  } else if (type == XI_Motion) {
    out.what = pointer_event::kind::move;
    taken = true;
  }
  if (taken) {
    out.x = device->event_x;
    out.y = device->event_y;
    out.time_ms = static_cast<uint32_t>(device->time);
    target = device->event;
    // The source is the physical device behind the master pointer, and its axis numbers are the
    // ones that fit these valuators.
    const pressure_axis &axis = axis_of(device->sourceid);
    const XIValuatorState &state = device->valuators;
    if (axis.number >= 0 && axis.number < state.mask_len * 8 && XIMaskIsSet(state.mask, axis.number)) {
      // The values hold only the axes set in the mask, in order.
      int index = 0;
      // With axes 0 and 2 set and pressure on axis 2, only axis 0 is counted, so the value is at
      // index 1. A value of 512 on a 0 to 2048 axis gives 0.25.
      for (int n = 0; n < axis.number; ++n) index += XIMaskIsSet(state.mask, n) ? 1 : 0;
      out.pressure = std::clamp((state.values[index] - axis.min) / (axis.max - axis.min), 0.0, 1.0);
    }
  }
  XFreeEventData(display_, &event.xcookie);
  return taken;
}

key key_of(XKeyEvent &event) {
  // Index 0 asks for the keysym without modifiers, so Shift with Return is still enter.
  switch (XLookupKeysym(&event, 0)) {
    case XK_Return:
    case XK_KP_Enter:
      return key::enter;
    case XK_Escape:
      return key::escape;
    case XK_Delete:
    case XK_KP_Delete:
    case XK_BackSpace:
      return key::erase;
    default:
      return key::other;
  }
}

namespace {

// Writes one to four bytes by the size of c: 0x20AC becomes E2 82 AC. The caller has already ruled
// out surrogates and values above 0x10FFFF.
void append_utf8(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

// Latin-1 keysyms are their characters, and keysyms from 0x1000100 name a
// Unicode character each; control characters (Return, BackSpace, Escape,
// Delete) are keys, not text.
std::string text_of(XKeyEvent &event) {
  char bytes[16];
  KeySym keysym = NoSymbol;
  const int count = XLookupString(&event, bytes, sizeof bytes, &keysym, nullptr);
  uint32_t c = 0;
  // Subtracting 0x1000000 leaves the code point: keysym 0x10020AC gives 0x20AC.
  if (keysym >= 0x1000100 && keysym <= 0x110FFFF) c = static_cast<uint32_t>(keysym - 0x1000000);
  else if (count == 1) c = static_cast<unsigned char>(bytes[0]);  // Latin-1
  std::string out;
  // A key without text leaves c at 0 and gives an empty string. The C1 controls are dropped like
  // the C0 ones, and surrogates have no valid UTF-8 form.
  if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && !(c >= 0xD800 && c < 0xE000)) append_utf8(out, c);
  return out;
}

}  // namespace quillmere::components::desktop::detail
