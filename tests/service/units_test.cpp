// The service's building blocks on their own: decoding what clients send, fault plans, ranges,
// the session-key cipher, JSON text, the state store and the synthesised catalogue.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <filesystem>
#include <vector>

#include "service/catalogue.h"
#include "service/config.h"
#include "service/content_host.h"
#include "service/fault_plan.h"
#include "service/form.h"
#include "service/json.h"
#include "service/member_store.h"
#include "service/session_cipher.h"
#include "service/synth.h"
#include "support/temp_dir.h"

using namespace service;

// A key followed by "=" and nothing else is present with an empty value, and so is a bare key such
// as "flag" with no "=" at all.
TEST(FormFields, DecodesPercentEncodedCp949Values) {
  // "제묘" in CP949 is C1 A6 B9 A6; ";" arrives as %3B.
  auto form = FormFields::parse("svc=WA&uxd=%C1%A6%B9%A6&xgnm=1%3B2&empty=&flag");
  ASSERT_TRUE(form.valid());
  EXPECT_EQ(form.get("uxd"), "제묘");
  EXPECT_EQ(form.get("xgnm"), "1;2");
  EXPECT_TRUE(form.has("empty"));
  EXPECT_EQ(form.get("empty"), "");
  EXPECT_TRUE(form.has("flag"));
  EXPECT_FALSE(form.has("missing"));
}

TEST(FormFields, RejectsBrokenInput) {
  // Each body holds a cut-off or non-hex escape, or a lone CP949 lead byte ("%C1"). One bad field
  // makes the whole form invalid, not just that field.
  for (const char* body : {"a=%4", "a=%zz", "a=%", "uxd=%C1", "a=1&b=%GG"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(FormFields::parse(body).valid());
  }
}

TEST(FormFields, EncodesLikeThePlayer) {
  // ";", "," and space are escaped, while letters and digits pass through unchanged.
  EXPECT_EQ(percentEncode("a1;b,c d"), "a1%3Bb%2Cc%20d");
  // The CP949 bytes come out as upper-case hex.
  EXPECT_EQ(percentEncode(*utf8ToCp949("제묘")), "%C1%A6%B9%A6");
}

TEST(Multipart, ReadsFieldsAndFile) {
  const std::string b = "----WebKitFormBoundarygT1YjtO2xZK2MqAf";
  std::string body = "--" + b + "\r\nContent-Disposition: form-data; name=\"svc\"\r\n\r\nWA\r\n--" + b +
                     "\r\nContent-Disposition: form-data; name=\"log\"; filename=\"zemyomusic.log\"\r\n"
                     "Content-Type: text/plain\r\n\r\nline1\r\nline2\r\n--" + b + "--\r\n";
  std::string error;
  auto parts = parseMultipart("multipart/form-data; boundary=" + b, body, error);
  ASSERT_TRUE(parts) << error;
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].name, "svc");
  EXPECT_EQ((*parts)[0].data, "WA");
  EXPECT_EQ((*parts)[1].fileName, "zemyomusic.log");
  // The CRLF inside the file is kept, and the CRLF before the next boundary is not part of the
  // data.
  EXPECT_EQ((*parts)[1].data, "line1\r\nline2");
}

TEST(Multipart, RejectsTruncatedBodies) {
  const std::string b = "XYZ";
  std::string error;
  // The first body never closes its part, the second has no blank line ending its headers, and the
  // third has no boundary at all.
  for (std::string body : {std::string("--XYZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue"),
                           std::string("--XYZ\r\nno header end"), std::string("garbage")}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(parseMultipart("multipart/form-data; boundary=XYZ", body, error));
  }
  // A content type without a boundary parameter is rejected before the body is read.
  EXPECT_FALSE(parseMultipart("text/plain", "--XYZ--", error));
}

