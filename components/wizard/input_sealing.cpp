#include "input_sealing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace quillmere::components::wizard {

void wipe(void *data, std::size_t size) {
  if (data && size) OPENSSL_cleanse(data, size);
}

void wiped_bytes::assign(std::span<const unsigned char> bytes) {
  clear();
  bytes_.assign(bytes.begin(), bytes.end());
}

void wiped_bytes::clear() {
  wipe(bytes_.data(), bytes_.size());
  bytes_.clear();
  bytes_.shrink_to_fit();
}

void typed_text::append(std::u16string_view character) {
  if (used_ + character.size() > units_.size()) {
    std::vector<char16_t> larger(std::max<std::size_t>(16, 2 * (used_ + character.size())));
    std::copy_n(units_.data(), used_, larger.data());
    wipe(units_.data(), units_.size() * sizeof(char16_t));
    units_.swap(larger);
  }
  std::copy(character.begin(), character.end(), units_.begin() + static_cast<std::ptrdiff_t>(used_));
  used_ += character.size();
  ++characters_;
}

bool typed_text::remove_last() {
  if (used_ == 0) return false;
  std::size_t n = 1;
  // A trailing low surrogate after a high one: the pair goes together.
  if (used_ >= 2 && units_[used_ - 1] >= 0xDC00 && units_[used_ - 1] <= 0xDFFF && units_[used_ - 2] >= 0xD800 &&
      units_[used_ - 2] <= 0xDBFF)
    n = 2;
  used_ -= n;
  wipe(units_.data() + used_, n * sizeof(char16_t));
  --characters_;
  return true;
}

void typed_text::clear() {
  wipe(units_.data(), units_.size() * sizeof(char16_t));
  units_.clear();
  units_.shrink_to_fit();
  used_ = 0;
  characters_ = 0;
}

namespace {

struct cipher_context_free {
  void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

const EVP_CIPHER *aes_gcm_of(std::size_t key_bytes) {
  switch (key_bytes) {
    case 16: return EVP_aes_128_gcm();
    case 24: return EVP_aes_192_gcm();
    case 32: return EVP_aes_256_gcm();
    default: return nullptr;
  }
}

}  // namespace

std::optional<std::vector<unsigned char>> seal_aes_gcm(std::span<const unsigned char> key,
                                                       std::span<const unsigned char> plain) {
  const EVP_CIPHER *cipher = aes_gcm_of(key.size());
  if (!cipher || plain.size() > static_cast<std::size_t>(INT_MAX) - 64) return std::nullopt;
  std::vector<unsigned char> sealed(1 + sealed_nonce_bytes + plain.size() + sealed_tag_bytes);
  sealed[0] = sealed_version;
  unsigned char *nonce = sealed.data() + 1;
  unsigned char *body = nonce + sealed_nonce_bytes;
  if (RAND_bytes(nonce, static_cast<int>(sealed_nonce_bytes)) != 1) return std::nullopt;

  std::unique_ptr<EVP_CIPHER_CTX, cipher_context_free> context(EVP_CIPHER_CTX_new());
  if (!context) return std::nullopt;
  int written = 0, last = 0;
  if (EVP_EncryptInit_ex(context.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(sealed_nonce_bytes), nullptr) != 1 ||
      EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
      (!plain.empty() &&
       EVP_EncryptUpdate(context.get(), body, &written, plain.data(), static_cast<int>(plain.size())) != 1) ||
      EVP_EncryptFinal_ex(context.get(), body + written, &last) != 1 ||
      static_cast<std::size_t>(written + last) != plain.size() ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(sealed_tag_bytes), body + plain.size()) != 1)
    return std::nullopt;
  return sealed;
}

}  // namespace quillmere::components::wizard
