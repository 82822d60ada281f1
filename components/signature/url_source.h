// Where a seal image comes from: a file: URL of a local file, or a data: URL
// that holds the image itself. Nothing is fetched from a network: another
// scheme, a file on another host and a relative path are refused. The URL's
// form is checked on its own (when it is set) and the bytes are read when
// they are used; docs/components.md gives every form and refusal.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::components::signature {

// The longest URL taken, in UTF-16 units (a data: URL of a 16 MiB image in
// base64 is about 22 Mi).
constexpr size_t max_url_units = 32u << 20;

// Empty when the URL is of a form this reads; otherwise why not, as a
// predicate of the URL ("names the host \"x\": only local files are read").
std::u16string url_form_error(std::u16string_view url);

struct url_bytes {
  std::vector<uint8_t> bytes;
  HRESULT hr = S_OK;    // E_INVALIDARG for a URL of a bad form or over the bound, else the file's own error
  std::u16string error;  // why there are no bytes, as a predicate of the URL
};

// The bytes the URL names: the local file's, read now, or those the data:
// URL holds; more than max_bytes is refused.
url_bytes bytes_of_url(std::u16string_view url, size_t max_bytes);

}  // namespace quillmere::components::signature
