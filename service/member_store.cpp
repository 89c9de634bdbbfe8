/*
 * Keeps members, sessions, take-over offers, likes, my albums, sync lists, web sign-in tickets and
 * purchase tickets in one SQLite database. The methods that callers use take one mutex; the
 * helpers they call (seed, addMember, loadMember, newSession, admit) run under that lock without
 * taking it. open() must run first: it opens the file, creates the tables and seeds the members
 * when the table is empty, while reset() drops and reseeds everything. Passwords are stored as a
 * salted PBKDF2 hash, and sign-in turns account flags and the failure count into result codes.
 */
#include "service/member_store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace service {

namespace {

// Owns one prepared statement and finalizes it when destroyed. A prepare or step error throws
// std::runtime_error carrying SQLite's message; addMember turns that into an error string, while
// the other methods let it propagate.
class Stmt {
public:
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sql: ") + sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt& bind(int i, const std::string& v) {
    // Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the bytes, and the explicit
    // length keeps salts and hashes that contain NUL bytes intact.
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind(int i, long long v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  // Returns true for each result row and false once the statement is done. Any other step result
  // throws, so a failed write through run() is not silent.
  bool row() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sql: ") + sqlite3_errmsg(sqlite3_db_handle(stmt_)));
    return false;
  }
  void run() { row(); }
  std::string text(int i) {
    auto* p = sqlite3_column_text(stmt_, i);
    // Uses the stored byte count instead of stopping at the first NUL, so a 32-byte hash comes
    // back whole. A NULL column gives an empty string.
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, i))) : "";
  }
  long long number(int i) { return sqlite3_column_int64(stmt_, i); }

private:
  sqlite3_stmt* stmt_ = nullptr;
};

constexpr int kHashIterations = 20000;

// PBKDF2-HMAC-SHA256 with kHashIterations rounds, giving 32 raw bytes rather than hex text.
std::string hashPassword(const std::string& password, const std::string& salt) {
  unsigned char out[32];
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                    kHashIterations, EVP_sha256(), sizeof out, out);
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

// Looks for `flag` as one comma-separated item with its spaces trimmed, either alone or as
// "flag=value". In "adult, abuse=3" both "adult" and "abuse" match, but "ad" does not. An empty
// flags string matches nothing.
bool hasFlag(const std::string& flags, const std::string& flag) {
  size_t pos = 0;
  while (pos <= flags.size()) {
    size_t comma = flags.find(',', pos);
    std::string item = flags.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    while (!item.empty() && item.front() == ' ') item.erase(0, 1);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (item == flag || item.rfind(flag + "=", 0) == 0) return true;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return false;
}

// Returns the text after the first "flag=" up to the next comma or the end. For "adult,abuse=3"
// and "abuse", pos is 6 and the value starts at 6 + 5 + 1 = 12, giving "3". Without "flag=" the
// result is empty.
std::string flagValue(const std::string& flags, const std::string& flag) {
  auto pos = flags.find(flag + "=");
  if (pos == std::string::npos) return {};
  auto end = flags.find(',', pos);
  return flags.substr(pos + flag.size() + 1, end == std::string::npos ? std::string::npos : end - pos - flag.size() - 1);
}

// The demo members: each special case of the sign-in answer has one. Passwords are named in
// service/README.md.
const MemberSeed kDemoMembers[] = {
    {"demo", "zemyo1234", "adult"},
    {"minor", "zemyo1234", ""},
    {"unverified", "zemyo1234", "unconfirmed"},
    {"free", "zemyo1234", "adult,noplan"},
    {"abuser", "zemyo1234", "adult,abuse=3"},
    {"withdrawn", "zemyo1234", "withdrawn"},
    {"child", "zemyo1234", "under14"},
    {"notice", "zemyo1234", "notice=휴면 계정입니다.<br/>본인 확인 후 이용해 주세요."},
    {"pwchange", "zemyo1234", "adult,pwchange"},
    {"counted", "zemyo1234", "adult,counted=20"},
    {"제묘회원", "비밀번호1", "adult"},
};

}  // namespace

