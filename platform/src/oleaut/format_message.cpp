// FormatMessageW/A: message lookup, inserts (%1..%99 with printf formats),
// escapes (%n %0 %% %. %! %space %t %r) and line handling (line breaks kept
// as CR LF, replaced by spaces, or re-wrapped at a width).
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/api_entry.h"
#include "oleaut/system_messages.h"


namespace {

using text = std::u16string;

// UTF-8 <-> UTF-16 for the narrow entry point and narrow inserts.
text from_narrow(const char *s, size_t n = std::string::npos) {
  text out;
  if (!s) return out;
  if (n == std::string::npos) n = std::strlen(s);
  for (size_t i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int extra;
    if (c < 0x80) cp = c, extra = 0;
    else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, extra = 1;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, extra = 2;
    else if ((c & 0xF8) == 0xF0) cp = c & 0x07, extra = 3;
    else cp = 0xFFFD, extra = 0;
    ++i;
    for (int k = 0; k < extra; ++k, ++i) {
      if (i >= n || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
        cp = 0xFFFD;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

std::string to_narrow(const text &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

text widen_ascii(const char *s) {
  text out;
  for (; *s; ++s) out.push_back(char16_t(static_cast<unsigned char>(*s)));
  return out;
}

// The insert arguments: an array of DWORD_PTR, or a va_list read in order.
class insert_arguments {
 public:
  insert_arguments(va_list *list, bool is_array) : array_(is_array ? reinterpret_cast<DWORD_PTR *>(list) : nullptr) {
    if (list && !is_array) {
      va_copy(list_, *list);
      have_list_ = true;
    }
  }
  ~insert_arguments() {
    if (have_list_) va_end(list_);
  }
  insert_arguments(const insert_arguments &) = delete;
  insert_arguments &operator=(const insert_arguments &) = delete;

  bool available() const { return array_ || have_list_; }

  // Argument `index` (0-based) of the insert list.
  DWORD_PTR at(size_t index) {
    if (array_) return array_[index];
    while (fetched_.size() <= index) fetched_.push_back(va_arg(list_, DWORD_PTR));
    return fetched_[index];
  }

 private:
  DWORD_PTR *array_;
  va_list list_;
  bool have_list_ = false;
  std::vector<DWORD_PTR> fetched_;
};

// One insert, "%n!format!": a printf conversion of argument n (and of the
// arguments after it that '*' widths and precisions take).
bool format_insert(const text &directive, size_t &next_arg, insert_arguments &args, bool wide_api, text &out) {
  std::string flags;
  size_t i = 0;
  while (i < directive.size() && std::strchr("-+ #0", char(directive[i]))) flags.push_back(char(directive[i++]));
  auto number = [&](std::string &dst) {
    if (i < directive.size() && directive[i] == u'*') {
      dst = std::to_string(int(args.at(next_arg++)));
      ++i;
      return;
    }
    while (i < directive.size() && directive[i] >= u'0' && directive[i] <= u'9') dst.push_back(char(directive[i++]));
  };
  std::string width, precision;
  number(width);
  bool has_precision = false;
  if (i < directive.size() && directive[i] == u'.') {
    has_precision = true;
    ++i;
    number(precision);
  }
  enum { normal, narrow, wide_str, big } size = normal;
  if (directive.compare(i, 3, u"I64") == 0) size = big, i += 3;
  else if (directive.compare(i, 3, u"I32") == 0) i += 3;
  else if (directive.compare(i, 2, u"ll") == 0) size = big, i += 2;
  else if (i < directive.size() && directive[i] == u'I') size = big, ++i;
  else if (i < directive.size() && directive[i] == u'h') size = narrow, ++i;
  else if (i < directive.size() && (directive[i] == u'l' || directive[i] == u'w')) size = wide_str, ++i;
  if (i + 1 != directive.size()) return false;
  char16_t conversion = directive[i];
  DWORD_PTR value = args.at(next_arg++);
  std::string head = "%" + flags + width + (has_precision ? "." + precision : "");
  char buf[128];
  switch (conversion) {
    case u's':
    case u'S': {
      bool is_wide = conversion == u's' ? (size == wide_str || (size != narrow && wide_api))
                                        : (size == wide_str || (size != narrow && !wide_api));
      text s = is_wide ? (value ? text(reinterpret_cast<const char16_t *>(value)) : u"(null)")
                       : from_narrow(value ? reinterpret_cast<const char *>(value) : "(null)");
      if (has_precision) {
        size_t p = std::stoul(precision.empty() ? "0" : precision);
        if (s.size() > p) s.resize(p);
      }
      size_t w = width.empty() ? 0 : std::stoul(width);
      if (s.size() < w) {
        if (flags.find('-') != std::string::npos) s.append(w - s.size(), u' ');
        else s.insert(0, w - s.size(), u' ');
      }
      out += s;
      return true;
    }
    case u'c':
    case u'C': {
      text s(1, char16_t(value & 0xFFFF));
      size_t w = width.empty() ? 0 : std::stoul(width);
      if (s.size() < w) {
        if (flags.find('-') != std::string::npos) s.append(w - s.size(), u' ');
        else s.insert(0, w - s.size(), u' ');
      }
      out += s;
      return true;
    }
    case u'd':
    case u'i':
      if (size == big) std::snprintf(buf, sizeof buf, (head + "lld").c_str(), static_cast<long long>(value));
      else if (size == narrow) std::snprintf(buf, sizeof buf, (head + "d").c_str(), int(short(value)));
      else std::snprintf(buf, sizeof buf, (head + "d").c_str(), int(int32_t(value)));
      break;
    case u'u':
    case u'x':
    case u'X':
    case u'o': {
      char c = char(conversion);
      if (size == big) std::snprintf(buf, sizeof buf, (head + "ll" + c).c_str(), static_cast<unsigned long long>(value));
      else if (size == narrow) std::snprintf(buf, sizeof buf, (head + c).c_str(), unsigned(uint16_t(value)));
      else std::snprintf(buf, sizeof buf, (head + c).c_str(), unsigned(uint32_t(value)));
      break;
    }
    case u'p': std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(value)); break;
    default: return false;
  }
  out += widen_ascii(buf);
  return true;
}

// Expands the message. Returns false (ERROR_INVALID_PARAMETER) on a bad
// insert or a missing argument list.
bool expand(const text &source, DWORD flags, insert_arguments &args, bool wide_api, text &out) {
  DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  bool ignore_inserts = flags & FORMAT_MESSAGE_IGNORE_INSERTS;
  // Hard breaks (%n) survive re-wrapping; they are marked with U+FFFF while
  // expanding and turned into CR LF at the end.
  constexpr char16_t hard_break = 0xFFFF;
  for (size_t i = 0; i < source.size(); ++i) {
    char16_t c = source[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < source.size() && source[i + 1] == u'\n') ++i;
      if (width == FORMAT_MESSAGE_MAX_WIDTH_MASK) out.push_back(u' ');
      else out.push_back(hard_break);
      continue;
    }
    if (c != u'%') {
      out.push_back(c);
      continue;
    }
    if (++i >= source.size()) return false;
    char16_t e = source[i];
    if (e >= u'1' && e <= u'9') {
      size_t start = i - 1;
      size_t n = e - u'0';
      if (i + 1 < source.size() && source[i + 1] >= u'0' && source[i + 1] <= u'9') n = n * 10 + (source[++i] - u'0');
      text directive = u"s";
      if (i + 1 < source.size() && source[i + 1] == u'!') {
        size_t close = source.find(u'!', i + 2);
        if (close == text::npos) return false;
        directive = source.substr(i + 2, close - i - 2);
        i = close;
      }
      if (ignore_inserts) {
        out += source.substr(start, i - start + 1);
        continue;
      }
      if (!args.available()) return false;
      size_t next_arg = n - 1;
      if (!format_insert(directive, next_arg, args, wide_api, out)) return false;
      continue;
    }
    switch (e) {
      case u'0': i = source.size(); break;
      case u'n': out.push_back(hard_break); break;
      case u't': out.push_back(u'\t'); break;
      case u'r': out.push_back(u'\r'); break;
      case u'%':
        if (ignore_inserts) out += u"%%";
        else out.push_back(u'%');
        break;
      default: out.push_back(e); break;  // %. %! "% " and any other character stand for themselves
    }
  }
  if (width && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) {
    // Re-wrap: break at the last space of every line longer than width.
    text wrapped;
    size_t line_start = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i] == hard_break) {
        wrapped.append(out, line_start, i - line_start + 1);
        line_start = i + 1;
        continue;
      }
      if (i - line_start >= width) {
        size_t cut = out.rfind(u' ', i);
        if (cut == text::npos || cut < line_start) cut = i;
        wrapped.append(out, line_start, cut - line_start);
        wrapped.push_back(hard_break);
        line_start = out[cut] == u' ' ? cut + 1 : cut;
      }
    }
    wrapped.append(out, line_start, text::npos);
    out = wrapped;
  }
  text final_text;
  for (char16_t c : out) {
    if (c == hard_break) final_text += u"\r\n";
    else final_text.push_back(c);
  }
  out = final_text;
  return true;
}

bool language_available(DWORD language) {
  WORD primary = PRIMARYLANGID(language);
  return language == 0 || primary == LANG_NEUTRAL || primary == LANG_ENGLISH;
}

// The message template, or 0 with the error code for GetLastError.
DWORD find_template(DWORD flags, LPCVOID source, DWORD id, DWORD language, bool wide_api, text &out) {
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    if (!source) return ERROR_INVALID_PARAMETER;
    out = wide_api ? text(static_cast<const char16_t *>(source)) : from_narrow(static_cast<const char *>(source));
    return ERROR_SUCCESS;
  }
  bool from_module = (flags & FORMAT_MESSAGE_FROM_HMODULE) && source;
  bool from_system = (flags & FORMAT_MESSAGE_FROM_SYSTEM) || ((flags & FORMAT_MESSAGE_FROM_HMODULE) && !source);
  if (!from_module && !from_system) return ERROR_INVALID_PARAMETER;
  // No module of this layer carries a message table.
  if (!from_system) return ERROR_RESOURCE_TYPE_NOT_FOUND;
  if (!language_available(language)) return ERROR_RESOURCE_LANG_NOT_FOUND;
  const char16_t *message = qm::oleaut::system_message(id);
  if (!message) return ERROR_MR_MID_NOT_FOUND;
  out = message;
  return ERROR_SUCCESS;
}

