#pragma once
// The session-key cipher shared with the player: AES-256-GCM with the key SHA-256(secret), a
// random 12-byte nonce, no additional data; the text is standard padded base64 of
// nonce || ciphertext || tag. The plain text is "MMDDhhmm^Uno^Token^Sid^YYYYMMDDhhmmss".
#include <optional>
#include <string>
#include <string_view>

namespace service {

class SessionCipher {
public:
  explicit SessionCipher(std::string_view secret);

  std::string encrypt(std::string_view plain) const;
  // Nothing when the text is not base64, too short, or fails authentication.
  std::optional<std::string> decrypt(std::string_view text) const;

private:
  unsigned char key_[32];
};

std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace service
