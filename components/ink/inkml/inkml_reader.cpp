// The InkML reader: walks the safely parsed document, resolves each trace's
// channels through its context and trace format, and reads the points into
// the ink model, refusing what the model cannot hold with the fault's place.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <new>

#include "inkml.h"
#include "safe_xml.h"

namespace quillmere::ink {
namespace {

// The spelling must equal the xmlns that the writer puts on its root element: is() compares the
// two as strings, and with a difference no written document would read back.
constexpr const char *inkml_namespace = "http://www.w3.org/2003/InkML";

// A refusal found while walking the tree: the byte offset it names.
struct refusal {
  size_t offset;
  std::string what;
};

// Which value of a point goes to which field; other channels are skipped.
struct channel_layout {
  // The defaults serve a trace with no format in force: two values, X first and Y second. A place
  // of -1 means the format lacks that channel; places are counted from 0, so no value of a point
  // can match it.
  size_t count = 2;     // values every point has
  size_t optional = 0;  // intermittent values a point may add (skipped)
  int x = 0, y = 1, f = -1, t = -1;
  uint32_t bits() const { return (f >= 0 ? channel_pressure : 0u) | (t >= 0 ? channel_time : 0u); }
};

// An element without any namespace passes as InkML, so a bare ink root is readable, while one
// bound to another namespace fails the test even when its local name is the same.
bool is(const xmlNode *node, const char *name) {
  if (node->type != XML_ELEMENT_NODE || !xmlStrEqual(node->name, BAD_CAST name)) return false;
  return !node->ns || xmlStrEqual(node->ns->href, BAD_CAST inkml_namespace);
}

// Without ns the lookup takes an attribute in no namespace; with ns, one in that namespace, as
// xml:id needs. An absent attribute gives nullopt, which callers tell apart from an empty one.
std::optional<std::string> attribute(const xmlNode *node, const char *name, const char *ns = nullptr) {
  xml::unique_string value(ns ? xmlGetNsProp(node, BAD_CAST name, BAD_CAST ns) : xmlGetNoNsProp(node, BAD_CAST name));
  if (!value) return std::nullopt;
  return std::string(reinterpret_cast<const char *>(value.get()));
}

// libxml2 joins the text of all descendants with character references and CDATA already resolved,
// so the result may differ from the document's bytes; read_trace checks for that before it
// computes places.
std::string content(const xmlNode *node) {
  xml::unique_string value(xmlNodeGetContent(node));
  return value ? std::string(reinterpret_cast<const char *>(value.get())) : std::string();
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Quotes a piece of the document, cut short (never inside a character).
std::string quoted(std::string_view s) {
  // The cut is at 40 bytes, then moves back while it would fall on a UTF-8 continuation byte. With
  // 39 digits followed by a two-byte letter, byte 40 is the letter's second half, so 39 bytes are
  // shown.
  size_t shown = std::min<size_t>(s.size(), 40);
  while (shown < s.size() && shown > 0 && (static_cast<unsigned char>(s[shown]) & 0xC0) == 0x80) --shown;
  return "\"" + std::string(s.substr(0, shown)) + (shown < s.size() ? "...\"" : "\"");
}

// Walks the root's children once, in document order, so a reference finds just what was read
// before it. Formats and contexts become channel_layouts, kept by xml:id and, when they stand in
// the stream, as current_; each trace then picks one layout and its text is split into points and
// values. The first fault throws a refusal and abandons the half-filled ink. An object serves one
// document, since its counters and maps are not reset.
class reader {
 public:
  explicit reader(std::string_view text) : text_(text) {}

  ink read(const xmlNode *root) {
    if (!is(root, "ink")) {
      const std::string ns = root->ns ? std::string(" in namespace ") + reinterpret_cast<const char *>(root->ns->href) : "";
      fail(root, "the root element is <" + std::string(reinterpret_cast<const char *>(root->name)) + ">" + ns +
                     ", not InkML's <ink>");
    }
    for (const xmlNode *n = root->children; n; n = n->next) {
      if (is(n, "definitions")) {
        read_definitions(n);
      } else if (is(n, "context")) {
        current_ = read_context(n, true);
      } else if (is(n, "traceFormat")) {
        current_ = read_trace_format(n);
      } else if (is(n, "trace")) {
        read_trace(n, nullptr);
      } else if (is(n, "traceGroup")) {
        read_group(n, nullptr);
      } else if (is(n, "annotation")) {
        read_pad_annotation(n);
      }
    }
    // Adds the channels of the layout in force at the end, even if no trace used it. Without this,
    // an ink that carries pressure but has no strokes would be written with an F channel and read
    // back without it.
    out_.channels |= stream_layout(nullptr).bits();
    return std::move(out_);
  }

 private:
  // Throws instead of returning, and is marked so, which lets callers use the value they have just
  // checked straight after the call.
  [[noreturn]] void fail(const xmlNode *node, std::string what) const {
    throw refusal{xml::start_of(node, text_), std::move(what)};
  }

  // Both "#ctx" and "ctx" find the id ctx. The reference points into the map, so callers copy the
  // layout out before anything else is remembered under the same id.
  const channel_layout &find(std::map<std::string, channel_layout> &in, const xmlNode *node, const std::string &ref,
                             const char *kind) {
    const std::string id = !ref.empty() && ref[0] == '#' ? ref.substr(1) : ref;
    const auto it = in.find(id);
    if (it == in.end()) fail(node, quoted(ref) + " names no " + kind);
    return it->second;
  }

  // An element without xml:id is not kept and cannot be referred to; a repeated id replaces the
  // earlier layout.
  void remember(std::map<std::string, channel_layout> &in, const xmlNode *node, const channel_layout &layout) {
    if (auto id = attribute(node, "id", reinterpret_cast<const char *>(XML_XML_NAMESPACE))) in[*id] = layout;
  }

  void read_definitions(const xmlNode *definitions) {
    for (const xmlNode *n = definitions->children; n; n = n->next) {
      if (is(n, "traceFormat")) {
        read_trace_format(n);
        // Counts formats standing directly in definitions, with or without an id; formats inside a
        // context are left out. stream_layout depends on the difference.
        ++defined_formats_;
      } else if (is(n, "context")) {
        read_context(n, false);
      }
    }
  }

  channel_layout read_trace_format(const xmlNode *format) {
    channel_layout layout;
    // The two-value default must be cleared first, because here places come from counting the
    // channels and -1 has to show that X or Y was not named.
    layout.count = 0;
    layout.x = layout.y = -1;
    std::map<std::string, bool> seen;
    auto add = [&](const xmlNode *channel, bool intermittent) {
      const auto name = attribute(channel, "name");
      if (!name) fail(channel, "a <channel> without a name");
      if (!seen.emplace(*name, true).second) fail(channel, "the channel " + quoted(*name) + " is named twice");
      if (intermittent) {
        ++layout.optional;
        return;
      }
      // The channel's place is the number of regular channels before it. For T, Y, X this gives t
      // = 0, y = 1, x = 2, so the point "7 2 1" is x 1, y 2, time 7.
      const int at = int(layout.count++);
      if (*name == "X") layout.x = at;
      if (*name == "Y") layout.y = at;
      if (*name == "F") layout.f = at;
      if (*name == "T") layout.t = at;
    };
    for (const xmlNode *n = format->children; n; n = n->next) {
      if (is(n, "channel")) add(n, false);
      if (is(n, "intermittentChannels"))
        for (const xmlNode *c = n->children; c; c = c->next)
          if (is(c, "channel")) add(c, true);
    }
    if (layout.x < 0 || layout.y < 0) fail(format, "the trace format has no X and Y channels");
    remember(formats_, format, layout);
    return layout;
  }

  // The context's channels: its own trace format, else the one it names,
  // else those of the context it refers to, else those in force around it.
  channel_layout read_context(const xmlNode *context, bool in_stream) {
    // The steps run from weakest to strongest source and each overwrites the last. All references
    // are still looked up, so an unknown contextRef is refused even where the context has a format
    // of its own.
    std::optional<channel_layout> layout;
    if (auto ref = attribute(context, "contextRef")) layout = find(contexts_, context, *ref, "context");
    if (auto ref = attribute(context, "traceFormatRef")) layout = find(formats_, context, *ref, "trace format");
    for (const xmlNode *n = context->children; n; n = n->next)
      if (is(n, "traceFormat")) layout = read_trace_format(n);
    // A context inside definitions falls back to plain X and Y, since no stream surrounds it
    // there.
    if (!layout) layout = in_stream ? stream_layout(nullptr) : channel_layout{};
    remember(contexts_, context, *layout);
    return *layout;
  }

  // The channels a trace without a contextRef of its own takes.
  channel_layout stream_layout(const channel_layout *group) const {
    if (group) return *group;
    if (current_) return *current_;
    // Both conditions matter: two formats sharing an id leave one map entry but a count of 2, and
    // a format inside a defined context fills the map but leaves the count at 0. In either case
    // the traces get plain X and Y.
    if (defined_formats_ == 1 && formats_.size() == 1) return formats_.begin()->second;
    return channel_layout{};
  }

  void read_group(const xmlNode *group, const channel_layout *outer) {
    std::optional<channel_layout> own;
    if (auto ref = attribute(group, "contextRef")) own = find(contexts_, group, *ref, "context");
    // The pointer refers to this call's own or to a caller's, both of which outlive the nested
    // calls. Null means no enclosing group named a context, and stream_layout then decides.
    const channel_layout *layout = own ? &*own : outer;
    for (const xmlNode *n = group->children; n; n = n->next) {
      if (is(n, "trace")) read_trace(n, layout);
      if (is(n, "traceGroup")) read_group(n, layout);
    }
  }

  void read_pad_annotation(const xmlNode *annotation) {
    const auto type = attribute(annotation, "type");
    uint32_t *field = !type                    ? nullptr
                      : *type == "padWidth"      ? &out_.pad_width
                      : *type == "padHeight"     ? &out_.pad_height
                      : *type == "padResolution" ? &out_.pad_resolution
                                                 : nullptr;
    if (!field) return;
    const std::string text = content(annotation);
    const std::string_view value = trim(text);
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), *field);
    // from_chars takes no sign for an unsigned field, so "-5" fails, and the end check catches
    // trailing text as in "12x". Values above 4294967295 fail through ec.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size())
      fail(annotation, "the " + *type + " " + quoted(value) + " is not a whole number of pad units 0..4294967295");
  }