// Shared by both entry points: the formatted text, or 0 and an error code.
DWORD format(DWORD flags, LPCVOID source, DWORD id, DWORD language, va_list *arguments, bool wide_api, text &out) {
  text message;
  DWORD error = find_template(flags, source, id, language, wide_api, message);
  if (error) return error;
  insert_arguments args(arguments, flags & FORMAT_MESSAGE_ARGUMENT_ARRAY);
  if (!expand(message, flags, args, wide_api, out)) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

template <class Char> DWORD deliver(DWORD flags, const std::basic_string<Char> &result, Char *buffer, DWORD size) {
  DWORD length = DWORD(result.size());
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    SIZE_T chars = length + 1 > size ? length + 1 : size;
    auto *block = static_cast<Char *>(LocalAlloc(LMEM_FIXED, chars * sizeof(Char)));
    if (!block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(block, result.c_str(), (length + 1) * sizeof(Char));
    *reinterpret_cast<Char **>(buffer) = block;
    return length;
  }
  if (length + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, result.c_str(), (length + 1) * sizeof(Char));
  return length;
}

template <class Char>
DWORD format_message(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, Char *lpBuffer,
                     DWORD nSize, va_list *Arguments, bool wide_api) {
  if (!lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) *reinterpret_cast<Char **>(lpBuffer) = nullptr;
  text result;
  DWORD error = format(dwFlags, lpSource, dwMessageId, dwLanguageId, Arguments, wide_api, result);
  if (error) {
    SetLastError(error);
    return 0;
  }
  if constexpr (sizeof(Char) == sizeof(char16_t)) {
    return deliver(dwFlags, std::basic_string<Char>(result.begin(), result.end()), lpBuffer, nSize);
  } else {
    return deliver(dwFlags, to_narrow(result), lpBuffer, nSize);
  }
}

}  // namespace

QM_API DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                   LPWSTR lpBuffer, DWORD nSize, va_list *Arguments) {
  qm::api_entry();
  return format_message(dwFlags, lpSource, dwMessageId, dwLanguageId, lpBuffer, nSize, Arguments, true);
}

QM_API DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                   LPSTR lpBuffer, DWORD nSize, va_list *Arguments) {
  qm::api_entry();
  return format_message(dwFlags, lpSource, dwMessageId, dwLanguageId, lpBuffer, nSize, Arguments, false);
}
