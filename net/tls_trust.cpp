/*
 * Sets up certificate checking for TLS clients. configureClientTrust gives each context one shared
 * store of the system CAs plus the configured CA file. setExpectedPeerName ties a connection's
 * verification to the host it asked for.
 */
#include "net/tls_trust.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <mutex>

#include "settings/global.h"
#include "vexil/log.h"

namespace net {
namespace {

bool isIpAddress(const std::string& host) {
  unsigned char buf[sizeof(struct in6_addr)];
  // The buffer is sized for an IPv6 address, which also holds an IPv4 one; a host accepted by
  // either family counts as an address.
  return ::inet_pton(AF_INET, host.c_str(), buf) == 1 || ::inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

}  // namespace

std::string configuredCaFile() { return Global::instance().caFile_; }

bool addTrustedCaFile(X509_STORE* store, const std::string& path) {
  if (path.empty()) return true;
  if (X509_STORE_load_file(store, path.c_str()) != 1) {
    unsigned long err = ERR_get_error();
    char text[256];
    ERR_error_string_n(err, text, sizeof text);
    // Clearing the queue keeps this failure from showing up in a later OpenSSL error check on this
    // thread.
    ERR_clear_error();
    vexil::log("TLS trust: CA file %s not loaded-%s", path.c_str(), text);
    return false;
  }
  return true;
}

void configureClientTrust(SSL_CTX* ctx) {
  // Reading the system store takes a while; every socket of the same configuration shares one
  // store, made again only when the configured CA file changes.
  static std::mutex mutex;
  static X509_STORE* shared = nullptr;
  static std::string sharedCaFile;
  const std::string caFile = configuredCaFile();
  std::lock_guard lock(mutex);
  if (!shared || caFile != sharedCaFile) {
    X509_STORE* store = X509_STORE_new();
    X509_STORE_set_default_paths(store);
    addTrustedCaFile(store, caFile);
    if (shared) X509_STORE_free(shared);
    shared = store;
    sharedCaFile = caFile;
  }
  // The set1 call takes its own reference to the store, so freeing an old store above leaves
  // contexts that already use it intact.
  SSL_CTX_set1_cert_store(ctx, shared);
}

bool setExpectedPeerName(SSL* ssl, const std::string& host) {
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  if (isIpAddress(host)) return X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
  SSL_set_tlsext_host_name(ssl, host.c_str());
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0) == 1;
}

}  // namespace net
