// The sealing of an input field's data with AES-GCM (OpenSSL EVP), and the
// owners of what must not linger in memory: the key and the typed text are
// wiped when they are replaced, shrink or are dropped.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillmere::components::wizard {

// The sealed layout: version byte | nonce | ciphertext | tag, no additional
// data. The key's length (16, 24 or 32 bytes) picks AES-128/192/256-GCM.
inline constexpr unsigned char sealed_version = 1;
inline constexpr std::size_t sealed_nonce_bytes = 12;
inline constexpr std::size_t sealed_tag_bytes = 16;

// A byte buffer that wipes its contents before it lets go of them (at
// assign, clear and destruction); it never reallocates behind its owner's
// back. Neither copied nor moved: one buffer, one owner.
class wiped_bytes {
 public:
  wiped_bytes() = default;
  wiped_bytes(const wiped_bytes &) = delete;
  wiped_bytes &operator=(const wiped_bytes &) = delete;
  ~wiped_bytes() { clear(); }

  void assign(std::span<const unsigned char> bytes);  // may throw std::bad_alloc; then empty
  void clear();
  std::span<const unsigned char> view() const { return bytes_; }
  bool empty() const { return bytes_.empty(); }

 private:
  std::vector<unsigned char> bytes_;
};

// The characters typed into a field, counted as a user counts them: a
// surrogate pair is one character. Its storage grows by copying into a new
// buffer and wiping the old one.
class typed_text {
 public:
  // The most characters a field holds, whatever its MaxLength says: the
  // largest limit a 16-bit length can name.
  static constexpr std::size_t max_characters = 32767;

  typed_text() = default;
  typed_text(const typed_text &) = delete;
  typed_text &operator=(const typed_text &) = delete;
  ~typed_text() { clear(); }

  // Appends one character (one unit, or a pair). Throws std::bad_alloc.
  void append(std::u16string_view character);
  // Removes the last character; false when there is none.
  bool remove_last();
  void clear();

  std::size_t characters() const { return characters_; }
  std::u16string_view units() const { return {units_.data(), used_}; }
  bool empty() const { return used_ == 0; }

 private:
  std::vector<char16_t> units_;  // capacity in use: units_.size(); filled: used_
  std::size_t used_ = 0;
  std::size_t characters_ = 0;
};

// Whether n bytes make an AES-GCM key.
constexpr bool is_aes_gcm_key_length(std::size_t n) { return n == 16 || n == 24 || n == 32; }

// The sealed form of plain under key (of a valid length), with a fresh
// random nonce; nullopt when OpenSSL fails. Throws std::bad_alloc.
std::optional<std::vector<unsigned char>> seal_aes_gcm(std::span<const unsigned char> key,
                                                       std::span<const unsigned char> plain);

// Wipes memory the compiler may not skip (OPENSSL_cleanse).
void wipe(void *data, std::size_t size);

}  // namespace quillmere::components::wizard
