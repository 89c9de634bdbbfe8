#pragma once
// Update archives are installed only when their detached Ed25519 signature verifies against a
// key the program trusts: the release key built into the program, plus a key a setting names (the
// reference service signs its test archives with a key of its own).
#include <string>
#include <vector>

namespace update {

inline constexpr size_t kSignatureSize = 64;  // a raw Ed25519 signature
inline constexpr size_t kPublicKeySize = 32;

struct TrustedKey {
  std::string origin;              // "release" or the file it came from, for the log
  std::vector<unsigned char> raw;  // 32 bytes
};

// The release key built into the program.
TrustedKey releaseKey();
// Reads an Ed25519 public key from a PEM file ("PUBLIC KEY"); false (with `error`) when the file
// is missing, too large, or holds another kind of key.
bool loadPublicKeyFile(const std::string& path, TrustedKey& key, std::string& error);
// The setting "[Service] UpdateKeyFile" of the settings file: a PEM public key trusted beside the
// release key (the reference service's). Empty when not set.
std::string updateKeyFileSetting(const std::string& iniFile);
// The release key, and the setting's key when it names a readable Ed25519 key.
std::vector<TrustedKey> trustedKeys(const std::string& extraKeyFile);

// True when `signature` (exactly 64 bytes) is a signature of `data` by one of `keys`; `signer`
// then names that key.
bool verifySignature(const std::string& data, const std::string& signature,
                     const std::vector<TrustedKey>& keys, std::string* signer = nullptr);

}  // namespace update
