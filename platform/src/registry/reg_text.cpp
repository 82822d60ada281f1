#include "registry/reg_text.h"

#include <cstdio>

#include "text/utf.h"

#include "registry/text_codec.h"

namespace qm::registry {

namespace {

constexpr std::string_view header_line = "Windows Registry Editor Version 5.00";
constexpr std::string_view stamp_prefix = ";LastWrite=";
constexpr size_t wrap_column = 77;

std::string quoted(std::u16string_view text) {
  std::string out = "\"";
  for (char c : to_utf8(text)) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// REG_SZ data that the quoted form gives back byte for byte: well-formed
// UTF-16 with exactly one terminator, at the end, and no line breaks.
bool quotable_string(const std::vector<BYTE> &data, std::u16string &text) {
  if (data.size() < 2 || data.size() % 2) return false;
  text.assign(data.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
  if (text.back() != u'\0') return false;
  text.pop_back();
  for (char16_t u : text)
    if (u == u'\0' || u == u'\r' || u == u'\n') return false;
  return is_well_formed(text);
}

void append_hex(std::string &line, std::string &out, const std::vector<BYTE> &data) {
  char byte[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    line += byte;
    if (i + 1 < data.size()) {
      line += ',';
      if (line.size() >= wrap_column) {
        out += line;
        out += "\\\n";
        line = "  ";
      }
    }
  }
}

void format_value(const reg_value &v, std::string &out) {
  std::string line = v.name.empty() ? std::string("@") : quoted(v.name);
  line += '=';
  std::u16string text;
  if (v.type == REG_SZ && quotable_string(v.data, text)) {
    line += quoted(text);
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "dword:%08x",
                  unsigned(v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (unsigned(v.data[3]) << 24)));
    line += digits;
  } else {
    if (v.type == REG_BINARY) {
      line += "hex:";
    } else {
      char prefix[24];
      std::snprintf(prefix, sizeof prefix, "hex(%x):", unsigned(v.type));
      line += prefix;
    }
    append_hex(line, out, v.data);
  }
  out += line;
  out += '\n';
}

// Text kept as it was read. A kept line that ends in a backslash is followed
// by an empty line, so that reading it again does not join the next line to it.
void put_kept(const std::string &text, std::string &out) {
  out += text;
  out += '\n';
  if (!text.empty() && text.back() == '\\') out += '\n';
}

// A key's [section]. Keys with nothing of their own (no values, stamp or
// unread lines) that have subkeys get none: the sections below imply them,
// and writing every level's full path would make a deep tree's file grow
// with the square of its depth.
void format_section(const key_node &key, const std::string &path, bool is_root, std::string &out) {
  bool own_content = !key.values.empty() || key.last_write || !key.unread_lines.empty();
  if (!own_content && (is_root || !key.subkeys.empty())) return;
  out += '\n';
  out += '[' + path + "]\n";
  if (key.last_write) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%.*s%016llx\n", int(stamp_prefix.size()), stamp_prefix.data(),
                  static_cast<unsigned long long>(key.last_write));
    out += stamp;
  }
  for (const auto &v : key.values) {
    if (v.verbatim.empty()) format_value(v, out);
    else put_kept(v.verbatim, out);
  }
  for (const auto &line : key.unread_lines) put_kept(line, out);
}

// Depth first, in the subkeys' sorted order, with a stack of its own: a tree
// from a file is as deep as the file says.
void format_tree(const key_node &root, std::string &out) {
  using subkey_iterator = decltype(root.subkeys)::const_iterator;
  struct level {
    const key_node *key;
    subkey_iterator next;
    size_t path_size;
  };
  std::string path = to_utf8(root.name);
  format_section(root, path, true, out);
  std::vector<level> stack{{&root, root.subkeys.begin(), path.size()}};
  while (!stack.empty()) {
    level &top = stack.back();
    if (top.next == top.key->subkeys.end()) {
      stack.pop_back();
      continue;
    }
    const key_node &sub = *(top.next++)->second;
    path.resize(top.path_size);
    path += '\\';
    path += sub.verbatim_name.empty() ? to_utf8(sub.name) : sub.verbatim_name;
    format_section(sub, path, false, out);
    stack.push_back({&sub, sub.subkeys.begin(), path.size()});
  }
}

// ---- parsing, on UTF-16 text ----

using view = std::u16string_view;

view trim(view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r')) s.remove_suffix(1);
  return s;
}

bool starts_with_folded(view s, view prefix) {
  return s.size() >= prefix.size() && same_name(s.substr(0, prefix.size()), prefix);
}

// Reads a quoted string at the start of s ("..." with \-escapes); leaves s after it.
bool read_quoted(view &s, std::u16string &out) {
  if (s.empty() || s.front() != u'"') return false;
  out.clear();
  for (size_t i = 1; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c == u'\\' && i + 1 < s.size()) {
      out += s[++i];
    } else if (c == u'"') {
      s.remove_prefix(i + 1);
      return true;
    } else {
      out += c;
    }
  }
  return false;
}

