/*
 * Makes the database template once per process. The schema script runs in a fresh in-memory SQLite
 * connection, and the result is serialized into a byte vector. Two header bytes are then patched
 * so that a file written from the vector uses the rollback journal. templateBytes keeps that
 * vector in a function-local static, and store_startup writes it to disk when a store file is
 * missing or broken. schemaScript hands out the same script text, which lives for the whole
 * program.
 */
#include "store/store_template.h"

#include <sqlite3.h>

#include <mutex>
#include <stdexcept>

namespace store {

namespace {

// Column order, types, constraints and default values are part of the file format: databases
// written by earlier versions have exactly these tables.
constexpr const char* kSchema = R"sql(
PRAGMA page_size = 4096;
PRAGMA encoding = 'UTF-8';
CREATE TABLE TB_Schema (
  Schema_Id INTEGER NOT NULL PRIMARY KEY
);
CREATE TABLE TB_Attr (
  Attr_Id INTEGER NOT NULL PRIMARY KEY,
  Param1 NVARCHAR(256) NULL,
  Param2 INTEGER NOT NULL
);
CREATE TABLE TB_User (
  User_Id INTEGER PRIMARY KEY AUTOINCREMENT,
  User_StrId VARCHAR(256) NOT NULL,
  User_Name NVARCHAR(256) NOT NULL,
  LastPlayId INTEGER NOT NULL,
  Uno VARCHAR(256) NOT NULL,
  Token VARCHAR(256) NOT NULL,
  Sid VARCHAR(256) NOT NULL,
  LastLoginTime VARCHAR(256) NOT NULL
);
CREATE TABLE TB_PlayList (
  Play_Id INTEGER PRIMARY KEY AUTOINCREMENT,
  User_Id INTEGER NOT NULL,
  MediaId VARCHAR(256) NULL,
  Type INTEGER NOT NULL,
  Status INTEGER NOT NULL,
  OrderNo INTEGER NOT NULL,
  AlbumId VARCHAR(256) NULL,
  AlbumType INTEGER NOT NULL,
  AlbumColor INTEGER NOT NULL,
  AlbumName NVARCHAR(256) NULL,
  AlbumURI NVARCHAR(256) NULL,
  AlbumThumb BLOB NULL,
  AlbumImage BLOB NULL,
  Title NVARCHAR(256) NOT NULL,
  ArtistId VARCHAR(256) NULL,
  Artist NVARCHAR(256) NOT NULL,
  CDNo NVARCHAR(256) NOT NULL,
  TrackNo NVARCHAR(256) NOT NULL,
  Lylics NVARCHAR(2048) NULL,
  RealLylics NVARCHAR(2048) NULL,
  TotalTime INTEGER NOT NULL,
  WebURI NVARCHAR(256) NOT NULL,
  FileURI NVARCHAR(256) NOT NULL,
  AdultYN INTEGER NOT NULL,
  Reserved1 INTEGER DEFAULT 0,
  Reserved2 INTEGER DEFAULT 0,
  Reserved3 DATETIME NULL DEFAULT NULL,
  Reserved4 NVARCHAR(256) NULL DEFAULT NULL,
  Reserved5 NVARCHAR(256) NULL DEFAULT NULL,
  CreateDate DATETIME NOT NULL,
  UpdateDate DATETIME NOT NULL,
  CONSTRAINT TB_User_fk_User_Id FOREIGN KEY (User_Id) REFERENCES TB_User (User_Id)
);
CREATE TABLE TB_VideoList (
  Video_Id INTEGER PRIMARY KEY AUTOINCREMENT,
  User_Id INTEGER NOT NULL,
  MediaId VARCHAR(256) NULL,
  Type INTEGER NOT NULL,
  Status INTEGER NOT NULL,
  OrderNo INTEGER NOT NULL,
  AlbumId VARCHAR(256) NULL,
  AlbumType INTEGER NOT NULL,
  AlbumColor INTEGER NOT NULL,
  AlbumName NVARCHAR(256) NULL,
  AlbumURI NVARCHAR(256) NULL,
  AlbumThumb BLOB NULL,
  AlbumImage BLOB NULL,
  Title NVARCHAR(256) NOT NULL,
  ArtistId VARCHAR(256) NULL,
  Artist NVARCHAR(256) NOT NULL,
  SongId VARCHAR(256) NULL,
  Song NVARCHAR(256) NOT NULL,
  CDNo NVARCHAR(256) NOT NULL,
  TrackNo NVARCHAR(256) NOT NULL,
  Lylics NVARCHAR(2048) NULL,
  RealLylics NVARCHAR(2048) NULL,
  TotalTime INTEGER NOT NULL,
  WebURI NVARCHAR(256) NOT NULL,
  FileURI NVARCHAR(256) NOT NULL,
  AdultYN INTEGER NOT NULL,
  Reserved1 INTEGER DEFAULT 0,
  Reserved2 INTEGER DEFAULT 0,
  Reserved3 DATETIME NULL DEFAULT NULL,
  Reserved4 NVARCHAR(256) NULL DEFAULT NULL,
  Reserved5 NVARCHAR(256) NULL DEFAULT NULL,
  CreateDate DATETIME NOT NULL,
  UpdateDate DATETIME NOT NULL,
  CONSTRAINT TB_User_fk_User_Id FOREIGN KEY (User_Id) REFERENCES TB_User (User_Id)
);
CREATE TABLE TB_Statistics (
  Stat_Id INTEGER PRIMARY KEY AUTOINCREMENT,
  Type INTEGER NOT NULL,
  Uno VARCHAR(256) NOT NULL,
  StatData NVARCHAR(256) NULL,
  Reserved1 INTEGER DEFAULT 0,
  Reserved2 INTEGER DEFAULT 0,
  Reserved3 DATETIME NULL DEFAULT NULL,
  Reserved4 NVARCHAR(256) NULL DEFAULT NULL,
  Reserved5 NVARCHAR(256) NULL DEFAULT NULL,
  CreateDate DATETIME NOT NULL
);
INSERT INTO TB_Schema (Schema_Id) VALUES (1);
INSERT INTO TB_Attr (Attr_Id, Param1, Param2) VALUES (1, NULL, 1);
INSERT INTO TB_User (User_Id, User_StrId, User_Name, LastPlayId, Uno, Token, Sid, LastLoginTime)
  VALUES (1, 'nouser', 'nouser', 0, '', '', '', '');
)sql";

// Every failure closes the connection and throws std::runtime_error, so a half-built template is
// never returned; on success the connection is closed only after the bytes were copied out.
std::vector<std::uint8_t> buildTemplate() {
  sqlite3* db = nullptr;
  // sqlite3_open_v2 can hand back a connection even when it fails, hence the close before the
  // throw; closing a null handle does nothing.
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open an in-memory database");
  }
  char* err = nullptr;
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string message = err ? err : "schema script failed";
    sqlite3_free(err);
    sqlite3_close(db);
    throw std::runtime_error(message);
  }
  sqlite3_int64 size = 0;
  // With flags 0 sqlite3_serialize returns a fresh copy of the whole "main" database, owned by the
  // caller and released with sqlite3_free once it is copied into the vector.
  unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
  if (!bytes) {
    sqlite3_close(db);
    throw std::runtime_error("cannot serialize the template");
  }
  std::vector<std::uint8_t> out(bytes, bytes + size);
  sqlite3_free(bytes);
  sqlite3_close(db);
  // An in-memory database marks its header as written in its own journal mode; a file opened
  // from these bytes must use the ordinary rollback journal (file format version bytes 1, 1).
  if (out.size() > 19) out[18] = out[19] = 1;
  return out;
}

}  // namespace

const char* schemaScript() {
  return kSchema;
}

const std::vector<std::uint8_t>& templateBytes() {
  // The static is built on the first call, and C++ guarantees a single initialization even under
  // concurrent calls; if buildTemplate throws, the exception reaches that caller and the next call
  // tries again.
  static const std::vector<std::uint8_t> bytes = buildTemplate();
  return bytes;
}

}  // namespace store