TEST(FaultPlan, ParsesEveryKey) {
  std::string error;
  // The unknown key "foo" is ignored, so describe() lists only the four known keys, in a fixed
  // order.
  auto plan = FaultPlan::parse("foo=1&drop=1000&stall=1.5&stall_at=10&times=2", error);
  ASSERT_TRUE(plan) << error;
  EXPECT_EQ(plan->dropAfter, 1000u);
  EXPECT_DOUBLE_EQ(plan->stallSeconds, 1.5);
  EXPECT_EQ(plan->stallAt, 10u);
  EXPECT_EQ(plan->times, 2);
  EXPECT_EQ(plan->describe(), "drop=1000&stall=1.5&stall_at=10&times=2");
  // A query with no known key still parses, but the plan asks for no fault.
  auto none = FaultPlan::parse("foo=bar", error);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->any());
}

TEST(FaultPlan, RejectsBadValues) {
  std::string error;
  // Rejected: a negative, non-numeric or empty value, a status of 99 or 600, and a stall of -2 or
  // 1e9 seconds. An unknown key with a value is ignored (see "foo=bar" above), but "short=" with
  // its empty value is not accepted.
  for (const char* q : {"drop=-1", "drop=abc", "status=99", "status=600", "stall=-2", "stall=1e9", "times=x", "short="}) {
    SCOPED_TRACE(q);
    EXPECT_FALSE(FaultPlan::parse(q, error));
  }
}

TEST(FaultSettings, TimesCountsPerTargetAndRunWide) {
  FaultSettings settings;
  std::optional<FaultPlan> plan;
  std::string error;
  // planFor returns true even when the budget is spent; it then leaves plan empty instead of
  // failing.
  ASSERT_TRUE(settings.planFor("/a?drop=5&times=1", "drop=5&times=1", plan, error));
  EXPECT_TRUE(plan);
  ASSERT_TRUE(settings.planFor("/a?drop=5&times=1", "drop=5&times=1", plan, error));
  EXPECT_FALSE(plan);  // the budget of that target is spent
  ASSERT_TRUE(settings.planFor("/b?drop=5&times=1", "drop=5&times=1", plan, error));
  EXPECT_TRUE(plan);  // another target has its own

  // The run-wide plan applies to a target without its own query: with times=2, four requests to
  // "/c" give 2 faults and then 2 plain answers.
  FaultPlan runWide;
  runWide.status = 500;
  runWide.times = 2;
  settings.setRunWide(runWide);
  int faulted = 0;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(settings.planFor("/c", "", plan, error));
    faulted += plan ? 1 : 0;
  }
  EXPECT_EQ(faulted, 2);
}

