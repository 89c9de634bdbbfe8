/*
 * Builds uncompressed ZIP archives in memory and serves them, with detached signatures, under
 * "/update/". handle() strips an optional ".sig" suffix and asks archive() for the named archive's
 * bytes. It then sends the archive, or sends sign() of those bytes, or, for "truncated.zip",
 * writes a raw head and half the body. archive() builds every archive through makeZip(), and reads
 * the update folder from disk only for "zemyomusic-" names. prepare() loads or makes the key PEM
 * that sign() copies under the mutex; until it has run, sign() returns an empty string.
 */
#include "service/update_archives.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "service/image_host.h"

namespace service {

namespace {

// Writes the low 16 bits little-endian, as ZIP fields are stored, so 0x1234 appends 0x34 then
// 0x12; higher bits are dropped.
void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}
// Low half first, so 0x12345678 comes out as 78 56 34 12.
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// Deleters for unique_ptr, so each OpenSSL object is freed on every early return.
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Collects each readable regular file under the folder, at any depth, named relative to the folder
// (folder/bin/app becomes "bin/app"). Directories get no entries of their own. An iterator error
// ends the walk and returns what was gathered so far.
std::vector<ZipEntry> folderEntries(const std::string& folder) {
  std::vector<ZipEntry> entries;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    ZipEntry e;
    e.name = std::filesystem::relative(it->path(), folder).string();
    // A file that cannot be read is left out rather than stored empty.
    if (!readWholeFile(it->path().string(), e.data)) continue;
    struct stat st {};
    // Keeps only the bits the mask allows, so 0664 becomes 0644; when stat fails, the entry keeps
    // ZipEntry's default mode.
    if (::stat(it->path().c_str(), &st) == 0) e.mode = st.st_mode & 0755;
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace

// Each entry is written as a local header plus its name and raw bytes, while its central-directory
// record is built in a second string; the central directory and end record follow all entries.
// Sizes and offsets are 32-bit fields and counts 16-bit ones, with no ZIP64 records.
std::string makeZip(const std::vector<ZipEntry>& entries) {
  std::string out, central;
  for (const auto& e : entries) {
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    // Where this local header starts; the central record points back here.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t size = static_cast<std::uint32_t>(e.data.size());
    put32(out, 0x04034b50);
    put16(out, 20);    // version needed
    put16(out, 0);     // flags
    put16(out, 0);     // stored
    put16(out, 0);     // time
    put16(out, 0x21);  // date 1980-01-01
    put32(out, crc);
    put32(out, size);
    // Compressed and uncompressed sizes are equal because method 0 stores the bytes unchanged.
    put32(out, size);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += e.data;

    // Unix file-type bits for the external attributes: link, directory when the name ends in '/',
    // otherwise regular file.
    const std::uint32_t type = e.link                                      ? 0120000
                               : (!e.name.empty() && e.name.back() == '/') ? 0040000
                                                                           : 0100000;
    put32(central, 0x02014b50);
    // High byte 3 tells readers to take the upper half of the external attributes as a Unix mode.
    put16(central, (3 << 8) | 20);  // made on Unix
    put16(central, 20);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, size);
    put32(central, size);
    put16(central, static_cast<std::uint32_t>(e.name.size()));
    put16(central, 0);  // extra
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    // A regular file with mode 0644 stores 0100644 << 16; a link with 0777 stores 0120777 << 16.
    put32(central, (type | (e.mode & 07777)) << 16);
    put32(central, offset);
    central += e.name;
  }
  // Taken before the central directory is appended, because the end record must give where it
  // begins.
  const std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  // End record: both disk numbers 0, the entry count for this disk and in total, the directory's
  // size and offset, and an empty comment.
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}

// If the data folder's key file reads non-empty, that key is reused and the public key file is not
// written again. Otherwise a new Ed25519 key is made, and its private PEM is written unencrypted,
// followed by its public PEM. Either write failing returns false with the path in error.
bool UpdateArchives::prepare(std::string& error) {
  const std::string privatePath = dataDir_ + "/update-signing-key.pem";
  // Held for the whole call, so sign() never copies a partly set key.
  std::lock_guard lock(mutex_);
  if (readWholeFile(privatePath, privateKeyPem_) && !privateKeyPem_.empty()) return true;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  std::unique_ptr<BIO, BioFree> priv(BIO_new(BIO_s_mem())), pub(BIO_new(BIO_s_mem()));
  if (!key || !priv || !pub ||
      PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(pub.get(), key.get()) != 1) {
    error = "cannot make the update signing key";
    return false;
  }
  // Copies a memory BIO's contents; the pointer it hands back stays owned by the BIO.
  auto text = [](BIO* b) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(b, &data);
    return std::string(data, static_cast<size_t>(n));
  };
  privateKeyPem_ = text(priv.get());
  {
    // The chmod runs after the stream has created the file and before any key text goes in.
    std::ofstream out(privatePath, std::ios::trunc);
    ::chmod(privatePath.c_str(), 0600);
    out << privateKeyPem_;
    if (!out) {
      error = "cannot write " + privatePath;
      return false;
    }
  }
  std::ofstream out(publicKeyFile(), std::ios::trunc);
  out << text(pub.get());
  if (!out) {
    error = "cannot write " + publicKeyFile();
    return false;
  }
  return true;
}

