// Reading the two URL schemes of a seal image. Percent escapes are decoded
// over the URL's UTF-8 bytes (so "%C3%A9" and "é" name the same file), and a
// path must come out as UTF-8 without NUL. A data: URL's base64 goes through
// OpenSSL's decoder, which also passes over line breaks and spaces. A file
// is read through the system's file API, at most one byte past the bound.
#include "url_source.h"

#include <openssl/evp.h>

#include <memory>
#include <new>

#include "../common/decimal.h"
#include "../common/utf8.h"

namespace quillmere::components::signature {
namespace {

// Checks file: and data: URLs and turns them into bytes. The URL is split into its scheme and a
// UTF-8 remainder, which then becomes either a local path to read or the decoded data. The parsing
// steps report a bad form by throwing, and the two public functions at the end catch it and turn
// it into a result; file errors are returned as results directly. One public function stops after
// the form, without opening a file, and the other goes on to the bytes, so both accept the same
// syntax.
bool starts_with_folded(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // Folds the text only, so the prefix must be given in lower case: "FILE:" matches "file:".
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Changes ASCII letters alone and independently of the locale, so the bytes of multi-byte UTF-8
// characters pass through intact.
std::string lower_ascii(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// Returns -1 for a character that is no hexadecimal digit, which percent_decoded tests before it
// combines two digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A form that fails, as its predicate.
struct refusal {
  // Worded to follow the URL as its subject, as in "has no ',' before its data".
  std::u16string why;
};

// Decodes in a single pass, so an escaped percent sign is not decoded again: "%2541" gives "%41".
// A '+' stays a '+'. The part is named in the error text.
std::string percent_decoded(std::string_view text, const char *part) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // The length test comes first, so the two digits are read only if they exist: "%4" is refused
    // and "%41" just fits.
    if (i + 2 >= text.size() || hex_value(text[i + 1]) < 0 || hex_value(text[i + 2]) < 0)
      throw refusal{u"has a '%' in its " + utf16_of(part) + u" that is not followed by two hexadecimal digits"};
    // For "%C3" this is 12 << 4 | 3, the byte 0xC3.
    out += char(hex_value(text[i + 1]) << 4 | hex_value(text[i + 2]));
    i += 2;
  }
  return out;
}

// The local path a file: URL names.
std::u16string file_path(std::string_view rest) {
  // Looked for before decoding, so a file name may still contain these characters as %3F and %23.
  if (rest.find_first_of("?#") != std::string_view::npos) throw refusal{u"has a query or a fragment (\"?\" or \"#\")"};
  if (rest.substr(0, 2) == "//") {
    // In "//localhost/a" the slash is at 11 and the host is the 9 characters from 2. "///a" has an
    // empty host, which also means this machine.
    const size_t slash = rest.find('/', 2);
    const std::string host = lower_ascii(std::string(rest.substr(2, slash == std::string_view::npos ? rest.npos : slash - 2)));
    if (!host.empty() && host != "localhost")
      throw refusal{u"names the host \"" + utf16_of(host) + u"\": only local files are read"};
    // A host with no slash after it leaves nothing, which the next check refuses.
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (rest.empty() || rest[0] != '/') throw refusal{u"has no absolute path: a file: URL names a file from the root"};
  std::string path = percent_decoded(rest, "path");
  // A NUL would end the path early when it is passed on as a C string, and a different file would
  // be opened.
  if (path.find('\0') != std::string::npos) throw refusal{u"has a NUL character (%00) in its path"};
  // "/C:/folder" is the drive path "C:/folder".
  if (path.size() >= 3 && path[2] == ':' && ((path[1] | 0x20) >= 'a' && (path[1] | 0x20) <= 'z')) path.erase(0, 1);
  // Called for its check alone, with no output buffer: invalid UTF-8 gives 0. The path cannot be
  // empty here, so 0 has no other meaning.
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), int(path.size()), nullptr, 0);
  if (units <= 0) throw refusal{u"has a path that is not UTF-8 once its escapes are decoded"};
  return utf16_of(path);
}

// The bytes a data: URL holds.
std::vector<uint8_t> data_bytes(std::string_view rest, size_t max_bytes) {
  const size_t comma = rest.find(',');
  if (comma == std::string_view::npos) throw refusal{u"has no ',' before its data"};
  const std::string header = lower_ascii(std::string(rest.substr(0, comma)));
  const size_t semicolon = header.find(';');
  // Without a semicolon the whole header is the type. An empty type is refused below like any
  // other that is not listed.
  const std::string media_type = header.substr(0, semicolon);
  if (media_type != "image/png" && media_type != "image/jpeg" && media_type != "image/jpg" &&
      media_type != "image/bmp" && media_type != "image/x-ms-bmp")
    throw refusal{u"holds the media type \"" + utf16_of(media_type) +
                  u"\": a seal image is image/png, image/jpeg or image/bmp"};
  // The marker counts only at the very end of the header: in "image/png;base64" it is the last 7
  // of 16 characters.
  const bool base64 = header.size() >= 7 && header.compare(header.size() - 7, 7, ";base64") == 0;
  // Escapes go first, since base64 characters may themselves be escaped, such as %2B for '+'.
  std::string data = percent_decoded(rest.substr(comma + 1), "data");
  if (!base64) {
    if (data.size() > max_bytes) throw refusal{u"holds more than " + decimal((long long)max_bytes) + u" bytes"};
    return {data.begin(), data.end()};
  }
  // Frees the context on every way out, including the throws below.
  std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> codec(EVP_ENCODE_CTX_new(), &EVP_ENCODE_CTX_free);
  if (!codec) throw std::bad_alloc();
  // Four characters give at most three bytes, and the extra 3 covers a remainder that the division
  // drops: 10 characters get a buffer of 9.
  std::vector<uint8_t> bytes(data.size() / 4 * 3 + 3);
  int n = 0, last = 0;
  EVP_DecodeInit(codec.get());
  // The update returns 0 when it has met the end of the data, so only a negative result is an
  // error. The final call also fails on an incomplete last group.
  if (EVP_DecodeUpdate(codec.get(), bytes.data(), &n, reinterpret_cast<const unsigned char *>(data.data()),
                       int(data.size())) < 0 ||
      EVP_DecodeFinal(codec.get(), bytes.data() + n, &last) < 0)
    throw refusal{u"holds data that are not base64"};
  // Cuts the generous buffer down to the bytes really decoded.
  bytes.resize(size_t(n) + size_t(last));
  if (bytes.size() > max_bytes) throw refusal{u"holds more than " + decimal((long long)max_bytes) + u" bytes"};
  return bytes;
}

// The scheme's part after "file:" or "data:", as UTF-8; none for another scheme.
struct split_url {
  bool is_file;
  std::string rest;
};

split_url split(std::u16string_view url) {
  // Tested before any conversion or decoding, so an overlong URL costs no further work.
  if (url.size() > max_url_units) throw refusal{u"is longer than " + decimal((long long)max_url_units) + u" characters"};
  const bool file = starts_with_folded(url, u"file:");
  if (!file && !starts_with_folded(url, u"data:"))
    throw refusal{u"is neither a file: nor a data: URL (nothing is fetched from a network)"};
  // Both prefixes are 5 characters long, so one offset serves for either scheme.
  return {file, utf8_of(url.substr(5))};
}

class file_handle {
 public:
  explicit file_handle(HANDLE h) : h_(h) {}
  file_handle(const file_handle &) = delete;
  file_handle &operator=(const file_handle &) = delete;
  ~file_handle() {
    // A failed open yields INVALID_HANDLE_VALUE, which must not be closed.
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// The code is a parameter so that GetLastError is read at the failing call, before the handle is
// closed and may change it.
url_bytes file_failure(DWORD code) {
  url_bytes out;
  out.hr = HRESULT_FROM_WIN32(code);
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
    out.error = u"names no file";
  else if (code == ERROR_ACCESS_DENIED)
    out.error = u"names a file that may not be read, or a folder";
  else
    out.error = u"names a file that cannot be read (error " + decimal(code) + u")";
  return out;
}

url_bytes read_file(const std::u16string &path, size_t max_bytes) {
  file_handle file(CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return file_failure(GetLastError());
  url_bytes out;
  LARGE_INTEGER size{};
  // The size merely saves reallocations. If it cannot be had or is past the bound, reading goes on
  // and the loop below decides.
  if (GetFileSizeEx(file.get(), &size) && uint64_t(size.QuadPart) <= max_bytes) out.bytes.reserve(size_t(size.QuadPart));
  // Read to the end, not to the size: the file may change meanwhile.
  uint8_t chunk[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) return file_failure(GetLastError());
    if (got == 0) break;
    // Tested before the append, so the result never grows past the bound; a file of exactly
    // max_bytes is accepted.
    if (out.bytes.size() + got > max_bytes) {
      // Drops what was read, so that a failure does not come with part of a file.
      out.bytes.clear();
      out.hr = E_INVALIDARG;
      out.error = u"names a file larger than " + decimal((long long)max_bytes) + u" bytes";
      return out;
    }
    out.bytes.insert(out.bytes.end(), chunk, chunk + got);
  }
  return out;
}

}  // namespace

// An empty answer means the form is good. A file is not looked for, so one that does not exist
// passes; a data: URL is decoded in full and the bytes dropped, with the URL length limit as the
// bound.
std::u16string url_form_error(std::u16string_view url) {
  try {
    const split_url parts = split(url);
    if (parts.is_file)
      file_path(parts.rest);
    else
      data_bytes(parts.rest, max_url_units);
    return {};
  } catch (const refusal &r) {
    return r.why;
  } catch (const std::bad_alloc &) {
    return u"cannot be read: out of memory";
  }
}

url_bytes bytes_of_url(std::u16string_view url, size_t max_bytes) {
  try {
    const split_url parts = split(url);
    // A bad path throws and ends as E_INVALIDARG below, while a failed read comes back with its
    // own HRESULT.
    if (parts.is_file) return read_file(file_path(parts.rest), max_bytes);
    url_bytes out;
    out.bytes = data_bytes(parts.rest, max_bytes);
    return out;
  } catch (const refusal &r) {
    url_bytes out;
    out.hr = E_INVALIDARG;
    out.error = r.why;
    return out;
  } catch (const std::bad_alloc &) {
    url_bytes out;
    out.hr = E_OUTOFMEMORY;
    out.error = u"cannot be read: out of memory";
    return out;
  }
}

}  // namespace quillmere::components::signature