// Every case uses a 1000-byte resource, so the last byte is 999. "900-5000" is clamped to 999,
// "-50" means 950..999 and "-5000" means the whole file. A start at 1000 is unsatisfiable. A
// reversed range, several ranges, another unit or a malformed range give no range but are not
// unsatisfiable.
TEST(Range, SingleRanges) {
  struct Case {
    const char* header;
    bool present;
    std::uint64_t first, last;
    bool unsatisfiable;
  } cases[] = {
      {"bytes=0-", true, 0, 999, false},     {"bytes=100-", true, 100, 999, false},
      {"bytes=100-199", true, 100, 199, false}, {"bytes=900-5000", true, 900, 999, false},
      {"bytes=-50", true, 950, 999, false},  {"bytes=-5000", true, 0, 999, false},
      {"bytes=1000-", false, 0, 0, true},    {"bytes=5-1", false, 0, 0, false},
      {"bytes=0-1,5-6", false, 0, 0, false}, {"items=0-1", false, 0, 0, false},
      {"bytes=abc-", false, 0, 0, false},    {"", false, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    // Starts false because the test expects parseRange to set it only for an unsatisfiable range.
    bool unsatisfiable = false;
    auto r = parseRange(c.header, 1000, unsatisfiable);
    EXPECT_EQ(r.has_value(), c.present);
    EXPECT_EQ(unsatisfiable, c.unsatisfiable);
    if (r) {
      EXPECT_EQ(r->first, c.first);
      EXPECT_EQ(r->last, c.last);
    }
  }
}

TEST(SessionCipher, RoundTripAndTamper) {
  SessionCipher cipher("secret one");
  const std::string plain = "12131005^5000001^abcdef^demo^20261213100500";
  std::string text = cipher.encrypt(plain);
  // Length is a multiple of 4, as base64 text with padding is.
  EXPECT_EQ(text.size() % 4, 0u);
  EXPECT_EQ(cipher.decrypt(text), plain);
  EXPECT_NE(cipher.encrypt(plain), text);  // a fresh nonce every time
  // A different secret, or a single changed character, makes decrypt fail instead of returning
  // altered text.
  EXPECT_FALSE(SessionCipher("secret two").decrypt(text));
  std::string tampered = text;
  // The swap always changes the character: an 'A' becomes 'B', and anything else becomes 'A'.
  tampered[20] = tampered[20] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(cipher.decrypt(tampered));
  // Empty text, text too short or not base64, and well-formed base64 too short to hold a sealed
  // message are all rejected.
  for (const char* bad : {"", "abc", "!!!!", "AAAA"}) EXPECT_FALSE(cipher.decrypt(bad));
}

TEST(Json, QuotesAndKeepsOrder) {
  // Keys keep insertion order rather than sorted order, so "b" comes before "a", and set() appends
  // "c".
  Json j = Json::object({{"b", "x\"y\\z\n"}, {"a", 1}});
  j.set("c", Json::array({true, nullptr}));
  EXPECT_EQ(j.dump(), "{\"b\":\"x\\\"y\\\\z\\n\",\"a\":1,\"c\":[true,null]}");
  // The invalid byte 0xff is replaced by U+FFFD (EF BF BD), while the valid Hangul character
  // passes through.
  EXPECT_EQ(jsonQuote("한\xff"), "\"한\xEF\xBF\xBD\"");
}

// Each test gets a fresh database file in its own temporary folder. The seed list is empty, yet
// the tests sign in as demo and minor, so those members exist without seeds.
class MemberStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    store = std::make_unique<MemberStore>(dir.file("state.db"), std::vector<MemberSeed>{});
    std::string error;
    ASSERT_TRUE(store->open(error)) << error;
  }
  testsupport::TempDir dir;
  std::unique_ptr<MemberStore> store;
};

TEST_F(MemberStoreTest, AlbumCapOverlapAndUnknownAlbum) {
  auto demo = store->signIn("demo", "zemyo1234");
  ASSERT_EQ(demo.code, "A00001");
  const std::string album = store->albums(demo.member.uno).at(0).id;
  std::vector<std::string> songs;
  // 999 distinct ids, from 40000000 to 40000998.
  for (int i = 0; i < 999; ++i) songs.push_back(std::to_string(40000000 + i));
  auto first = store->addToAlbum(demo.member.uno, album, songs);
  EXPECT_EQ(first.added, 999);
  EXPECT_FALSE(first.overCap);
  // With 999 songs stored, "1" becomes the 1000th, "2" goes over the cap and "40000000" is already
  // there.
  auto second = store->addToAlbum(demo.member.uno, album, {"1", "2", "40000000"});
  EXPECT_EQ(second.added, 1);  // the thousandth
  EXPECT_TRUE(second.overCap);
  EXPECT_EQ(second.overlapping, 1);
  EXPECT_EQ(store->albumSongs(album).size(), 1000u);
  // Another member's album is not this member's.
  auto minor = store->signIn("minor", "zemyo1234");
  EXPECT_FALSE(store->addToAlbum(minor.member.uno, album, {"3"}).albumFound);
}

