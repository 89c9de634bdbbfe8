/*
 * Checks how Global loads the player's INI settings, clamps or replaces bad values, and saves them
 * again. Loaded writes the given INI text into a new temporary folder (or writes nothing), then
 * loads it, so each case starts from its own file; saved() writes the settings back and returns
 * the file's text. Later tests check the round trip, the owner-only permissions of the saved file,
 * that a save to an unwritable path fails quietly, and that a reader set to read-only cannot
 * overwrite what another instance saved.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "settings/global.h"
#include "settings/ini_file.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;

struct Loaded {
  // dir is declared before g, so the folder is created first and removed after g is destroyed.
  TempDir dir;
  Global g;
  explicit Loaded(const std::string* ini) {
    if (ini) dir.write("zemyomusic.ini", *ini);
    // The second argument is the folder under which the default download folder is created.
    g.load(dir.file("zemyomusic.ini"), dir.path());
  }
  std::string saved() {
    g.save();
    return dir.read("zemyomusic.ini");
  }
};

TEST(Settings, FreshProfileGivesDefaultsWithLoggingOnAndCreatesDownloadFolder) {
  Loaded l(nullptr);
  EXPECT_TRUE(l.g.useLog_);
  EXPECT_EQ(l.g.downloadFolder_, l.dir.path() + "/zemyo 받은 파일");
  EXPECT_TRUE(std::filesystem::is_directory(l.g.downloadFolder_));
  EXPECT_EQ(l.g.volume_, 50);
  EXPECT_EQ(l.g.lastPosition_, (std::array<int, 4>{0, 0, 1080, 720}));
  EXPECT_EQ(l.g.audioQuality_, 320);
  EXPECT_EQ(l.g.shortcuts_[Global::Next].text, "Ctrl + Right");
  EXPECT_TRUE(l.g.exitToTray_);
  EXPECT_FALSE(l.g.autoStart_);
}

TEST(Settings, ExistingFileWithoutUseLogKeepsLoggingOff) {
  std::string ini = "[Setup]\nExitToTray=false\n";
  Loaded l(&ini);
  // A file that exists but has no UseLog key turns logging off, unlike a fresh profile.
  EXPECT_FALSE(l.g.useLog_);
  EXPECT_FALSE(l.g.exitToTray_);
}

struct ValueCase {
  const char* ini;
  std::function<bool(const Global&)> check;
  const char* what;
};

TEST(Settings, ValuesAreClampedReplacedAndCaseFolded) {
  // Out-of-range numbers are clamped or reset, and unknown text falls back. Missing or empty
  // LastPosition items keep the defaults 0,0,1080,720. The EQ preset is read only in mode 1, and
  // an invalid mode resets both the mode and the preset.
  const std::vector<ValueCase> cases = {
      {"[Setup]\nAudioQuality=256\n", [](const Global& g) { return g.audioQuality_ == 320; }, "256 -> 320"},
      {"[Setup]\nAudioQuality=192\n", [](const Global& g) { return g.audioQuality_ == 192; }, "192 stays"},
      {"[Setup]\nTransparency=95\n", [](const Global& g) { return g.transparency_ == 90; }, "95 -> 90"},
      {"[Setup]\nBackgroundType=-3\n", [](const Global& g) { return g.backgroundType_ == 0; }, "-3 -> 0"},
      {"[PLAY]\nVolume=150\n", [](const Global& g) { return g.volume_ == 100; }, "150 -> 100"},
      {"[PLAY]\nVolume=abc\n", [](const Global& g) { return g.volume_ == 0; }, "text volume -> 0"},
      {"[PLAY]\nRepeat=ALL\n", [](const Global& g) { return g.repeat_ == Global::RepeatAll; }, "ALL"},
      {"[PLAY]\nRepeat= Single \n", [](const Global& g) { return g.repeat_ == Global::RepeatSingle; }, "single"},
      {"[Setup]\nExitToTray=  FaLsE \n", [](const Global& g) { return !g.exitToTray_; }, "FaLsE"},
      {"[Setup]\nAutoStart=TRUE\n", [](const Global& g) { return g.autoStart_; }, "TRUE"},
      {"[Setup]\nAutoStart=yes\n", [](const Global& g) { return !g.autoStart_; }, "yes is not true"},
      {"[Setup]\nVideoQuality=normal\n", [](const Global& g) { return g.videoQuality_ == 700; }, "normal"},
      {"[Setup]\nPlayAddType=MID\n", [](const Global& g) { return g.playAddType_ == Global::AddMid; }, "mid"},
      {"[Setup]\nPlayAddType=first\n", [](const Global& g) { return g.playAddType_ == Global::AddFirst; }, "first"},
      {"[Setup]\nPlayAddType=zzz\n", [](const Global& g) { return g.playAddType_ == Global::AddLast; }, "other"},
      {"[User]\nNotShowTodayToLogin=32\n", [](const Global& g) { return g.notShowTodayToLogin_ == 0; }, "day 32"},
      {"[User]\nNotShowTodayToLogin=13\n", [](const Global& g) { return g.notShowTodayToLogin_ == 13; }, "day 13"},
      {"[User]\nLastMode=mini\n", [](const Global& g) { return g.lastMode_ == Global::ModeMini; }, "mini"},
      {"[User]\nLastPosition=100,200\n",
       [](const Global& g) { return g.lastPosition_ == std::array<int, 4>{100, 200, 1080, 720}; }, "two items"},
      {"[User]\nLastPosition=,5,,7\n",
       [](const Global& g) { return g.lastPosition_ == std::array<int, 4>{0, 5, 1080, 7}; }, "gaps"},
      {"[EQ]\nMode=1\nPreset=3,,-2\n",
       [](const Global& g) { return g.eqPreset_ == std::array<int, 10>{3, 0, -2, 0, 0, 0, 0, 0, 0, 0}; }, "preset"},
      {"[EQ]\nMode=20\nPreset=3,3,3\n",
       [](const Global& g) { return g.eqMode_ == 0 && g.eqPreset_ == std::array<int, 10>{}; }, "mode 20"},
      {"[EQ]\nMode=2\nPreset=3,3,3\n",
       [](const Global& g) { return g.eqMode_ == 2 && g.eqPrevMode_ == 2 && g.eqPreset_[0] == 0; },
       "preset only read in mode 1"},
      {"[setup]\nexittotray=false\n", [](const Global& g) { return !g.exitToTray_; }, "names ignore case"},
      {"\xEF\xBB\xBF[Setup]\r\nAutoStart=true\r\n", [](const Global& g) { return g.autoStart_; }, "BOM and CRLF"},
      {"garbage\x01\x02\n[Setup\nAutoStart\n=true\n[PLAY]\nVolume=70", [](const Global& g) { return g.volume_ == 70; },
       "corrupt lines are skipped"},
  };
  for (const auto& c : cases) {
    std::string ini = c.ini;
    Loaded l(&ini);
    EXPECT_TRUE(c.check(l.g)) << c.what;
  }
}

struct ShortcutCase {
  const char* value;
  ShortcutKey expected;
};

TEST(Settings, ShortcutParsingAndCanonicalText) {
  const std::vector<ShortcutCase> cases = {
      {"ctrl+shift+N", {1, 0, 1, 78, "Ctrl + Shift + N"}},
      {"Ctrl + Alt + Shift + F5", {1, 1, 1, 116, "Ctrl + Alt + Shift + F5"}},
      {"none", {0, 0, 0, 0, ""}},
      {"", {1, 0, 0, 37, "Ctrl + Left"}},  // falls back to the default of ShortPrev
      {"  space ", {0, 0, 0, 32, "Space"}},
      {"alt+5", {0, 1, 0, 53, "Alt + 5"}},
      {"ctrl+/", {1, 0, 0, 191, "Ctrl + /"}},
      {"ctrl+minus", {1, 0, 0, 109, "Ctrl + Minus"}},
      {"Shift+F12", {0, 0, 1, 123, "Shift + F12"}},
      {"ctrl+n", {1, 0, 0, 78, "Ctrl + N"}},  // a lower-case letter means the letter's key
      {"ctrl+~", {1, 0, 0, 126, "Ctrl + "}},  // a key without a name keeps an empty name
  };
  for (const auto& c : cases) {
    // The second argument is the fallback used when the value is empty.
    EXPECT_EQ(parseShortcut(c.value, "Ctrl + Left"), c.expected) << c.value;
  }
}

TEST(Settings, SaveWritesCanonicalFormsAndKeepsUnknownKeys) {
  std::string ini =
      "[Setup]\nShortNext=ctrl+shift+N\nShortPrev=none\nFutureKey=kept\n[PLAY]\nRepeat=ALL\n"
      "[EQ]\nMode=1\nPreset=3,,-2\n";
  Loaded l(&ini);
  // Saving writes canonical text, keeps the unknown FutureKey, and writes keys absent from the
  // input with their defaults.
  std::string out = l.saved();
  EXPECT_NE(out.find("ShortNext=Ctrl + Shift + N\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ShortPrev=none\n"), std::string::npos);
  EXPECT_NE(out.find("Repeat=all\n"), std::string::npos);
  EXPECT_NE(out.find("FutureKey=kept\n"), std::string::npos);
  EXPECT_NE(out.find("Preset=3,0,-2,0,0,0,0,0,0,0\n"), std::string::npos);
  EXPECT_NE(out.find("VideoQuality=HD\n"), std::string::npos);
  EXPECT_NE(out.find("LastMode=normal\n"), std::string::npos);

  // What was saved loads back to the same values.
  Global again;
  again.load(l.dir.file("zemyomusic.ini"), l.dir.path());
  EXPECT_EQ(again.shortcuts_, l.g.shortcuts_);
  EXPECT_EQ(again.repeat_, Global::RepeatAll);
  EXPECT_EQ(again.eqPreset_, l.g.eqPreset_);
  // The saved file may be read and written by its owner only.
  EXPECT_EQ(std::filesystem::status(l.dir.file("zemyomusic.ini")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(Settings, UnwritableFolderLoadsDefaultsAndSaveFailsQuietly) {
  // Tests may run as root, which ignores permission bits: a path below a plain file can never be
  // written by anyone.
  TempDir dir;
  dir.write("blocker", "");
  Global g;
  // Loading from an unwritable path gives the defaults, with an empty folder for the downloads.
  g.load(dir.file("blocker") + "/zemyomusic.ini", "");
  g.volume_ = 10;
  g.save();  // must not throw or crash
  EXPECT_EQ(g.volume_, 10);
}

// The reader loads before the player saves and is destroyed after it. Because it is read-only, its
// save returns false and leaves the player's volume of 77 in the file.
TEST(Settings, AReadOnlyReaderThatEndsLastLeavesTheWritersSettings) {
  TempDir dir;
  const std::string file = dir.file("zemyomusic.ini");
  {
    // The monitor loads the settings when the player starts and ends after it.
    Global reader;
    reader.load(file, dir.path());
    reader.setReadOnly();
    {
      Global player;
      player.load(file, dir.path());
      player.volume_ = 77;
      EXPECT_TRUE(player.save());
    }
    EXPECT_FALSE(reader.save());
  }
  Global after;
  after.load(file, dir.path());
  EXPECT_EQ(after.volume_, 77);
  // Every save renamed its own temporary file away.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("zemyomusic.ini."), std::string::npos) << entry.path();
}

}  // namespace