  void read_trace(const xmlNode *trace, const channel_layout *group) {
    channel_layout layout = stream_layout(group);
    if (auto ref = attribute(trace, "contextRef")) layout = find(contexts_, trace, *ref, "context");
    // Tested before the stroke is added, so exactly max_strokes traces are accepted and the next
    // one is refused.
    if (out_.strokes.size() == max_strokes) fail(trace, "more than " + std::to_string(max_strokes) + " traces");
    out_.channels |= layout.bits();
    stroke &s = out_.strokes.emplace_back();
    const std::string values = content(trace);
    // Offsets into the values are places in the document when the trace
    // holds its text as it stands there (no references, no CDATA).
    const size_t first = xml::content_of(trace);
    // With "1&#32;2" the resolved text is shorter than the source, so offsets into it would name
    // wrong columns; faults then name the trace's start tag. The range test comes first because
    // substr throws when the offset lies past the end.
    const bool verbatim = first <= text_.size() && text_.substr(first, values.size()) == values;
    auto fail_at = [&](size_t at, std::string what) -> void {
      throw refusal{verbatim ? first + at : xml::start_of(trace, text_), std::move(what)};
    };
    // A blank trace is an empty stroke. Without this return it would be split into one point with
    // no values and refused.
    if (trim(values).empty()) return;
    size_t at = 0;
    // The bound includes the end so that "1 2," yields a last, empty piece at offset 4, which
    // read_point refuses. Without a trailing comma, at ends one past the size and the loop stops.
    while (at <= values.size()) {
      size_t end = values.find(',', at);
      if (end == std::string::npos) end = values.size();
      read_point(std::string_view(values).substr(at, end - at), at, layout, s, fail_at);
      at = end + 1;
    }
  }