// Reads the database directly, after SetUp has opened the store and created the members.
TEST_F(MemberStoreTest, PasswordsAreSaltedHashes) {
  // Two members with the same password keep different hashes, and the password is nowhere.
  std::string error;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.file("state.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT hash FROM members WHERE id IN ('demo','minor')", -1, &stmt, nullptr);
  std::vector<std::string> hashes;
  while (sqlite3_step(stmt) == SQLITE_ROW)
    hashes.emplace_back(static_cast<const char*>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  ASSERT_EQ(hashes.size(), 2u);
  EXPECT_NE(hashes[0], hashes[1]);
  for (const auto& h : hashes) EXPECT_EQ(h.find("zemyo1234"), std::string::npos);
}

TEST(Synth, DeterministicAndAudible) {
  SongRecipe recipe;
  recipe.seed = 42;
  recipe.durationSeconds = 3;
  SongSynth a(recipe), b(recipe);
  // Samples are interleaved stereo, two floats per frame, and render counts frames.
  std::vector<float> x(SongSynth::kSampleRate * 2 * 3), y(x.size());
  size_t got = a.render(x.data(), SongSynth::kSampleRate * 3);
  // Rendering in different block sizes gives the same samples.
  size_t done = 0;
  while (size_t n = b.render(y.data() + done * 2, 1000)) done += n;
  EXPECT_EQ(got, static_cast<size_t>(SongSynth::kSampleRate * 3));
  EXPECT_EQ(done, got);
  EXPECT_EQ(x, y);
  double energy = 0;
  // Float indices kSampleRate*2 up to kSampleRate*4 are the frames of the second second. Their RMS
  // must exceed 0.02.
  for (size_t i = SongSynth::kSampleRate * 2; i < SongSynth::kSampleRate * 4; ++i) energy += x[i] * x[i];
  EXPECT_GT(std::sqrt(energy / (SongSynth::kSampleRate * 2)), 0.02);  // not silence
}

namespace {

// Duration and codec of a file read back with libavformat.
bool probe(const std::string& path, double& seconds, std::string& codec) {
  // The file must open and hold exactly one stream. The duration is in AV_TIME_BASE units, and
  // avformat_close_input releases the context on both paths.
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = avformat_find_stream_info(ctx, nullptr) >= 0 && ctx->nb_streams == 1;
  if (ok) {
    seconds = ctx->duration / static_cast<double>(AV_TIME_BASE);
    codec = avcodec_get_name(ctx->streams[0]->codecpar->codec_id);
  }
  avformat_close_input(&ctx);
  return ok;
}

}  // namespace

TEST(Catalogue, CasesPresentAndSongsEncode) {
  testsupport::TempDir dir;
  Catalogue catalogue(dir.path());
  std::string error;
  ASSERT_TRUE(catalogue.prepare(error)) << error;
  // Each flag is added as 0 or 1 to count the songs that have it.
  int shortSongs = 0, longSongs = 0, adult = 0, unlicensed = 0, preview = 0, synced = 0, plain = 0, none = 0;
  for (const auto& s : catalogue.songs()) {
    shortSongs += s.durationSeconds < 60;
    longSongs += s.durationSeconds > 300;
    adult += s.adult;
    unlicensed += !s.licensed;
    preview += s.preview;
    synced += s.synchronised;
    plain += !s.lyrics.empty() && !s.synchronised;
    none += s.lyrics.empty();
  }
  EXPECT_GE(shortSongs, 3);
  EXPECT_EQ(longSongs, 1);
  EXPECT_GE(adult, 2);
  EXPECT_GE(unlicensed, 2);
  EXPECT_GE(preview, 2);
  EXPECT_GE(synced, 3);
  EXPECT_GE(plain, 1);
  EXPECT_GE(none, 3);

  const Song& shortest = *catalogue.song("30000010");  // 18 s
  struct Case {
    AudioFormat format;
    const char* codec;
  } cases[] = {{AudioFormat::Mp3_192, "mp3"}, {AudioFormat::Mp3_320, "mp3"}, {AudioFormat::Flac, "flac"}};
  std::uintmax_t previousSize = 0;
  for (const auto& c : cases) {
    std::string path = catalogue.songFile(shortest, c.format, error);
    ASSERT_FALSE(path.empty()) << error;
    double seconds = 0;
    std::string codec;
    ASSERT_TRUE(probe(path, seconds, codec));
    EXPECT_EQ(codec, c.codec);
    EXPECT_NEAR(seconds, shortest.durationSeconds, 0.5);
    auto size = std::filesystem::file_size(path);
    // Sizes must rise strictly in the order of the cases.
    EXPECT_GT(size, previousSize);  // 192 < 320 < FLAC
    previousSize = size;
  }
  // A second request is the cached file, byte for byte the same as a fresh encoding.
  std::string first = catalogue.songFile(shortest, AudioFormat::Mp3_192, error);
  testsupport::TempDir other;
  Catalogue again(other.path());
  std::string second = again.songFile(*again.song("30000010"), AudioFormat::Mp3_192, error);
  std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
  std::string da((std::istreambuf_iterator<char>(a)), {}), db((std::istreambuf_iterator<char>(b)), {});
  EXPECT_TRUE(!da.empty() && da == db);
}

TEST(Catalogue, SynchronisedLyricsAreAsciiScriptObjects) {
  // The folder does not exist and prepare is never called: the song list and synchronised lyrics
  // come from the catalogue itself, not from files.
  Catalogue catalogue("/nonexistent");
  const Song* song = nullptr;
  for (const auto& s : catalogue.songs())
    if (s.synchronised) song = &s;
  ASSERT_NE(song, nullptr);
  std::string text = Catalogue::synchronisedLyrics(*song);
  EXPECT_EQ(text.substr(0, 3), "({\"");
  EXPECT_EQ(text.substr(text.size() - 3), "});");
  // Every byte is below 0x80, so any non-ASCII lyric text must appear escaped.
  for (unsigned char c : text) EXPECT_LT(c, 0x80);
  EXPECT_NE(text.find("\"2000\":\""), std::string::npos);
}

TEST(Config, CommandLineOverConfigFileOverDefaults) {
  testsupport::TempDir dir;
  dir.write("service.conf",
            "# demo settings\napi-port = 8443\ncontent-port=8080\nsecret = from-file\nfault = drop=10&times=1\n"
            "member = extra pass1 adult,noplan\n");
  std::vector<std::string> args = {"zemyo-service", "--config", dir.file("service.conf"), "--api-port", "9443",
                                   "--data", dir.path(), "--pregenerate"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  ServiceConfig config;
  std::string error;
  // Expected precedence: the command line over the config file, and the config file over the
  // defaults.
  ASSERT_EQ(parseCommandLine(static_cast<int>(argv.size()), argv.data(), config, error), 0) << error;
  EXPECT_EQ(config.apiPort, 9443);  // the command line wins
  EXPECT_EQ(config.contentPort, 8080);
  // Neither the file nor the command line sets this port, so it keeps its default.
  EXPECT_EQ(config.imagePort, 0);  // 0: a free port
  EXPECT_EQ(config.sessionSecret, "from-file");
  ASSERT_TRUE(config.fault);
  EXPECT_EQ(config.fault->dropAfter, 10u);
  ASSERT_EQ(config.members.size(), 1u);
  EXPECT_EQ(config.members[0].flags, "adult,noplan");
  // The catalogue folder follows from --data.
  EXPECT_EQ(config.catalogueDir, dir.path() + "/catalogue");
  EXPECT_TRUE(config.pregenerate);
}

// --help returns 1. Every error returns -1 and sets a message: a bad or missing value, an unknown
// option or key, a port of 70000, or a config file that does not exist.
TEST(Config, Errors) {
  testsupport::TempDir dir;
  dir.write("bad.conf", "api-port = 70000\n");
  dir.write("unknown.conf", "colour = blue\n");
  struct Case {
    std::vector<std::string> args;
    int result;
  } cases[] = {
      {{"zemyo-service", "--help"}, 1},
      {{"zemyo-service", "--api-port", "x"}, -1},
      {{"zemyo-service", "--fault", "drop=zz"}, -1},
      {{"zemyo-service", "--nonsense", "1"}, -1},
      {{"zemyo-service", "--data"}, -1},
      {{"zemyo-service", "--config", dir.file("bad.conf")}, -1},
      {{"zemyo-service", "--config", dir.file("unknown.conf")}, -1},
      {{"zemyo-service", "--config", dir.file("missing.conf")}, -1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<char*> argv;
    for (auto& a : c.args) argv.push_back(a.data());
    ServiceConfig config;
    std::string error;
    EXPECT_EQ(parseCommandLine(static_cast<int>(argv.size()), argv.data(), config, error), c.result);
    if (c.result < 0) {
      EXPECT_FALSE(error.empty());
    }
  }
}
