#pragma once
// The text-in, text-out cipher that turns the session key's plain text into the value the service
// decrypts and checks. Shared with the service: AES-256-GCM, key = SHA-256 of the shared secret's
// bytes, a fresh random 12-byte nonce per text, no additional data; the result is standard base64
// (with padding) of nonce || ciphertext || 16-byte tag.
#include <optional>
#include <string>
#include <string_view>

namespace net {

class SessionKeyCipher {
public:
  static constexpr std::size_t kNonceSize = 12;
  static constexpr std::size_t kTagSize = 16;

  // An empty secret means the cipher is not available.
  explicit SessionKeyCipher(std::string_view secret);

  bool available() const { return available_; }
  // The encrypted text; nullopt on failure, with the library's error code in `errorCode`.
  std::optional<std::string> encrypt(std::string_view plain, unsigned long* errorCode = nullptr) const;
  // The plain text back, or nullopt when the text was not made with this secret or was altered.
  std::optional<std::string> decrypt(std::string_view text) const;

private:
  unsigned char key_[32] = {};
  bool available_ = false;
};

}  // namespace net
