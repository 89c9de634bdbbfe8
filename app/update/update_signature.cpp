/*
 * Builds the list of trusted Ed25519 public keys and checks detached signatures against it with
 * OpenSSL. trustedKeys always starts with the key compiled in here and appends one read from a PEM
 * file when that file loads; a failure there is only logged. verifySignature then tries the keys
 * in that order. The unique_ptr deleters below release the OpenSSL objects and the FILE on every
 * return path.
 */
#include "app/update/update_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>

#include "settings/ini_file.h"
#include "vexil/log.h"

namespace update {

namespace {

// The public half of the release signing key. The private half is kept by whoever signs
// releases and never enters the source tree.
constexpr unsigned char kReleaseKey[kPublicKeySize] = {
    0x4c, 0xc9, 0xc5, 0x5a, 0xfd, 0x50, 0x72, 0x22, 0x50, 0x0c, 0x5b, 0x32, 0xe1, 0xf0, 0xbb, 0x3d,
    0xc7, 0xb0, 0xfc, 0x5f, 0x75, 0xdf, 0x7e, 0xbf, 0xb4, 0x6a, 0x5a, 0x96, 0xc5, 0xa1, 0x5f, 0xf4};

// A key file is a few hundred bytes; anything much larger is not one.
constexpr long kKeyFileCap = 16 * 1024;

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct FileClose {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

TrustedKey releaseKey() {
  return {"release", std::vector<unsigned char>(kReleaseKey, kReleaseKey + kPublicKeySize)};
}

// The file is opened with close-on-exec ("e"), and its size is checked by seeking to the end
// before PEM parsing, so a huge file is never read.
bool loadPublicKeyFile(const std::string& path, TrustedKey& key, std::string& error) {
  std::unique_ptr<FILE, FileClose> f(std::fopen(path.c_str(), "rbe"));
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  if (std::fseek(f.get(), 0, SEEK_END) != 0 || std::ftell(f.get()) > kKeyFileCap ||
      std::fseek(f.get(), 0, SEEK_SET) != 0) {
    error = path + " is not a key file";
    return false;
  }
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(PEM_read_PUBKEY(f.get(), nullptr, nullptr, nullptr));
  // An RSA or EC key in the file is refused here even though it parses.
  if (!pkey || EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_ED25519) {
    error = path + " holds no Ed25519 public key";
    return false;
  }
  size_t len = kPublicKeySize;
  key.raw.assign(kPublicKeySize, 0);
  // The raw key is copied into a 32-byte buffer; a reported length other than 32 also counts as no
  // Ed25519 key.
  if (EVP_PKEY_get_raw_public_key(pkey.get(), key.raw.data(), &len) != 1 || len != kPublicKeySize) {
    error = path + " holds no Ed25519 public key";
    return false;
  }
  key.origin = path;
  return true;
}

std::string updateKeyFileSetting(const std::string& iniFile) {
  IniFile ini;
  if (!ini.read(iniFile)) return {};
  // An unreadable settings file and a missing entry both give the empty string, which trustedKeys
  // treats as no extra key.
  return ini.get("Service", "UpdateKeyFile").value_or("");
}

std::vector<TrustedKey> trustedKeys(const std::string& extraKeyFile) {
  std::vector<TrustedKey> keys{releaseKey()};
  if (extraKeyFile.empty()) return keys;
  TrustedKey extra;
  std::string error;
  if (loadPublicKeyFile(extraKeyFile, extra, error))
    keys.push_back(std::move(extra));
  else
    vexil::log("zemyomusicupgrade UpdateKeyFile ignored: %s", error.c_str());
  return keys;
}

bool verifySignature(const std::string& data, const std::string& signature,
                     const std::vector<TrustedKey>& keys, std::string* signer) {
  // A wrong signature length is refused before any key is built.
  if (signature.size() != kSignatureSize) return false;
  for (const auto& key : keys) {
    // Keys of the wrong size are skipped, not treated as an error.
    if (key.raw.size() != kPublicKeySize) continue;
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.raw.data(), key.raw.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) continue;
    // Ed25519 signs the message itself (no separate digest): one-shot verify.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) continue;
    if (EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                         data.size()) == 1) {
      // The first key that verifies names the signer; when none does, signer is left as it was.
      if (signer) *signer = key.origin;
      return true;
    }
  }
  return false;
}

}  // namespace update
