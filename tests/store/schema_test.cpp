// The template database compared table by table with the documented file format.
#include <gtest/gtest.h>

#include <fstream>

#include "store/store_template.h"
#include "store_fixture.h"

namespace {

using storetest::Row;
using storetest::rows;
using storetest::value;

struct Column {
  const char* name;
  const char* type;
  int notNull;
  const char* defaultValue;  // as PRAGMA table_info shows it; "<null>" for none
  int primaryKey;
};

// The text the rows helper gives for SQL NULL, as in the template's TB_Attr row. It is kept apart
// from a declared default "NULL", which table_info shows as the text NULL.
const char* kNone = "<null>";

// TB_PlayList and TB_VideoList share this list. The video table differs only in its key name and
// in two song columns placed after Artist, which gives 31 columns for the play list and 33 for the
// video list.
std::vector<Column> listColumns(bool video) {
  std::vector<Column> c = {
      {video ? "Video_Id" : "Play_Id", "INTEGER", 0, kNone, 1},
      {"User_Id", "INTEGER", 1, kNone, 0},
      {"MediaId", "VARCHAR(256)", 0, kNone, 0},
      {"Type", "INTEGER", 1, kNone, 0},
      {"Status", "INTEGER", 1, kNone, 0},
      {"OrderNo", "INTEGER", 1, kNone, 0},
      {"AlbumId", "VARCHAR(256)", 0, kNone, 0},
      {"AlbumType", "INTEGER", 1, kNone, 0},
      {"AlbumColor", "INTEGER", 1, kNone, 0},
      {"AlbumName", "NVARCHAR(256)", 0, kNone, 0},
      {"AlbumURI", "NVARCHAR(256)", 0, kNone, 0},
      {"AlbumThumb", "BLOB", 0, kNone, 0},
      {"AlbumImage", "BLOB", 0, kNone, 0},
      {"Title", "NVARCHAR(256)", 1, kNone, 0},
      {"ArtistId", "VARCHAR(256)", 0, kNone, 0},
      {"Artist", "NVARCHAR(256)", 1, kNone, 0},
  };
  // Position matters, because the test compares columns by index: the song columns must come
  // before CDNo.
  if (video) {
    c.push_back({"SongId", "VARCHAR(256)", 0, kNone, 0});
    c.push_back({"Song", "NVARCHAR(256)", 1, kNone, 0});
  }
  // Trailing columns common to both lists, in file order. Only the Reserved columns carry a
  // default.
  const std::vector<Column> rest = {
      {"CDNo", "NVARCHAR(256)", 1, kNone, 0},       {"TrackNo", "NVARCHAR(256)", 1, kNone, 0},
      {"Lylics", "NVARCHAR(2048)", 0, kNone, 0},    {"RealLylics", "NVARCHAR(2048)", 0, kNone, 0},
      {"TotalTime", "INTEGER", 1, kNone, 0},        {"WebURI", "NVARCHAR(256)", 1, kNone, 0},
      {"FileURI", "NVARCHAR(256)", 1, kNone, 0},    {"AdultYN", "INTEGER", 1, kNone, 0},
      {"Reserved1", "INTEGER", 0, "0", 0},          {"Reserved2", "INTEGER", 0, "0", 0},
      {"Reserved3", "DATETIME", 0, "NULL", 0},      {"Reserved4", "NVARCHAR(256)", 0, "NULL", 0},
      {"Reserved5", "NVARCHAR(256)", 0, "NULL", 0}, {"CreateDate", "DATETIME", 1, kNone, 0},
      {"UpdateDate", "DATETIME", 1, kNone, 0},
  };
  c.insert(c.end(), rest.begin(), rest.end());
  return c;
}

struct Table {
  const char* name;
  std::vector<Column> columns;
  const char* autoincrementKey;  // nullptr when the key is a plain INTEGER PRIMARY KEY
  bool userForeignKey;
};

// The keys of TB_Schema and TB_Attr are declared NOT NULL. The AUTOINCREMENT keys are not, so they
// report notnull 0. These six are compared with sqlite_master by name, so their order here does
// not matter.
std::vector<Table> documentedTables() {
  return {
      {"TB_Schema", {{"Schema_Id", "INTEGER", 1, kNone, 1}}, nullptr, false},
      {"TB_Attr",
       {{"Attr_Id", "INTEGER", 1, kNone, 1},
        {"Param1", "NVARCHAR(256)", 0, kNone, 0},
        {"Param2", "INTEGER", 1, kNone, 0}},
       nullptr,
       false},
      {"TB_User",
       {{"User_Id", "INTEGER", 0, kNone, 1},
        {"User_StrId", "VARCHAR(256)", 1, kNone, 0},
        {"User_Name", "NVARCHAR(256)", 1, kNone, 0},
        {"LastPlayId", "INTEGER", 1, kNone, 0},
        {"Uno", "VARCHAR(256)", 1, kNone, 0},
        {"Token", "VARCHAR(256)", 1, kNone, 0},
        {"Sid", "VARCHAR(256)", 1, kNone, 0},
        {"LastLoginTime", "VARCHAR(256)", 1, kNone, 0}},
       "User_Id",
       false},
      {"TB_PlayList", listColumns(false), "Play_Id", true},
      {"TB_VideoList", listColumns(true), "Video_Id", true},
      {"TB_Statistics",
       {{"Stat_Id", "INTEGER", 0, kNone, 1},
        {"Type", "INTEGER", 1, kNone, 0},
        {"Uno", "VARCHAR(256)", 1, kNone, 0},
        {"StatData", "NVARCHAR(256)", 0, kNone, 0},
        {"Reserved1", "INTEGER", 0, "0", 0},
        {"Reserved2", "INTEGER", 0, "0", 0},
        {"Reserved3", "DATETIME", 0, "NULL", 0},
        {"Reserved4", "NVARCHAR(256)", 0, "NULL", 0},
        {"Reserved5", "NVARCHAR(256)", 0, "NULL", 0},
        {"CreateDate", "DATETIME", 1, kNone, 0}},
       "Stat_Id",
       false},
  };
}

class TemplateTest : public ::testing::Test {
 protected:
  // Each test writes the embedded template to a fresh temp file. The queries therefore read
  // exactly the bytes the store would copy on recovery.
  void SetUp() override {
    path = dir.file("template.dat");
    const auto& bytes = store::templateBytes();
    // Binary mode keeps the bytes unchanged; text-mode newline translation would damage the
    // database image.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  testsupport::TempDir dir;
  std::string path;
};

TEST_F(TemplateTest, EveryTableHasExactlyTheDocumentedColumns) {
  for (const Table& table : documentedTables()) {
    SCOPED_TRACE(table.name);
    const auto info = rows(path, std::string("PRAGMA table_info(") + table.name + ");");
    // Checking the count first means an extra or missing column fails before the per-index
    // comparisons read past either list.
    ASSERT_EQ(info.size(), table.columns.size());
    for (size_t i = 0; i < info.size(); ++i) {
      const Column& c = table.columns[i];
      SCOPED_TRACE(c.name);
      // Index 0 of a table_info row is the column number, so fields 1 to 5 line up with the struct
      // members.
      EXPECT_EQ(info[i][1], c.name);
      EXPECT_EQ(info[i][2], c.type);
      EXPECT_EQ(info[i][3], std::to_string(c.notNull));
      EXPECT_EQ(info[i][4], c.defaultValue);
      EXPECT_EQ(info[i][5], std::to_string(c.primaryKey));
    }
    // AUTOINCREMENT appears only in the CREATE statement text, so that text is searched for it.
    const std::string sql =
        value(path, std::string("select sql from sqlite_master where name='") + table.name + "'");
    if (table.autoincrementKey)
      EXPECT_NE(sql.find(std::string(table.autoincrementKey) + " INTEGER PRIMARY KEY AUTOINCREMENT"),
                std::string::npos)
          << sql;
    else
      EXPECT_EQ(sql.find("AUTOINCREMENT"), std::string::npos);

    // In a foreign_key_list row, index 2 is the parent table, 3 the local column and 4 the parent
    // column.
    const auto keys = rows(path, std::string("PRAGMA foreign_key_list(") + table.name + ");");
    if (table.userForeignKey) {
      ASSERT_EQ(keys.size(), 1u);
      EXPECT_EQ(keys[0][2], "TB_User");
      EXPECT_EQ(keys[0][3], "User_Id");
      EXPECT_EQ(keys[0][4], "User_Id");
      EXPECT_NE(sql.find("CONSTRAINT TB_User_fk_User_Id FOREIGN KEY (User_Id) REFERENCES TB_User (User_Id)"),
                std::string::npos);
    } else {
      EXPECT_TRUE(keys.empty());
    }
  }
}

TEST_F(TemplateTest, HoldsTheSixTablesTheirFirstRowsAndNothingElse) {
  // sqlite_sequence exists because the tables with AUTOINCREMENT keys exist. No index, view or
  // trigger may be in the file.
  EXPECT_EQ(rows(path, "select type, name from sqlite_master order by name;"),
            (std::vector<Row>{{"table", "TB_Attr"},
                              {"table", "TB_PlayList"},
                              {"table", "TB_Schema"},
                              {"table", "TB_Statistics"},
                              {"table", "TB_User"},
                              {"table", "TB_VideoList"},
                              {"table", "sqlite_sequence"}}));
  EXPECT_EQ(rows(path, "select * from TB_Schema;"), (std::vector<Row>{{"1"}}));
  // Attribute 1 starts at 1, making the nobody row current, and its Param1 is NULL.
  EXPECT_EQ(rows(path, "select * from TB_Attr;"), (std::vector<Row>{{"1", "<null>", "1"}}));
  EXPECT_EQ(rows(path, "select * from TB_User;"),
            (std::vector<Row>{{"1", "nouser", "nouser", "0", "", "", "", ""}}));
  // TB_User's sequence value of 1 is why the first real member receives id 2, whatever ids have
  // been freed.
  EXPECT_EQ(rows(path, "select name, seq from sqlite_sequence;"), (std::vector<Row>{{"TB_User", "1"}}));
  for (const char* table : {"TB_PlayList", "TB_VideoList", "TB_Statistics"})
    EXPECT_EQ(value(path, std::string("select count(*) from ") + table), "0") << table;
}

TEST_F(TemplateTest, FileFormatIsUtf8PageSize4096RollbackJournalWithoutUserVersion) {
  const auto& bytes = store::templateBytes();
  ASSERT_GT(bytes.size(), 100u);
  // The file starts with the 16-byte SQLite header string, including its terminating zero byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 16),
            std::string("SQLite format 3\0", 16));
  // Bytes 16 and 17 hold the page size big-endian: 16 * 256 + 0 = 4096. The file size must be a
  // whole number of such pages.
  EXPECT_EQ(bytes[16] * 256 + bytes[17], 4096);
  EXPECT_EQ(bytes[18], 1);  // legacy (rollback journal) write and read versions, not WAL
  EXPECT_EQ(bytes[19], 1);
  EXPECT_EQ(bytes.size() % 4096, 0u);
  EXPECT_EQ(value(path, "PRAGMA encoding;"), "UTF-8");
  // A user_version of 0 shows the schema version lives in TB_Schema, not in the header.
  EXPECT_EQ(value(path, "PRAGMA user_version;"), "0");
  EXPECT_EQ(value(path, "PRAGMA integrity_check;"), "ok");

  // Opened by the store the file keeps the delete journal mode.
  CppSQLite3DB db;
  ASSERT_TRUE(db.initialize(path));
  CppSQLite3Query q = db.openQuery("PRAGMA journal_mode;");
  EXPECT_EQ(q.textColumn(0), "delete");
}

TEST_F(TemplateTest, FirstRealMemberReceivesUserIdTwo) {
  CppSQLite3DB db;
  ASSERT_TRUE(db.initialize(path));
  db.changeUser("member@example");
  EXPECT_EQ(db.userId_, 2);
}

}  // namespace
