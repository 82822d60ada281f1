// FormatMessageW/A: message lookup, inserts (%1..%99 with printf formats),
// escapes (%n %0 %% %. %! %space %t %r) and line handling (line breaks kept
// as CR LF, replaced by spaces, or re-wrapped at a width).
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "oleaut/system_messages.h"
#include "text/crt_format.h"
#include "text/utf.h"


namespace {

using text = std::u16string;
// The message while it is expanded: UTF-16 units, and hard_break for each
// %n, which re-wrapping keeps and which becomes CR LF at the end (a value no
// unit of text can take).
using marked_text = std::u32string;
constexpr char32_t hard_break = 0x110000;

// The longest message FormatMessage produces, in UTF-16 units without the
// terminator; anything longer fails with ERROR_MORE_DATA before it is built.
constexpr size_t longest_message = 0xFFFF;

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

uint64_t fetch_insert(void *source, size_t index) { return static_cast<insert_arguments *>(source)->at(index); }

// Whether a directive is one FormatMessage takes: printf flags, a width and a
// precision (numbers or '*'), a size prefix and one integer, character or
// string conversion, nothing after it.
bool is_insert_format(const text &directive) {
  size_t i = 0;
  auto skip = [&](const char16_t *set) {
    while (i < directive.size() && std::char_traits<char16_t>::find(set, std::char_traits<char16_t>::length(set), directive[i])) ++i;
  };
  auto number = [&] {
    if (i < directive.size() && directive[i] == u'*') ++i;
    else skip(u"0123456789");
  };
  skip(u"-+ #0");
  number();
  if (i < directive.size() && directive[i] == u'.') {
    ++i;
    number();
  }
  for (const char16_t *prefix : {u"I64", u"I32", u"ll", u"I", u"h", u"l", u"w"}) {
    const size_t n = std::char_traits<char16_t>::length(prefix);
    if (directive.compare(i, n, prefix) == 0) {
      i += n;
      break;
    }
  }
  return i + 1 == directive.size() && std::char_traits<char16_t>::find(u"sScCdiuxXop", 11, directive[i]);
}

// One insert, "%n!format!": the C runtime's printf conversion of argument n
// (and of the arguments after it that '*' widths and precisions take), in the
// entry point's own width, so that %s is a wide string for FormatMessageW and
// a narrow one for FormatMessageA. The insert is measured before it is made:
// false with ERROR_MORE_DATA when it would take the message past its limit.
template <class Char>
DWORD format_insert(const text &directive, size_t first_arg, insert_arguments &args, marked_text &out) {
  if (!is_insert_format(directive)) return ERROR_INVALID_PARAMETER;
  std::basic_string<Char> format(1, Char('%'));
  for (char16_t c : directive) format.push_back(static_cast<Char>(c));
  qm::text::value_cursor measuring(fetch_insert, &args, first_arg);
  qm::text::bounded_output<Char> counter(nullptr, 0);
  if (!qm::text::crt_format(counter, format.c_str(), measuring)) return ERROR_INVALID_PARAMETER;
  if (counter.count() > longest_message - out.size()) return ERROR_MORE_DATA;
  std::basic_string<Char> insert(counter.count(), Char(0));
  qm::text::value_cursor cursor(fetch_insert, &args, first_arg);
  qm::text::bounded_output<Char> sink(insert.data(), insert.size());
  qm::text::crt_format(sink, format.c_str(), cursor);
  if constexpr (sizeof(Char) == sizeof(char16_t)) {
    out.append(insert.begin(), insert.end());
  } else {
    const text wide = qm::text::utf8_to_utf16(insert);
    out.append(wide.begin(), wide.end());
  }
  return out.size() > longest_message ? ERROR_MORE_DATA : ERROR_SUCCESS;
}

// Expands the message into result, or answers the error: ERROR_INVALID_PARAMETER
// for a bad insert or a missing argument list, ERROR_MORE_DATA for a message
// past the limit.
template <class Char>
DWORD expand(const text &source, DWORD flags, insert_arguments &args, text &result) {
  DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  bool ignore_inserts = flags & FORMAT_MESSAGE_IGNORE_INSERTS;
  marked_text out;
  for (size_t i = 0; i < source.size(); ++i) {
    if (out.size() > longest_message) return ERROR_MORE_DATA;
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
    if (++i >= source.size()) return ERROR_INVALID_PARAMETER;
    char16_t e = source[i];
    if (e >= u'1' && e <= u'9') {
      size_t start = i - 1;
      size_t n = e - u'0';
      if (i + 1 < source.size() && source[i + 1] >= u'0' && source[i + 1] <= u'9') n = n * 10 + (source[++i] - u'0');
      text directive = u"s";
      if (i + 1 < source.size() && source[i + 1] == u'!') {
        size_t close = source.find(u'!', i + 2);
        if (close == text::npos) return ERROR_INVALID_PARAMETER;
        directive = source.substr(i + 2, close - i - 2);
        i = close;
      }
      if (ignore_inserts) {
        out.append(source.begin() + start, source.begin() + i + 1);
        continue;
      }
      if (!args.available()) return ERROR_INVALID_PARAMETER;
      if (DWORD error = format_insert<Char>(directive, n - 1, args, out)) return error;
      continue;
    }
    switch (e) {
      case u'0': i = source.size(); break;
      case u'n': out.push_back(hard_break); break;
      case u't': out.push_back(u'\t'); break;
      case u'r': out.push_back(u'\r'); break;
      case u'%':
        if (ignore_inserts) out.append(2, u'%');
        else out.push_back(u'%');
        break;
      default: out.push_back(e); break;  // %. %! "% " and any other character stand for themselves
    }
  }
  if (width && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) {
    // Re-wrap: break at the last space of every line longer than width. The
    // last space is remembered while walking, so a cut never looks back past
    // its own line.
    marked_text wrapped;
    size_t line_start = 0;
    size_t last_space = marked_text::npos;
    for (size_t i = 0; i < out.size(); ++i) {
      if (wrapped.size() > longest_message) return ERROR_MORE_DATA;
      if (out[i] == hard_break) {
        wrapped.append(out, line_start, i - line_start + 1);
        line_start = i + 1;
        last_space = marked_text::npos;
        continue;
      }
      if (i - line_start >= width) {
        const size_t cut = out[i] == u' ' ? i : last_space != marked_text::npos ? last_space : i;
        wrapped.append(out, line_start, cut - line_start);
        wrapped.push_back(hard_break);
        line_start = out[cut] == u' ' ? cut + 1 : cut;
        last_space = marked_text::npos;  // nothing after the cut up to i is a space
      } else if (out[i] == u' ') {
        last_space = i;
      }
    }
    wrapped.append(out, line_start, marked_text::npos);
    out = std::move(wrapped);
  }
  text final_text;
  for (char32_t c : out) {
    if (c == hard_break) final_text += u"\r\n";
    else final_text.push_back(static_cast<char16_t>(c));
  }
  if (final_text.size() > longest_message) return ERROR_MORE_DATA;
  result = std::move(final_text);
  return ERROR_SUCCESS;
}

bool language_available(DWORD language) {
  WORD primary = PRIMARYLANGID(language);
  return language == 0 || primary == LANG_NEUTRAL || primary == LANG_ENGLISH;
}

// The message template, or 0 with the error code for GetLastError.
DWORD find_template(DWORD flags, LPCVOID source, DWORD id, DWORD language, bool wide_api, text &out) {
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    if (!source) return ERROR_INVALID_PARAMETER;
    out = wide_api ? text(static_cast<const char16_t *>(source)) : qm::text::utf8_to_utf16(static_cast<const char *>(source));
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
  return wide_api ? expand<char16_t>(message, flags, args, out) : expand<char>(message, flags, args, out);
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
    return deliver(dwFlags, qm::text::utf16_to_utf8(result), lpBuffer, nSize);
  }
}

}  // namespace

QM_API DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                   LPWSTR lpBuffer, DWORD nSize, va_list *Arguments) {
  qm::api_entry();
  return qm::win32_guard<DWORD>(0, [&] {
    return format_message(dwFlags, lpSource, dwMessageId, dwLanguageId, lpBuffer, nSize, Arguments, true);
  });
}

QM_API DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                   LPSTR lpBuffer, DWORD nSize, va_list *Arguments) {
  qm::api_entry();
  return qm::win32_guard<DWORD>(0, [&] {
    return format_message(dwFlags, lpSource, dwMessageId, dwLanguageId, lpBuffer, nSize, Arguments, false);
  });
}