// Returns a raw 64-byte Ed25519 signature, or an empty string when no key is loaded or signing
// fails. The key text is copied under the lock and parsed on every call, so signing itself does
// not hold the mutex.
std::string UpdateArchives::sign(const std::string& bytes) {
  std::string pem;
  {
    std::lock_guard lock(mutex_);
    pem = privateKeyPem_;
  }
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // Ed25519 signs in one pass with no separate digest, hence the null digest type.
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return {};
  std::string sig(64, '\0');
  size_t len = sig.size();
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1)
    return {};
  // Trims to the length OpenSSL reports.
  sig.resize(len);
  return sig;
}

// The fixed test names are checked before the versioned form. A versioned name needs the prefix,
// the ".zip" suffix and at least one character between them. "zemyomusic-1.2.zip" has 18
// characters and yields version "1.2" through substr(11, 3); "zemyomusic-.zip" has 15 and is
// refused.
bool UpdateArchives::archive(const std::string& name, std::string& bytes) {
  const std::string notice = "This archive was made by the reference service.\n";
  // Both names share the same contents: a shell script entry with mode 0755, plus the notice.
  if (name == "bad-signature.zip" || name == "truncated.zip") {
    bytes = makeZip({{"zemyomusic", "#!/bin/sh\necho tampered\n", 0755}, {"notice.txt", notice}});
  } else if (name == "zip-slip.zip") {
    // The second entry's name climbs out of the extraction folder with "../".
    bytes = makeZip({{"notice.txt", notice}, {"../zemyo-zip-slip-escaped", "written outside\n"}});
  } else if (name == "absolute.zip") {
    bytes = makeZip({{"notice.txt", notice}, {"/tmp/zemyo-absolute-escaped", "written outside\n"}});
  } else if (name == "symlink.zip") {
    // A link named "escape" points at "/tmp", and the second entry's name passes through that
    // link.
    bytes = makeZip({{"escape", "/tmp", 0777, true}, {"escape/zemyo-link-escaped", "written outside\n"}});
  } else if (name.size() > 15 && name.compare(0, 11, "zemyomusic-") == 0 &&
             name.compare(name.size() - 4, 4, ".zip") == 0) {
    // With no update folder, or one that yields no readable files, the archive holds only a notice
    // naming the version.
    auto entries = updateFolder_.empty() ? std::vector<ZipEntry>{} : folderEntries(updateFolder_);
    if (entries.empty())
      entries.push_back({"notice.txt", "Version " + name.substr(11, name.size() - 15) + "\n" + notice});
    bytes = makeZip(entries);
  } else {
    return false;
  }
  return true;
}

// Any path under "/update/" counts as handled, including one answered with 404.
// "/update/zemyomusic-1.2.zip.sig" gives the name "zemyomusic-1.2.zip" with signature true. The
// signature therefore covers the same bytes the archive request sends.
bool UpdateArchives::handle(const HttpRequest& request, HttpExchange& exchange) {
  const std::string prefix = "/update/";
  if (request.path.compare(0, prefix.size(), prefix) != 0) return false;
  std::string name = request.path.substr(prefix.size());
  // A bare ".sig" is not cut to an empty name; it stays as is and gets a 404.
  const bool signature = name.size() > 4 && name.compare(name.size() - 4, 4, ".sig") == 0;
  if (signature) name.resize(name.size() - 4);
  std::string bytes;
  // A name containing '/' is refused before archive() sees it, so "/update/a/b.zip" gets 404.
  if (name.find('/') != std::string::npos || !archive(name, bytes)) {
    exchange.send(HttpResponse::text(404, "no such update archive\n"));
    return true;
  }
  HttpResponse response;
  response.contentType = signature ? "application/octet-stream" : "application/zip";
  if (signature) {
    // The bad-signature archive is signed, but the signature belongs to other bytes.
    response.body = sign(name == "bad-signature.zip" ? bytes + "x" : bytes);
    // The body is empty when sign() fails or no key has been loaded.
    exchange.send(response);
    return true;
  }
  // Its signature, served above, covers the whole archive. For 300 bytes, the head promises 300
  // and only 150 body bytes follow.
  if (name == "truncated.zip") {
    // The head promises the whole archive; half of it comes, then the connection ends.
    exchange.writeRaw("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " +
                      std::to_string(bytes.size()) + "\r\nConnection: close\r\n\r\n" +
                      bytes.substr(0, bytes.size() / 2));
    // Closing right after the partial write leaves the client with fewer bytes than
    // Content-Length.
    exchange.closeAbruptly();
    return true;
  }
  response.body = bytes;
  exchange.send(response);
  return true;
}

}  // namespace service