// Writes each random byte as two lowercase hex digits, high nibble first (0xA7 gives "a7"), so 16
// bytes make a 32-character token.
std::string randomHex(int bytes) {
  std::string raw(static_cast<size_t>(bytes), '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

MemberStore::MemberStore(std::string path, std::vector<MemberSeed> extraMembers)
    : path_(std::move(path)), extra_(std::move(extraMembers)) {}

MemberStore::~MemberStore() {
  if (db_) sqlite3_close(db_);
}

bool MemberStore::exec(const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    error = message ? message : "sqlite error";
    sqlite3_free(message);
    return false;
  }
  return true;
}

// WAL journaling is switched on. The 2000 ms busy timeout makes a locked database retry for up to
// two seconds instead of failing at once.
bool MemberStore::open(std::string& error) {
  std::lock_guard lock(mutex_);
  if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) {
    error = "cannot open " + path_ + ": " + sqlite3_errmsg(db_);
    return false;
  }
  sqlite3_busy_timeout(db_, 2000);
  if (!exec("PRAGMA journal_mode=WAL;", error) || !createSchema(error)) return false;
  Stmt count(db_, "SELECT COUNT(*) FROM members");
  count.row();
  // A fresh database gets the demo members, the extra members, one album each and the demo ticket.
  // An existing database keeps its state and only has the extra members written again.
  if (count.number(0) == 0) return seed(error);
  // Members named on the command line join an existing state too.
  for (const auto& m : extra_)
    if (!addMember(m, error)) return false;
  return true;
}

// Drops all nine tables, so sessions, likes, albums, tickets and purchases are lost, then
// recreates and reseeds them as for a fresh file. sqlite3_exec stops at the first failing DROP.
bool MemberStore::reset(std::string& error) {
  std::lock_guard lock(mutex_);
  return exec("DROP TABLE IF EXISTS members; DROP TABLE IF EXISTS sessions; DROP TABLE IF EXISTS takeovers;"
              "DROP TABLE IF EXISTS likes; DROP TABLE IF EXISTS albums; DROP TABLE IF EXISTS album_songs;"
              "DROP TABLE IF EXISTS sync_list; DROP TABLE IF EXISTS tickets; DROP TABLE IF EXISTS purchases;",
              error) &&
         createSchema(error) && seed(error);
}

// IF NOT EXISTS makes this a no-op on an existing database. Salt and hash hold the raw bytes that
// addMember binds, and failures starts at 0.
bool MemberStore::createSchema(std::string& error) {
  return exec(R"(
    CREATE TABLE IF NOT EXISTS members(
      id TEXT PRIMARY KEY, uno TEXT UNIQUE NOT NULL, salt BLOB NOT NULL, hash BLOB NOT NULL,
      adult INTEGER, adult_confirmed INTEGER, withdrawn INTEGER, under14 INTEGER, pw_change INTEGER,
      plan INTEGER, notice TEXT, abusing INTEGER, counted INTEGER, failures INTEGER DEFAULT 0);
    CREATE TABLE IF NOT EXISTS sessions(
      token TEXT PRIMARY KEY, uno TEXT NOT NULL, sid TEXT NOT NULL, issued INTEGER, last_stream INTEGER DEFAULT 0);
    CREATE TABLE IF NOT EXISTS takeovers(token TEXT PRIMARY KEY, uno TEXT NOT NULL, from_token TEXT);
    CREATE TABLE IF NOT EXISTS likes(uno TEXT, song TEXT, PRIMARY KEY(uno, song));
    CREATE TABLE IF NOT EXISTS albums(id INTEGER PRIMARY KEY AUTOINCREMENT, uno TEXT NOT NULL, title TEXT);
    CREATE TABLE IF NOT EXISTS album_songs(album INTEGER, song TEXT, position INTEGER, PRIMARY KEY(album, song));
    CREATE TABLE IF NOT EXISTS sync_list(uno TEXT, position INTEGER, song TEXT, path TEXT, PRIMARY KEY(uno, position));
    CREATE TABLE IF NOT EXISTS tickets(ticket TEXT PRIMARY KEY, member TEXT, provider TEXT);
    CREATE TABLE IF NOT EXISTS purchases(ticket TEXT PRIMARY KEY, uno TEXT, song TEXT, format INTEGER);
  )",
              error);
}

