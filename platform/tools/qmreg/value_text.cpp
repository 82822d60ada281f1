/*
 * Translates registry types and data between command-line text and the stored bytes. A table of
 * types serves both directions of the name lookup. encode_data builds the byte layout for each
 * type, and display_data reads it back into text, showing plain hex when the type has no form of
 * its own or a number has the wrong size. String data is handled as little-endian UTF-16 units in
 * both directions.
 */
#include "value_text.h"

#include <cstdio>
#include <cstring>

namespace qmreg {

namespace {

struct type_entry {
  DWORD type;
  const char16_t *name;
};
constexpr type_entry types[] = {
    {REG_NONE, u"REG_NONE"},           {REG_SZ, u"REG_SZ"},
    {REG_EXPAND_SZ, u"REG_EXPAND_SZ"}, {REG_BINARY, u"REG_BINARY"},
    {REG_DWORD, u"REG_DWORD"},         {REG_DWORD_BIG_ENDIAN, u"REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, u"REG_LINK"},           {REG_MULTI_SZ, u"REG_MULTI_SZ"},
    {REG_QWORD, u"REG_QWORD"},
};

std::u16string ascii(const char *text) { return std::u16string(text, text + std::strlen(text)); }

// Writes each unit low byte first and ends with a null unit, so "A" becomes 41 00 00 00 and empty
// text still gives two bytes.
void append_units(std::vector<BYTE> &out, const std::u16string &text) {
  for (char16_t u : text) {
    out.push_back(BYTE(u & 0xFF));
    out.push_back(BYTE(u >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

// Decimal, or hexadecimal after 0x, as reg.exe accepts numbers.
bool parse_number(const std::u16string &text, unsigned long long max, unsigned long long &out) {
  if (text.empty()) return false;
  unsigned base = 10;
  size_t i = 0;
  // At least one digit must follow the prefix. A bare "0x" stays in base 10 and is refused at the
  // x.
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) base = 16, i = 2;
  out = 0;
  for (; i < text.size(); ++i) {
    char16_t c = text[i];
    unsigned digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else return false;
    // Tests before multiplying, so the sum can never pass max or wrap. For 4294967296 with a
    // 32-bit max, out is 429496729 at the last digit 6, above (4294967295 - 6) / 10 = 429496728,
    // so it is refused.
    if (out > (max - digit) / base) return false;
    out = out * base + digit;
  }
  return true;
}

// Reads from pos up to a null unit and leaves pos just past it, so repeated calls walk through a
// list of strings.
std::u16string units_until_terminator(const std::vector<BYTE> &data, size_t &pos) {
  std::u16string text;
  for (; pos + 1 < data.size(); pos += 2) {
    char16_t u = char16_t(data[pos] | (data[pos + 1] << 8));
    if (!u) {
      pos += 2;
      return text;
    }
    text += u;
  }
  // With no terminator the text runs to the end of the data. Moving pos there also skips an odd
  // last byte, which cannot form a unit.
  pos = data.size();
  return text;
}

}  // namespace

bool type_from_name(const std::u16string &name, DWORD &type) {
  for (const auto &t : types) {
    std::u16string candidate = t.name;
    if (candidate.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      char16_t c = name[i] >= u'a' && name[i] <= u'z' ? char16_t(name[i] - 32) : name[i];
      same = c == candidate[i];
    }
    // REG_LINK is in the table so that output can name it, but it is not accepted as input.
    if (same && t.type != REG_LINK) {
      type = t.type;
      return true;
    }
  }
  return false;
}

std::u16string type_name(DWORD type) {
  for (const auto &t : types)
    if (t.type == type) return t.name;
  // A type outside the table is shown by its number, so 32 appears as 0x20.
  char text[32];
  std::snprintf(text, sizeof text, "0x%x", unsigned(type));
  return ascii(text);
}

bool encode_data(DWORD type, const std::u16string &text, const std::u16string &separator, std::vector<BYTE> &out) {
  out.clear();
  unsigned long long number = 0;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      append_units(out, text);
      return true;
    case REG_MULTI_SZ: {
      size_t start = 0;
      while (!text.empty() && start <= text.size()) {
        // An empty separator disables splitting, and the whole text becomes one item.
        size_t end = separator.empty() ? std::u16string::npos : text.find(separator, start);
        std::u16string item = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (item.empty() && end != std::u16string::npos) return false;  // reg.exe refuses empty items
        append_units(out, item);
        if (end == std::u16string::npos) break;
        start = end + separator.size();
      }
      // A further null unit ends the list. With the separator \0, the text a\0b becomes 61 00 00
      // 00 62 00 00 00 00 00.
      out.push_back(0);
      out.push_back(0);
      return true;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
      // Empty text skips the parsing and leaves number at 0, so four zero bytes are stored.
      if (!text.empty() && !parse_number(text, 0xFFFFFFFFull, number)) return false;
      // For 0x12345678 this gives 78 56 34 12 as REG_DWORD and 12 34 56 78 in the big-endian form.
      for (int i = 0; i < 4; ++i) out.push_back(BYTE(number >> (type == REG_DWORD ? 8 * i : 8 * (3 - i))));
      return true;
    case REG_QWORD:
      if (!text.empty() && !parse_number(text, ~0ull, number)) return false;
      for (int i = 0; i < 8; ++i) out.push_back(BYTE(number >> (8 * i)));
      return true;
    default: {  // REG_BINARY, REG_NONE: hex digits
      if (text.size() % 2) return false;
      for (size_t i = 0; i < text.size(); i += 2) {
        unsigned long long byte;
        // The added prefix makes parse_number read the pair as hex, so "1F" gives 31, and it
        // rejects characters that are not hex digits.
        if (!parse_number(u"0x" + text.substr(i, 2), 0xFF, byte)) return false;
        out.push_back(BYTE(byte));
      }
      return true;
    }
  }
}

std::u16string display_data(DWORD type, const std::vector<BYTE> &data) {
  char number[32];
  size_t pos = 0;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return units_until_terminator(data, pos);
    case REG_MULTI_SZ: {
      std::u16string shown;
      while (pos + 1 < data.size()) {
        std::u16string item = units_until_terminator(data, pos);
        // An empty item is the null that closes the list, so bytes after it are not shown.
        if (item.empty()) break;
        if (!shown.empty()) shown += u"\\0";
        shown += item;
      }
      return shown;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
      if (data.size() == 4) {
        // The top byte is made unsigned before the shift, because shifting a value of 0x80 or more
        // by 24 would not fit a signed int.
        unsigned v = type == REG_DWORD ? data[0] | (data[1] << 8) | (data[2] << 16) | (unsigned(data[3]) << 24)
                                       : data[3] | (data[2] << 8) | (data[1] << 16) | (unsigned(data[0]) << 24);
        std::snprintf(number, sizeof number, "0x%x", v);
        return ascii(number);
      }
      break;
    case REG_QWORD:
      if (data.size() == 8) {
        unsigned long long v = 0;
        // Starts from the last byte, the most significant one, so each shift makes room for the
        // next lower byte.
        for (int i = 7; i >= 0; --i) v = (v << 8) | data[size_t(i)];
        std::snprintf(number, sizeof number, "0x%llx", v);
        return ascii(number);
      }
      break;
    default:
      break;
  }
  std::u16string hex;
  for (BYTE b : data) {
    std::snprintf(number, sizeof number, "%02X", b);
    hex += ascii(number);
  }
  return hex;
}

}  // namespace qmreg
