/*
 * Tests archive signature checks and public key loading. Signer prepares a service-side
 * UpdateArchives in its own temporary folder and loads its public key file as a TrustedKey.
 * `verifySignature` passes only when a listed key signed exactly these bytes with a signature of
 * exact size, and it reports which key matched through its out parameter. `loadPublicKeyFile`
 * rejects missing, malformed, RSA and oversized files, and `trustedKeys` starts from the release
 * key and adds a settings key only when it loads.
 */
#include "app/update/update_signature.h"

#include <gtest/gtest.h>

#include <fstream>

#include "service/update_archives.h"
#include "support/temp_dir.h"

namespace {

// A signing key made the way the reference service makes it (per data folder).
struct Signer {
  testsupport::TempDir dir;
  // `dir` is declared before `archives`, so the folder exists when `archives` is built from its
  // path.
  service::UpdateArchives archives{dir.path(), {}};
  update::TrustedKey key;
  Signer() {
    std::string error;
    EXPECT_TRUE(archives.prepare(error)) << error;
    EXPECT_TRUE(update::loadPublicKeyFile(archives.publicKeyFile(), key, error)) << error;
  }
};

}  // namespace

TEST(UpdateSignature, OnlyATrustedKeysSignatureOfTheseBytesVerifies) {
  // Two Signers have separate folders and so separate keys. `stranger`'s key must not verify
  // `signer`'s signature.
  Signer signer, stranger;
  const std::string data = "archive bytes";
  const std::string sig = signer.archives.sign(data);
  ASSERT_EQ(sig.size(), update::kSignatureSize);

  std::string who;
  EXPECT_TRUE(update::verifySignature(data, sig, {update::releaseKey(), signer.key}, &who));
  EXPECT_EQ(who, signer.archives.publicKeyFile());
  EXPECT_FALSE(update::verifySignature(data, sig, {update::releaseKey()}))
      << "the release key did not sign it";
  EXPECT_FALSE(update::verifySignature(data, sig, {stranger.key})) << "another key";
  EXPECT_FALSE(update::verifySignature(data + "x", sig, {signer.key})) << "other bytes";
  // A single flipped bit, one byte short, one byte extra, or an empty signature all fail against
  // the right key.
  std::string flipped = sig;
  flipped[10] ^= 1;
  EXPECT_FALSE(update::verifySignature(data, flipped, {signer.key}));
  EXPECT_FALSE(update::verifySignature(data, sig.substr(0, 63), {signer.key})) << "short signature";
  EXPECT_FALSE(update::verifySignature(data, sig + "\n", {signer.key})) << "long signature";
  EXPECT_FALSE(update::verifySignature(data, "", {signer.key}));
}

TEST(UpdateSignature, TheSettingsKeyFileMustHoldAnEd25519PublicKey) {
  Signer signer;
  testsupport::TempDir dir;
  // The file has PEM markers around a body too short to be a key.
  dir.write("garbage.pem", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
  // An RSA key is a key, but not one update archives are signed with.
  ASSERT_EQ(std::system(("openssl genpkey -algorithm rsa -pkeyopt rsa_keygen_bits:1024 2>/dev/null | "
                         "openssl pkey -pubout -out " +
                         dir.file("rsa.pem") + " 2>/dev/null")
                            .c_str()),
            0);
  update::TrustedKey key;
  std::string error;
  EXPECT_FALSE(update::loadPublicKeyFile(dir.file("missing.pem"), key, error));
  EXPECT_FALSE(update::loadPublicKeyFile(dir.file("garbage.pem"), key, error));
  EXPECT_FALSE(update::loadPublicKeyFile(dir.file("rsa.pem"), key, error));
  // 1 << 20 = 1048576 bytes of 'A' must be refused.
  dir.write("huge.pem", std::string(1 << 20, 'A'));
  EXPECT_FALSE(update::loadPublicKeyFile(dir.file("huge.pem"), key, error));

  // An empty path gives the release key alone, and so does a file that fails to load.
  EXPECT_EQ(update::trustedKeys("").size(), 1u) << "the release key alone";
  EXPECT_EQ(update::trustedKeys(dir.file("garbage.pem")).size(), 1u) << "a bad file adds nothing";
  EXPECT_EQ(update::trustedKeys(signer.archives.publicKeyFile()).size(), 2u);
}