bool MemberStore::seed(std::string& error) {
  for (const auto& m : kDemoMembers)
    if (!addMember(m, error)) return false;
  for (const auto& m : extra_)
    if (!addMember(m, error)) return false;
  // Every demo member starts with one my album, so adding songs works at once.
  Stmt uno(db_, "SELECT uno FROM members");
  std::vector<std::string> unos;
  while (uno.row()) unos.push_back(uno.text(0));
  // Every member gets one album, extra members included.
  for (const auto& u : unos) Stmt(db_, "INSERT INTO albums(uno, title) VALUES(?, '내 앨범')").bind(1, u).run();
  // The web page's sign-in of the demo: a social account behind a fixed ticket.
  Stmt(db_, "INSERT OR REPLACE INTO tickets VALUES('demo-social-ticket', 'demo', 'O')").run();
  return true;
}

// Writes one member row from a seed, turning the comma-separated flags into columns. A new id's
// uno is 5000001 plus the current member count, so the first member gets 5000001 and the eleventh
// 5000011. An id that already exists keeps its uno, but INSERT OR REPLACE gives it a new salt and
// hash and sets failures back to 0.
bool MemberStore::addMember(const MemberSeed& seed, std::string& error) {
  try {
    std::string salt(16, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), 16);
    Stmt existing(db_, "SELECT uno FROM members WHERE id = ?");
    existing.bind(1, seed.id);
    std::string uno;
    if (existing.row()) {
      uno = existing.text(0);
    } else {
      Stmt next(db_, "SELECT COUNT(*) FROM members");
      next.row();
      uno = std::to_string(5000001 + next.number(0));
    }
    const std::string& f = seed.flags;
    // A missing abuse or counted flag is stored as -1, while "abuse=3" stores 3.
    int abusing = hasFlag(f, "abuse") ? std::atoi(flagValue(f, "abuse").c_str()) : -1;
    Stmt insert(db_,
                "INSERT OR REPLACE INTO members(id, uno, salt, hash, adult, adult_confirmed, withdrawn, under14,"
                " pw_change, plan, notice, abusing, counted, failures) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,0)");
    insert.bind(1, seed.id).bind(2, uno).bind(3, salt).bind(4, hashPassword(seed.password, salt));
    insert.bind(5, static_cast<long long>(hasFlag(f, "adult")));
    // Adult confirmation is the default and only "unconfirmed" clears it. Likewise "noplan" clears
    // the plan, and either "under14" or "minor14" sets under14.
    insert.bind(6, static_cast<long long>(!hasFlag(f, "unconfirmed")));
    insert.bind(7, static_cast<long long>(hasFlag(f, "withdrawn")));
    insert.bind(8, static_cast<long long>(hasFlag(f, "under14") || hasFlag(f, "minor14")));
    insert.bind(9, static_cast<long long>(hasFlag(f, "pwchange")));
    insert.bind(10, static_cast<long long>(!hasFlag(f, "noplan")));
    insert.bind(11, flagValue(f, "notice"));
    insert.bind(12, static_cast<long long>(abusing));
    insert.bind(13, static_cast<long long>(hasFlag(f, "counted") ? std::atoi(flagValue(f, "counted").c_str()) : -1));
    insert.run();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

// `column` is pasted into the SQL text while the value is bound; callers in this file pass only
// "id" or "uno". The column indexes read below follow the SELECT list, so the two must change
// together.
std::optional<Member> MemberStore::loadMember(const char* column, const std::string& value) {
  std::string sql = std::string("SELECT id, uno, adult, adult_confirmed, withdrawn, under14, pw_change, plan, notice,"
                                " abusing, failures, counted FROM members WHERE ") + column + " = ?";
  Stmt s(db_, sql.c_str());
  s.bind(1, value);
  if (!s.row()) return std::nullopt;
  Member m;
  m.id = s.text(0);
  m.uno = s.text(1);
  m.adult = s.number(2);
  m.adultConfirmed = s.number(3);
  m.withdrawn = s.number(4);
  m.under14 = s.number(5);
  m.pwChange = s.number(6);
  m.plan = s.number(7);
  m.notice = s.text(8);
  m.abusingCount = static_cast<int>(s.number(9));
  m.failures = static_cast<int>(s.number(10));
  m.countedPlays = static_cast<int>(s.number(11));
  return m;
}

// Runs under the caller's lock. The token is 32 hex characters. last_stream starts at 0, so a new
// session counts as never having streamed.
Session MemberStore::newSession(const Member& member) {
  Session session{randomHex(16), member.uno, member.id, std::time(nullptr), 0};
  Stmt(db_, "INSERT INTO sessions(token, uno, sid, issued) VALUES(?,?,?,?)")
      .bind(1, session.token)
      .bind(2, session.uno)
      .bind(3, session.sid)
      .bind(4, static_cast<long long>(session.issued))
      .run();
  return session;
}

SignInOutcome MemberStore::signIn(const std::string& id, const std::string& password) {
  std::lock_guard lock(mutex_);
  SignInOutcome out;
  // I00001 answers an unknown id as well as a wrong password below five failures.
  out.code = "I00001";
  Stmt s(db_, "SELECT salt, hash FROM members WHERE id = ?");
  s.bind(1, id);
  if (!s.row()) return out;
  const std::string salt = s.text(0), hash = s.text(1);
  auto member = loadMember("id", id);
  const std::string attempt = hashPassword(password, salt);
  // The size check comes first because CRYPTO_memcmp reads hash.size() bytes of both strings. Its
  // running time does not depend on where the bytes differ.
  const bool match = attempt.size() == hash.size() && CRYPTO_memcmp(attempt.data(), hash.data(), hash.size()) == 0;
  // Ten failures lock the account until the password is reset; below that a correct password
  // signs in and clears the count.
  if (member->failures >= 10) {
    out.code = "I00010";
    return out;
  }
  // The count is raised and stored before answering. A wrong password at 4 failures stores 5 and
  // gives I00005; at 9 failures it stores 10 and gives I00010.
  if (!match) {
    int failures = member->failures + 1;
    Stmt(db_, "UPDATE members SET failures = ? WHERE id = ?").bind(1, static_cast<long long>(failures)).bind(2, id).run();
    out.code = failures >= 10 ? "I00010" : failures >= 5 ? "I00005" : "I00001";
    return out;
  }
  // Clears both the stored count and the loaded copy, then lets admit decide from the account
  // state.
  Stmt(db_, "UPDATE members SET failures = 0 WHERE id = ?").bind(1, id).run();
  member->failures = 0;
  return admit(*member);
}

// Runs under the caller's lock. The checks run in this order, so a withdrawn member who also has a
// notice gets I00002. Only A00001 creates a session, and every outcome carries the member.
SignInOutcome MemberStore::admit(const Member& member) {
  // A known member with the right credentials: what the account's state allows.
  SignInOutcome out;
  out.member = member;
  if (member.withdrawn) {
    out.code = "I00002";
  } else if (member.under14) {
    out.code = "I00003";
  } else if (!member.notice.empty()) {
    out.code = "I00006";
  } else {
    out.code = "A00001";
    out.session = newSession(member);
  }
  return out;
}

SignInOutcome MemberStore::signInWithTicket(const std::string& ticket, const std::string& idText,
                                            const std::string& provider) {
  std::lock_guard lock(mutex_);
  SignInOutcome out;
  out.code = "I00004";  // the web page's ticket is unknown or does not match
  Stmt s(db_, "SELECT member, provider FROM tickets WHERE ticket = ?");
  s.bind(1, ticket);
  if (!s.row()) return out;
  const std::string memberId = s.text(0), ticketProvider = s.text(1);
  // idText is "member;provider", as the inspection host's uxn value gives it. Only the part before
  // ';' is compared with the ticket's member; the provider is checked through the separate
  // argument.
  const std::string named = idText.substr(0, idText.find(';'));
  if (named != memberId || provider != ticketProvider) return out;
  auto member = loadMember("id", memberId);
  if (!member) return out;
  return admit(*member);
}

// Uses the same salted hash comparison as signIn but neither reads nor changes the failure count.
bool MemberStore::passwordMatches(const std::string& id, const std::string& password) {
  std::lock_guard lock(mutex_);
  Stmt s(db_, "SELECT salt, hash FROM members WHERE id = ?");
  s.bind(1, id);
  if (!s.row()) return false;
  const std::string salt = s.text(0), hash = s.text(1);
  const std::string attempt = hashPassword(password, salt);
  return attempt.size() == hash.size() && CRYPTO_memcmp(attempt.data(), hash.data(), hash.size()) == 0;
}

// Returns empty when the member id is unknown; otherwise returns a 24-hex-character ticket tied to
// that member and provider.
std::string MemberStore::issueTicket(const std::string& memberId, const std::string& provider) {
  std::lock_guard lock(mutex_);
  if (!loadMember("id", memberId)) return {};
  std::string ticket = randomHex(12);
  Stmt(db_, "INSERT INTO tickets VALUES(?,?,?)").bind(1, ticket).bind(2, memberId).bind(3, provider).run();
  return ticket;
}

std::optional<Session> MemberStore::session(const std::string& token) {
  std::lock_guard lock(mutex_);
  Stmt s(db_, "SELECT token, uno, sid, issued, last_stream FROM sessions WHERE token = ?");
  s.bind(1, token);
  if (!s.row()) return std::nullopt;
  return Session{s.text(0), s.text(1), s.text(2), static_cast<std::time_t>(s.number(3)),
                 static_cast<std::time_t>(s.number(4))};
}

std::optional<Member> MemberStore::memberByUno(const std::string& uno) {
  std::lock_guard lock(mutex_);
  return loadMember("uno", uno);
}

// Each call adds a new 32-hex-character offer. Earlier offers for the same member stay until one
// of them is accepted.
std::string MemberStore::offerTakeOver(const std::string& uno, const std::string& fromToken) {
  std::lock_guard lock(mutex_);
  std::string token = randomHex(16);
  Stmt(db_, "INSERT INTO takeovers VALUES(?,?,?)").bind(1, token).bind(2, uno).bind(3, fromToken).run();
  return token;
}

// Needs an offer with this token for this uno, and the member with that uno must have the id
// `sid`. Otherwise nothing changes and the result is false.
bool MemberStore::acceptTakeOver(const std::string& token, const std::string& uno, const std::string& sid) {
  std::lock_guard lock(mutex_);
  Stmt s(db_, "SELECT from_token FROM takeovers WHERE token = ? AND uno = ?");
  s.bind(1, token).bind(2, uno);
  if (!s.row()) return false;
  Stmt check(db_, "SELECT id FROM members WHERE uno = ?");
  check.bind(1, uno);
  if (!check.row() || check.text(0) != sid) return false;
  // The taking client keeps its session under the new token; every other client of the member
  // is signed out (its next request is a guest's).
  Stmt(db_, "DELETE FROM sessions WHERE uno = ?").bind(1, uno).run();
  // All open offers of the member are removed, so accepting any of them a second time fails.
  Stmt(db_, "DELETE FROM takeovers WHERE uno = ?").bind(1, uno).run();
  Stmt(db_, "INSERT INTO sessions(token, uno, sid, issued) VALUES(?,?,?,?)")
      .bind(1, token)
      .bind(2, uno)
      .bind(3, sid)
      .bind(4, static_cast<long long>(std::time(nullptr)))
      .run();
  return true;
}

// Stamps the current time on this session; otherRecentStream compares other sessions against such
// stamps.
void MemberStore::noteStream(const std::string& token) {
  std::lock_guard lock(mutex_);
  Stmt(db_, "UPDATE sessions SET last_stream = ? WHERE token = ?")
      .bind(1, static_cast<long long>(std::time(nullptr)))
      .bind(2, token)
      .run();
}

// Counts the member's other sessions whose last stream falls within `minutes`; with minutes 5 the
// cutoff is now minus 300 seconds. Minutes of 0 or less always give false, even though the query
// still runs.
bool MemberStore::otherRecentStream(const std::string& uno, const std::string& token, int minutes) {
  std::lock_guard lock(mutex_);
  Stmt s(db_, "SELECT COUNT(*) FROM sessions WHERE uno = ? AND token <> ? AND last_stream >= ?");
  s.bind(1, uno).bind(2, token).bind(3, static_cast<long long>(std::time(nullptr) - minutes * 60));
  s.row();
  return minutes > 0 && s.number(0) > 0;
}

// INSERT OR IGNORE leaves a repeated like unchanged, so the result is true only when a row was
// actually added or removed. Liking twice gives true, then false.
bool MemberStore::setLike(const std::string& uno, const std::string& songId, bool like) {
  std::lock_guard lock(mutex_);
  if (like) {
    Stmt(db_, "INSERT OR IGNORE INTO likes VALUES(?,?)").bind(1, uno).bind(2, songId).run();
  } else {
    Stmt(db_, "DELETE FROM likes WHERE uno = ? AND song = ?").bind(1, uno).bind(2, songId).run();
  }
  return sqlite3_changes(db_) > 0;
}

bool MemberStore::liked(const std::string& uno, const std::string& songId) {
  std::lock_guard lock(mutex_);
  Stmt s(db_, "SELECT 1 FROM likes WHERE uno = ? AND song = ?");
  s.bind(1, uno).bind(2, songId);
  return s.row();
}

// Each album's song count comes from a subquery, so an empty album reports 0. Albums are listed in
// id order, which is creation order.
std::vector<MyAlbum> MemberStore::albums(const std::string& uno) {
  std::lock_guard lock(mutex_);
  std::vector<MyAlbum> out;
  Stmt s(db_,
         "SELECT a.id, a.title, (SELECT COUNT(*) FROM album_songs s WHERE s.album = a.id) FROM albums a "
         "WHERE a.uno = ? ORDER BY a.id");
  s.bind(1, uno);
  while (s.row()) out.push_back({s.text(0), s.text(1), static_cast<int>(s.number(2))});
  return out;
}

std::string MemberStore::createAlbum(const std::string& uno, const std::string& title) {
  std::lock_guard lock(mutex_);
  Stmt(db_, "INSERT INTO albums(uno, title) VALUES(?,?)").bind(1, uno).bind(2, title).run();
  // Returns the new row id as decimal text. It is read under the same lock as the insert.
  return std::to_string(sqlite3_last_insert_rowid(db_));
}

// An album that does not exist or belongs to another member leaves albumFound false and adds
// nothing. New songs take positions counting on from the current song count. A song already in the
// album, or added earlier in the same call, counts as overlapping. Once the count reaches
// kMaxAlbumSongs, the remaining new songs are skipped and overCap is set; with one free place and
// songs [a, b], a is added and b sets overCap.
AddSongsOutcome MemberStore::addToAlbum(const std::string& uno, const std::string& albumId,
                                        const std::vector<std::string>& songIds) {
  std::lock_guard lock(mutex_);
  AddSongsOutcome out;
  Stmt owner(db_, "SELECT COUNT(*) FROM album_songs WHERE album = ?");
  Stmt album(db_, "SELECT 1 FROM albums WHERE id = ? AND uno = ?");
  album.bind(1, albumId).bind(2, uno);
  if (!album.row()) return out;
  out.albumFound = true;
  owner.bind(1, albumId);
  owner.row();
  long long count = owner.number(0);
  for (const auto& song : songIds) {
    Stmt exists(db_, "SELECT 1 FROM album_songs WHERE album = ? AND song = ?");
    exists.bind(1, albumId).bind(2, song);
    if (exists.row()) {
      ++out.overlapping;
      continue;
    }
    if (count >= kMaxAlbumSongs) {
      out.overCap = true;
      continue;
    }
    Stmt(db_, "INSERT INTO album_songs VALUES(?,?,?)").bind(1, albumId).bind(2, song).bind(3, count).run();
    ++count;
    ++out.added;
  }
  return out;
}

std::vector<std::string> MemberStore::albumSongs(const std::string& albumId) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  Stmt s(db_, "SELECT song FROM album_songs WHERE album = ? ORDER BY position");
  s.bind(1, albumId);
  while (s.row()) out.push_back(s.text(0));
  return out;
}

