/*
 * Encrypts and decrypts session text with AES-256-GCM through OpenSSL's EVP interface, and
 * provides the base64 helpers that frame the result as nonce, ciphertext and tag. The key is
 * derived once in the constructor. Each encrypt or decrypt call builds its own cipher context, so
 * calls share no mutable state beyond the key.
 */
#include "service/session_cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>

namespace service {

namespace {

// Owns one EVP cipher context for a single call and frees it on scope exit, including on decrypt's
// early returns.
struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

constexpr int kNonce = 12;
constexpr int kTag = 16;

}  // namespace

SessionCipher::SessionCipher(std::string_view secret) {
  SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), key_);
}

std::string SessionCipher::encrypt(std::string_view plain) const {
  // Layout is a 12-byte nonce, then ciphertext of the same length as the plain text, then a
  // 16-byte tag; a 5-byte plain text gives 33 bytes, which encode to 44 base64 characters.
  std::string out(kNonce + plain.size() + kTag, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  RAND_bytes(bytes, kNonce);
  CipherContext c;
  int len = 0;
  // The first init chooses the cipher without key or IV so the IV length can be set to 12 before
  // the second init supplies the key and the random nonce.
  EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr);
  EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key_, bytes);
  EVP_EncryptUpdate(c.ctx, bytes + kNonce, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(c.ctx, bytes + kNonce + len, &len);
  // The tag offset comes from plain.size(), not from len, because GCM adds no padding and Final
  // reports 0 bytes.
  EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTag, bytes + kNonce + plain.size());
  return base64Encode(out);
}

std::optional<std::string> SessionCipher::decrypt(std::string_view text) const {
  auto raw = base64Decode(text);
  // Fewer than 28 decoded bytes cannot hold a nonce and a tag, so such input is rejected before
  // any offset arithmetic.
  if (!raw || raw->size() < static_cast<size_t>(kNonce + kTag)) return std::nullopt;
  auto* bytes = reinterpret_cast<unsigned char*>(raw->data());
  const int cipherLen = static_cast<int>(raw->size()) - kNonce - kTag;
  std::string plain(static_cast<size_t>(cipherLen), '\0');
  CipherContext c;
  int len = 0;
  EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr);
  EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key_, bytes);
  if (cipherLen > 0 &&
      EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, bytes + kNonce, cipherLen) != 1)
    return std::nullopt;
  // The expected tag must be set before Final; Final compares it and fails on a wrong key or
  // altered bytes, so no unauthenticated plain text is returned.
  EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTag, bytes + kNonce + cipherLen);
  unsigned char end[16];
  if (EVP_DecryptFinal_ex(c.ctx, end, &len) != 1) return std::nullopt;
  return plain;
}

std::string base64Encode(std::string_view bytes) {
  // Allows 4 characters per started 3-byte group plus the NUL that EVP_EncodeBlock writes; the
  // resize drops that NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  // Only padded standard base64 is accepted, so whitespace, URL-safe characters or a missing '='
  // give nullopt.
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!ok) return std::nullopt;
  }
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  // EVP_DecodeBlock counts padding positions as zero bytes, so the '=' count is subtracted; "QQ=="
  // decodes with n=3 and pad=2, leaving 1 byte.
  if (n < 0) return std::nullopt;
  size_t pad = 0;
  if (text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

}  // namespace service
