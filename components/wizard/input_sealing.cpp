/*
 * Turns plain bytes into one self-contained AES-GCM message and wipes memory on request. Sealing
 * picks the cipher from the key's length, draws a nonce, then encrypts straight into the output
 * buffer, and a failed step gives nullopt instead of partial output.
 */
#include "input_sealing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace quillmere::components::wizard {

void wipe(void *data, std::size_t size) {
  if (data && size) OPENSSL_cleanse(data, size);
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
  // EVP takes lengths as int, so this bound keeps the casts below in range.
  if (!cipher || plain.size() > static_cast<std::size_t>(INT_MAX) - 64) return std::nullopt;
  std::vector<unsigned char> sealed(1 + sealed_nonce_bytes + plain.size() + sealed_tag_bytes);
  sealed[0] = sealed_version;
  unsigned char *nonce = sealed.data() + 1;
  // For 5 plain bytes the buffer has 1 + 12 + 5 + 16 = 34: the nonce starts at 1, the body at 13,
  // the tag at 18.
  unsigned char *body = nonce + sealed_nonce_bytes;
  if (RAND_bytes(nonce, static_cast<int>(sealed_nonce_bytes)) != 1) return std::nullopt;

  std::unique_ptr<EVP_CIPHER_CTX, cipher_context_free> context(EVP_CIPHER_CTX_new());
  if (!context) return std::nullopt;
  int written = 0, last = 0;
  // The order matters: cipher, nonce length, then key and nonce, and the tag exists only after the
  // final call. Empty text skips the update but still gets a tag.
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
