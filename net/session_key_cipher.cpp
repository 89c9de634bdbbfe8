/*
 * Implements SessionKeyCipher on OpenSSL. The constructor derives the key once. encrypt lays
 * nonce, ciphertext and tag into one buffer and base64-encodes it, and decrypt undoes each step.
 * The base64 helpers handle only whole groups of four characters.
 */
#include "net/session_key_cipher.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <vector>

namespace net {
namespace {

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

std::string base64(const std::vector<unsigned char>& bytes) {
  // Four characters for each started group of three bytes, so 68 bytes give 92 characters.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::vector<unsigned char>> unbase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::vector<unsigned char> out(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t size = static_cast<std::size_t>(n);
  // Each trailing '=' stands for one byte fewer: "QQ==" decodes to 3 bytes, of which 1 is kept.
  if (text.back() == '=') --size;
  if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
  out.resize(size);
  return out;
}

}  // namespace

SessionKeyCipher::SessionKeyCipher(std::string_view secret) {
  // An empty secret leaves available_ false, and then encrypt and decrypt both refuse.
  if (secret.empty()) return;
  SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), key_);
  available_ = true;
}

std::optional<std::string> SessionKeyCipher::encrypt(std::string_view plain, unsigned long* errorCode) const {
  auto fail = [&]() -> std::optional<std::string> {
    // The earliest queued library error is reported, and the queue is cleared so a later failure
    // on this thread does not report a stale code.
    const unsigned long err = ERR_get_error();
    if (errorCode) *errorCode = err;
    ERR_clear_error();
    return std::nullopt;
  };
  if (!available_) return fail();
  // GCM output is as long as its input, so the buffer can be sized up front: a 40-byte text takes
  // 12 + 40 + 16 = 68 bytes.
  std::vector<unsigned char> out(kNonceSize + plain.size() + kTagSize);
  if (RAND_bytes(out.data(), static_cast<int>(kNonceSize)) != 1) return fail();
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The cipher is chosen first, then the nonce length, then the key and nonce. The random nonce
  // already at the front of the buffer serves as the IV.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key_, out.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data() + kNonceSize, &len,
                        reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) != 1) {
    return fail();
  }
  int tail = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceSize + len, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          out.data() + kNonceSize + plain.size()) != 1) {
    return fail();
  }
  return base64(out);
}

std::optional<std::string> SessionKeyCipher::decrypt(std::string_view text) const {
  if (!available_) return std::nullopt;
  auto bytes = unbase64(text);
  // Fewer than 28 bytes cannot hold both a nonce and a tag.
  if (!bytes || bytes->size() < kNonceSize + kTagSize) return std::nullopt;
  const std::size_t cipherSize = bytes->size() - kNonceSize - kTagSize;
  std::string plain(cipherSize, '\0');
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  int tail = 0;
  unsigned char* tag = bytes->data() + kNonceSize + cipherSize;
  const bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key_, bytes->data()) == 1 &&
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                        bytes->data() + kNonceSize, static_cast<int>(cipherSize)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &tail) == 1;
  // Cleared on success and on failure alike, so errors do not pile up on the thread.
  ERR_clear_error();
  if (!ok) return std::nullopt;
  return plain;
}

}  // namespace net
