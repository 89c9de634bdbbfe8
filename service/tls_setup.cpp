/*
 * Creates or reuses a local certificate authority and a localhost server certificate with OpenSSL,
 * and loads them into a Boost.Asio TLS server context. ensureTlsFiles keeps existing files only
 * while both certificates stay valid for more than a day and the server key exists. Otherwise it
 * makes fresh P-256 keys, a self-signed CA and a server certificate signed by that CA, then writes
 * the four PEM files through temporary names. configureServerContext relies on the paths
 * ensureTlsFiles filled in.
 */
#include "service/tls_setup.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <boost/asio/ssl.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace service {

namespace {

// Lets unique_ptr call an OpenSSL free function chosen at compile time.
template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;

// Reads only the oldest queued error; with an empty queue the default text remains.
std::string opensslError() {
  unsigned long code = ERR_get_error();
  char buf[256] = "unknown OpenSSL error";
  if (code) ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

// EVP_EC_gen returns null on failure, which leaves an empty PKey for ensureTlsFiles to check.
PKey makeKey() { return PKey(EVP_EC_gen("P-256")); }

bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The issuer is set so "keyid:always" can copy the issuer's subject key identifier; for the
  // self-signed CA the issuer is the certificate itself.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

Cert makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool ca, long days) {
  Cert cert(X509_new());
  // Version value 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the 128-bit serial positive as a DER integer.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Starting validity an hour back lets clients whose clocks run slightly behind still accept the
  // certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Zemyo reference service"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // With no issuer the certificate signs itself and names itself as issuer.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  bool ok = true;
  if (ca) {
    ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    ok = ok && addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    ok = ok && addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    ok = ok && addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    ok = ok && addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    ok = ok && addExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    // This needs the issuer's subject key identifier, which the CA branch adds through "hash".
    ok = ok && addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  // Signs with the issuer's key when there is one, otherwise with the certificate's own key.
  if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

bool writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  // Key files are restricted to the owner before any key bytes are written.
  if (key) ::fchmod(fileno(f), 0600);
  bool ok = cert ? PEM_write_X509(f, cert) == 1
                 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // The fclose result counts, so a failed flush never gets renamed into place.
  ok = std::fclose(f) == 0 && ok;
  return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

Cert readCert(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  Cert cert(PEM_read_X509(f, nullptr, nullptr, nullptr));
  std::fclose(f);
  return cert;
}

// Valid for at least another day.
bool stillValid(const std::string& path) {
  Cert cert = readCert(path);
  if (!cert) return false;
  // X509_cmp_time returns a positive value when notAfter lies later than now plus 24 hours.
  time_t soon = time(nullptr) + 24 * 3600;
  return X509_cmp_time(X509_get0_notAfter(cert.get()), &soon) > 0;
}

}  // namespace

bool ensureTlsFiles(const std::string& folder, TlsFiles& files, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  files.caCert = folder + "/ca.pem";
  files.serverCert = folder + "/server.pem";
  files.serverKey = folder + "/server-key.pem";
  const std::string caKeyPath = folder + "/ca-key.pem";
  // The CA key file is not needed for reuse; only the two certificates and the server key are
  // checked.
  if (stillValid(files.caCert) && stillValid(files.serverCert) && std::filesystem::exists(files.serverKey)) return true;

  PKey caKey = makeKey();
  PKey serverKey = makeKey();
  if (!caKey || !serverKey) {
    error = "cannot make keys: " + opensslError();
    return false;
  }
  // The CA lasts 3650 days and the server certificate 825.
  Cert ca = makeCert(caKey.get(), "Zemyo reference service CA", nullptr, nullptr, true, 3650);
  if (!ca) {
    error = "cannot make the CA certificate: " + opensslError();
    return false;
  }
  Cert server = makeCert(serverKey.get(), "localhost", ca.get(), caKey.get(), false, 825);
  if (!server) {
    error = "cannot make the server certificate: " + opensslError();
    return false;
  }
  if (!writePem(caKeyPath, nullptr, caKey.get()) || !writePem(files.serverKey, nullptr, serverKey.get()) ||
      !writePem(files.serverCert, server.get(), nullptr) || !writePem(files.caCert, ca.get(), nullptr)) {
    error = "cannot write the certificates into " + folder;
    return false;
  }
  return true;
}

bool configureServerContext(boost::asio::ssl::context& context, const TlsFiles& files, std::string& error) {
  boost::system::error_code ec;
  // SSLv2, SSLv3, TLS 1.0 and TLS 1.1 are disabled, so handshakes need TLS 1.2 or later.
  context.set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2 |
                      boost::asio::ssl::context::no_sslv3 | boost::asio::ssl::context::no_tlsv1 |
                      boost::asio::ssl::context::no_tlsv1_1);
  // server.pem holds only the server certificate, so clients must trust ca.pem to verify it.
  context.use_certificate_chain_file(files.serverCert, ec);
  if (!ec) context.use_private_key_file(files.serverKey, boost::asio::ssl::context::pem, ec);
  if (ec) {
    error = "cannot load the server certificate: " + ec.message();
    return false;
  }
  return true;
}

}  // namespace service