  template <class Fail>
  void read_point(std::string_view point, size_t base, const channel_layout &layout, stroke &s, Fail &fail_at) {
    // The count runs across all traces of the document, not per stroke, and is checked before the
    // point is parsed or stored.
    if (++points_ > max_points) fail_at(base, "more than " + std::to_string(max_points) + " points");
    pen_point p;
    size_t count = 0;
    size_t i = 0;
    while (i < point.size() && is_space(point[i])) ++i;
    const size_t point_start = base + i;
    while (i < point.size()) {
      size_t j = i;
      while (j < point.size() && !is_space(point[j])) ++j;
      const int channel = int(count++);
      // Values past the regular channels are counted but not parsed; the test after the loop
      // decides whether the format allows that many.
      if (count <= layout.count) read_value(point.substr(i, j - i), base + i, channel, layout, p, fail_at);
      i = j;
      while (i < point.size() && is_space(point[i])) ++i;
    }
    if (count < layout.count || count > layout.count + layout.optional)
      fail_at(point_start, "a point with " + std::to_string(count) + " values where the trace format has " +
                               std::to_string(layout.count));
    s.points.push_back(p);
  }

  template <class Fail>
  void read_value(std::string_view token, size_t at, int channel, const channel_layout &layout, pen_point &p,
                  Fail &fail_at) {
    // Values of other channels are not checked at all, so text such as 'x is accepted there.
    if (channel != layout.x && channel != layout.y && channel != layout.f && channel != layout.t) return;
    const char *name = channel == layout.x ? "X" : channel == layout.y ? "Y" : channel == layout.f ? "F" : "T";
    std::string_view digits = token;
    // from_chars accepts a minus but no plus, which documents may use, as in "+1e3".
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    auto number = [&](auto &value) {
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      // An out-of-range result is let through here so that "1e999" is reported below as not
      // finite. The words inf and nan do parse, which is why isfinite is needed too.
      if (digits.empty() || end != digits.data() + digits.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        fail_at(at, std::string("the ") + name + " value " + quoted(token) + " is not a number");
      if (ec == std::errc::result_out_of_range || !std::isfinite(value))
        fail_at(at, std::string("the ") + name + " value " + quoted(token) + " is not a finite number");
    };
    if (channel == layout.f) {
      float f = 0;
      number(f);
      if (!(f >= 0 && f <= 1)) fail_at(at, "the F value " + quoted(token) + " is outside 0..1");
      p.pressure = f;
      return;
    }
    double v = 0;
    number(v);
    if (channel == layout.x) {
      p.x = v;
    } else if (channel == layout.y) {
      p.y = v;
    } else {
      // Rounding precedes the range test, so 1.6 becomes 2. The test must precede the cast,
      // because converting a double outside uint32_t's range is undefined.
      const double ms = std::nearbyint(v);
      if (!(ms >= 0 && ms <= double(std::numeric_limits<uint32_t>::max())))
        fail_at(at, "the T value " + quoted(token) + " is outside 0..4294967295 ms");
      p.time_ms = uint32_t(ms);
    }
  }

  std::string_view text_;
  std::map<std::string, channel_layout> formats_;
  std::map<std::string, channel_layout> contexts_;
  std::optional<channel_layout> current_;
  size_t defined_formats_ = 0;
  size_t points_ = 0;
  ink out_;
};

inkml_read_result refused(xml::place where, const std::string &what) {
  inkml_read_result r;
  r.line = where.line;
  r.column = where.column;
  r.error = "line " + std::to_string(where.line) + ", column " + std::to_string(where.column) + ": " + what;
  return r;
}

}  // namespace

// Faults come by two routes: the parser's already carry line and column, while the walk throws
// byte offsets that are turned into a place here, so that the text is scanned just once, on
// failure.
inkml_read_result read_inkml(std::string_view text) {
  try {
    // Checked before parsing, which also keeps the length within the int that xml::parse passes to
    // libxml2.
    if (text.size() > max_inkml_bytes)
      return refused({}, "the document has " + std::to_string(text.size()) + " bytes, more than " +
                                   std::to_string(max_inkml_bytes));
    xml::parsed parsed = xml::parse(text);
    if (parsed.error) return refused(parsed.error->where, parsed.error->what);
    const xmlNode *root = xmlDocGetRootElement(parsed.doc.get());
    if (!root) return refused({}, "the document has no root element");
    inkml_read_result r;
    // The walk uses raw node pointers owned by parsed.doc, so parsed has to stay alive until read
    // returns.
    r.value = reader(text).read(root);
    return r;
  } catch (const refusal &e) {
    return refused(xml::place_of(text, e.offset), e.what);
  } catch (const std::bad_alloc &) {
    return refused({}, "out of memory");
  }
}

}  // namespace quillmere::ink