int hex_digit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool read_number(view s, uint64_t &out, size_t max_digits) {
  s = trim(s);
  if (s.empty() || s.size() > max_digits) return false;
  out = 0;
  for (char16_t c : s) {
    int d = hex_digit(c);
    if (d < 0) return false;
    out = out * 16 + unsigned(d);
  }
  return true;
}

bool read_hex_bytes(view s, std::vector<BYTE> &out) {
  out.clear();
  s = trim(s);
  while (!s.empty()) {
    size_t comma = s.find(u',');
    view item = trim(s.substr(0, comma));
    uint64_t byte;
    if (!read_number(item, byte, 2)) return false;
    out.push_back(BYTE(byte));
    if (comma == view::npos) break;
    s.remove_prefix(comma + 1);
    s = trim(s);
  }
  return true;
}

std::vector<BYTE> string_bytes(std::u16string_view text) {
  std::vector<BYTE> data;
  data.reserve(text.size() * 2 + 2);
  for (char16_t u : text) {
    data.push_back(BYTE(u & 0xFF));
    data.push_back(BYTE(u >> 8));
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

bool parse_data(view s, reg_value &v) {
  s = trim(s);
  std::u16string text;
  if (!s.empty() && s.front() == u'"') {
    if (!read_quoted(s, text)) return false;
    v.type = REG_SZ;
    v.data = string_bytes(text);
    return true;
  }
  if (starts_with_folded(s, u"dword:")) {
    uint64_t n;
    if (!read_number(s.substr(6), n, 8)) return false;
    v.type = REG_DWORD;
    v.data = {BYTE(n), BYTE(n >> 8), BYTE(n >> 16), BYTE(n >> 24)};
    return true;
  }
  // hex:..., hex(N):..., and str(N):"..." for hand-written strings of any type.
  bool is_hex = starts_with_folded(s, u"hex");
  if (!is_hex && !starts_with_folded(s, u"str(")) return false;
  s.remove_prefix(3);
  v.type = REG_BINARY;
  if (!s.empty() && s.front() == u'(') {
    size_t close = s.find(u')');
    uint64_t type;
    if (close == view::npos || !read_number(s.substr(1, close - 1), type, 8)) return false;
    v.type = DWORD(type);
    s.remove_prefix(close + 1);
  } else if (!is_hex) {
    return false;
  }
  if (s.empty() || s.front() != u':') return false;
  s.remove_prefix(1);
  if (is_hex) return read_hex_bytes(s, v.data);
  s = trim(s);
  if (!read_quoted(s, text)) return false;
  v.data = string_bytes(text);
  return true;
}

// The value a line sets, or null when the line is not a value line.
reg_value *parse_value_line(view line, key_node &key) {
  reg_value v;
  if (line.front() == u'@') {
    line.remove_prefix(1);
  } else if (!read_quoted(line, v.name)) {
    return nullptr;
  }
  line = trim(line);
  if (line.empty() || line.front() != u'=') return nullptr;
  line.remove_prefix(1);
  if (!parse_data(line, v)) return nullptr;
  if (reg_value *existing = key.find_value(v.name)) {
    *existing = std::move(v);
    return existing;
  }
  key.values.push_back(std::move(v));
  return &key.values.back();
}

// One line of the file: its text, trimmed, and its bytes as they stand in
// the file (what a write puts back when the text is not written anew).
struct source_line {
  std::u16string text;
  std::string bytes;
  bool ill_formed = false;  // bytes that are not UTF-8: text has U+FFFD for them
};

bool is_space(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_bytes(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_space(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<source_line> split_lines(std::string_view bytes) {
  std::vector<source_line> lines;
  if (bytes.size() >= 2 && BYTE(bytes[0]) == 0xFF && BYTE(bytes[1]) == 0xFE) {
    // A UTF-16 export straight from regedit: written back as UTF-8.
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += char16_t(BYTE(bytes[i]) | (BYTE(bytes[i + 1]) << 8));
    for (view rest = text; !rest.empty();) {
      size_t nl = rest.find(u'\n');
      view line = trim(rest.substr(0, nl));
      rest.remove_prefix(nl == view::npos ? rest.size() : nl + 1);
      lines.push_back({std::u16string(line), to_utf8(line)});
    }
    return lines;
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // A line break byte is never part of a UTF-8 sequence, so each line decodes
  // on its own, and a bad byte spoils nothing beyond itself.
  while (!bytes.empty()) {
    size_t nl = bytes.find('\n');
    std::string_view line = trim_bytes(bytes.substr(0, nl));
    bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
    bool well_formed = qm::text::is_well_formed(line);
    lines.push_back({qm::text::utf8_to_utf16(line), std::string(line), !well_formed});
  }
  return lines;
}

// Why a [section] of this hive cannot be loaded; empty when it can.
std::string limit_broken(const std::vector<view> &parts) {
  if (parts.size() > max_key_depth)
    return "a key " + std::to_string(parts.size()) + " levels deep (at most " + std::to_string(max_key_depth) + ")";
  for (view part : parts)
    if (part.size() > max_key_name_length)
      return "a key name of " + std::to_string(part.size()) + " characters (at most " +
             std::to_string(max_key_name_length) + ")";
  return {};
}

// The names in a section's path after the hive's, empty ones left out.
std::vector<view> path_parts(view path) {
  std::vector<view> parts;
  for (size_t slash = path.find(u'\\'); slash != view::npos;) {
    path.remove_prefix(slash + 1);
    slash = path.find(u'\\');
    if (view part = path.substr(0, slash); !part.empty()) parts.push_back(part);
  }
  return parts;
}

std::vector<std::string_view> byte_parts(std::string_view path) {
  std::vector<std::string_view> parts;
  for (size_t slash = path.find('\\'); slash != std::string_view::npos;) {
    path.remove_prefix(slash + 1);
    slash = path.find('\\');
    if (std::string_view part = path.substr(0, slash); !part.empty()) parts.push_back(part);
  }
  return parts;
}

// The key a [section] line names, created as needed; null when the section is
// not one of this hive's keys (problem tells why when it breaks the limits).
key_node *section_key(const source_line &line, key_node &root, std::string &problem) {
  view header = line.text;
  if (header.size() < 2 || header.back() != u']' || header[1] == u'-') return nullptr;
  view path = header.substr(1, header.size() - 2);
  if (!same_name(path.substr(0, path.find(u'\\')), root.name)) return nullptr;
  std::vector<view> parts = path_parts(path);
  if (problem = limit_broken(parts); !problem.empty()) return nullptr;
  // '\' is one byte in the file and one unit in the text: the names line up.
  std::vector<std::string_view> raw;
  if (line.ill_formed) raw = byte_parts(std::string_view(line.bytes).substr(1, line.bytes.size() - 2));
  key_node *node = &root;
  for (size_t i = 0; i < parts.size(); ++i) {
    bool created;
    node = &node->ensure_subkey(parts[i], created);
    if (created && i < raw.size() && !qm::text::is_well_formed(raw[i])) node->verbatim_name = raw[i];
  }
  return node;
}

// Hex data may continue over lines ending in a backslash; a [section] line
// is never a continuation. Returns the line after the value's last.
size_t join_value_lines(const std::vector<source_line> &lines, size_t first, std::u16string &text,
                        std::string &bytes, bool &ill_formed) {
  const source_line &line = lines[first];
  text = line.text;
  bytes = line.bytes;
  ill_formed = line.ill_formed;
  size_t next = first + 1;
  if (text.back() != u'\\' || text.find(u"=hex") == std::u16string::npos) return next;
  text.pop_back();
  for (; next < lines.size() && (lines[next].text.empty() || lines[next].text.front() != u'['); ++next) {
    view more = lines[next].text;
    bool continues = !more.empty() && more.back() == u'\\';
    text.append(continues ? more.substr(0, more.size() - 1) : more);
    if (!lines[next].bytes.empty()) {
      bytes += '\n';
      bytes += lines[next].bytes;
    }
    ill_formed |= lines[next].ill_formed;
    if (!continues) return next + 1;
  }
  return next;
}

}  // namespace

std::string format_hive(const key_node &root) {
  std::string out(header_line);
  out += '\n';
  format_tree(root, out);
  for (const auto &section : root.unread_sections) {
    out += '\n';
    put_kept(section, out);
  }
  return out;
}

std::vector<refused_section> parse_hive(std::string_view file_text, key_node &root) {
  std::vector<source_line> lines = split_lines(file_text);
  std::vector<refused_section> refused;
  key_node *current = nullptr;
  std::string *unread_section = nullptr;
  std::u16string text;
  std::string bytes;
  for (size_t i = 0; i < lines.size();) {
    const source_line &line = lines[i];
    if (line.text.empty()) {
      ++i;
      continue;
    }
    if (line.text.front() == u'[') {
      std::string problem;
      current = section_key(line, root, problem);
      unread_section = nullptr;
      if (!current) {
        // Another hive's, a deletion, or past the limits: kept as it is.
        if (!problem.empty()) refused.push_back({i + 1, problem});
        unread_section = &root.unread_sections.emplace_back(line.bytes);
      }
      ++i;
      continue;
    }
    if (unread_section) {
      *unread_section += '\n';
      *unread_section += line.bytes;
      ++i;
      continue;
    }
    if (!current) {  // the file's header line, and what comes before the first section
      ++i;
      continue;
    }
    uint64_t stamp;
    if (starts_with_folded(line.text, u";LastWrite=") &&
        read_number(view(line.text).substr(stamp_prefix.size()), stamp, 16)) {
      current->last_write = stamp;
      ++i;
      continue;
    }
    bool ill_formed;
    size_t next = join_value_lines(lines, i, text, bytes, ill_formed);
    reg_value *value = text.front() == u';' ? nullptr : parse_value_line(text, *current);
    if (!value) current->unread_lines.push_back(bytes);
    else if (ill_formed) value->verbatim = bytes;
    i = next;
  }
  return refused;
}

}  // namespace qm::registry
