#include "registry/reg_text.h"

#include <cstdio>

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

void format_key(const key_node &key, const std::string &path, bool is_root, std::string &out) {
  if (!is_root || !key.values.empty() || key.last_write) {
    out += '\n';
    out += '[' + path + "]\n";
    if (key.last_write) {
      char stamp[40];
      std::snprintf(stamp, sizeof stamp, "%.*s%016llx\n", int(stamp_prefix.size()), stamp_prefix.data(),
                    static_cast<unsigned long long>(key.last_write));
      out += stamp;
    }
    for (const auto &v : key.values) format_value(v, out);
  }
  for (const auto &[folded, sub] : key.subkeys) format_key(*sub, path + '\\' + to_utf8(sub->name), false, out);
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

void parse_value_line(view line, key_node &key) {
  reg_value v;
  if (line.front() == u'@') {
    line.remove_prefix(1);
  } else if (!read_quoted(line, v.name)) {
    return;
  }
  line = trim(line);
  if (line.empty() || line.front() != u'=') return;
  line.remove_prefix(1);
  if (!parse_data(line, v)) return;
  if (reg_value *existing = key.find_value(v.name)) {
    *existing = std::move(v);
  } else {
    key.values.push_back(std::move(v));
  }
}

// The key a [section] names, created as needed; null for another hive's.
key_node *section_key(view path, key_node &root) {
  size_t slash = path.find(u'\\');
  view hive = path.substr(0, slash);
  if (!same_name(hive, root.name)) return nullptr;
  key_node *node = &root;
  while (slash != view::npos) {
    path.remove_prefix(slash + 1);
    slash = path.find(u'\\');
    view part = path.substr(0, slash);
    if (part.empty()) continue;
    bool created;
    node = &node->ensure_subkey(part, created);
  }
  return node;
}

std::u16string decode_file(std::string_view bytes) {
  std::u16string text;
  if (bytes.size() >= 2 && BYTE(bytes[0]) == 0xFF && BYTE(bytes[1]) == 0xFE) {
    // A UTF-16 export straight from regedit.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += char16_t(BYTE(bytes[i]) | (BYTE(bytes[i + 1]) << 8));
    return text;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (from_utf8(bytes, text)) return text;
  // Not UTF-8: read it as Latin-1 rather than lose it.
  text.clear();
  for (char c : bytes) text += char16_t(BYTE(c));
  return text;
}

}  // namespace

std::string format_hive(const key_node &root) {
  std::string out(header_line);
  out += '\n';
  format_key(root, to_utf8(root.name), true, out);
  return out;
}

void parse_hive(std::string_view file_text, key_node &root) {
  std::u16string text = decode_file(file_text);
  key_node *current = nullptr;
  view rest = text;
  std::u16string joined;
  while (!rest.empty()) {
    size_t nl = rest.find(u'\n');
    view line = trim(rest.substr(0, nl));
    rest.remove_prefix(nl == view::npos ? rest.size() : nl + 1);
    if (line.empty()) continue;
    if (line.front() == u'[') {
      current = nullptr;
      if (line.size() >= 2 && line.back() == u']' && line[1] != u'-')
        current = section_key(line.substr(1, line.size() - 2), root);
      continue;
    }
    if (!current) continue;
    if (line.front() == u';') {
      uint64_t stamp;
      if (starts_with_folded(line, u";LastWrite=") && read_number(line.substr(stamp_prefix.size()), stamp, 16))
        current->last_write = stamp;
      continue;
    }
    // Hex data may continue over lines ending in a backslash.
    if (line.back() == u'\\' && line.find(u"=hex") != view::npos) {
      joined.assign(line.substr(0, line.size() - 1));
      while (!rest.empty()) {
        size_t next_nl = rest.find(u'\n');
        view next = trim(rest.substr(0, next_nl));
        rest.remove_prefix(next_nl == view::npos ? rest.size() : next_nl + 1);
        bool more = !next.empty() && next.back() == u'\\';
        joined.append(more ? next.substr(0, next.size() - 1) : next);
        if (!more) break;
      }
      parse_value_line(joined, *current);
      continue;
    }
    parse_value_line(line, *current);
  }
}

}  // namespace qm::registry