// Replaces the member's whole list inside one transaction. An id without a matching path is stored
// with the path "N".
void MemberStore::setSyncList(const std::string& uno, const std::vector<std::string>& ids,
                              const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  std::string ignored;
  exec("BEGIN", ignored);
  Stmt(db_, "DELETE FROM sync_list WHERE uno = ?").bind(1, uno).run();
  for (size_t i = 0; i < ids.size(); ++i)
    Stmt(db_, "INSERT INTO sync_list VALUES(?,?,?,?)")
        .bind(1, uno)
        .bind(2, static_cast<long long>(i))
        .bind(3, ids[i])
        .bind(4, i < paths.size() ? paths[i] : std::string("N"))
        .run();
  exec("COMMIT", ignored);
}

// Appends to `ids` and `paths` in stored order without clearing them first. Returns whether `ids`
// holds anything afterwards.
bool MemberStore::syncList(const std::string& uno, std::vector<std::string>& ids, std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  Stmt s(db_, "SELECT song, path FROM sync_list WHERE uno = ? ORDER BY position");
  s.bind(1, uno);
  while (s.row()) {
    ids.push_back(s.text(0));
    paths.push_back(s.text(1));
  }
  return !ids.empty();
}

// Stores the format as its integer value, and purchaseFile casts it back. The enum's numbering
// must therefore stay stable while tickets exist.
std::string MemberStore::issuePurchase(const std::string& uno, const PurchaseFile& file) {
  std::lock_guard lock(mutex_);
  std::string ticket = randomHex(16);
  Stmt(db_, "INSERT INTO purchases VALUES(?,?,?,?)")
      .bind(1, ticket)
      .bind(2, uno)
      .bind(3, file.songId)
      .bind(4, static_cast<long long>(file.format))
      .run();
  return ticket;
}

bool MemberStore::purchaseFile(const std::string& ticket, PurchaseFile& file) {
  std::lock_guard lock(mutex_);
  Stmt s(db_, "SELECT song, format FROM purchases WHERE ticket = ?");
  s.bind(1, ticket);
  if (!s.row()) return false;
  file.songId = s.text(0);
  file.format = static_cast<AudioFormat>(s.number(1));
  return true;
}

// Gives one entry per member, with its failure count and number of open sessions, ordered by uno.
Json MemberStore::json() {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  Stmt s(db_, "SELECT id, uno, failures, (SELECT COUNT(*) FROM sessions WHERE sessions.uno = members.uno) FROM members ORDER BY uno");
  while (s.row())
    out.push(Json::object({{"id", s.text(0)}, {"uno", s.text(1)}, {"failures", s.number(2)}, {"sessions", s.number(3)}}));
  return out;
}

}  // namespace service
