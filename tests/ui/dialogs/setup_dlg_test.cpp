// The settings dialog against a real settings file: every setting edited in the dialog lands in
// the file, shortcuts are captured as the file keeps them, and a file that cannot be written is
// reported and left as it was.
#include "ui/dialogs/setup_dlg.h"

#include <sys/resource.h>

#include <csignal>
#include <gtest/gtest.h>

#include <QTest>
#include <QDir>
#include <filesystem>
#include <fstream>

#include "dialog_driver.h"
#include "platform/autostart.h"
#include "settings/ini_file.h"
#include "support/temp_dir.h"
#include "ui/dialogs/setup_edit.h"
#include "ui/qt_test_app.h"
#include "ui/widgets/skin_check.h"

namespace {

// Reads the whole file as raw bytes. The tests compare the result before and after the dialog,
// which proves that nothing was written. A missing file reads as an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own temporary directory and a settings file just saved with every default.
// The "before" column of the cases is therefore the default values.
class SetupDlgTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::qtApp();
    ini = dir.file("zemyomusic.ini");
    std::filesystem::create_directories(dir.file("docs"));
    // Global is a single object shared by the whole process. Loading it here drops whatever an
    // earlier test left in it.
    Global::instance().load(ini, dir.file("docs"));  // a fresh profile: every default
    // Saving writes every key to disk, so value() finds each default instead of "<absent>", and
    // slurp() has a file to compare.
    ASSERT_TRUE(Global::instance().save());
  }
  // The autostart entry is placed inside the temporary directory, so the dialog never touches the
  // real desktop autostart location.
  CSetupDlg::Environment env() const { return {dir.file("autostart/zemyomusic.desktop"), "/usr/bin/zemyomusic"}; }
  // Parses the file again on every call, so it reports what is on disk, not the settings held in
  // memory. A key missing from the file gives "<absent>".
  std::string value(const char* section, const char* key) const {
    IniFile f;
    f.read(ini);
    return f.get(section, key).value_or("<absent>");
  }
  testsupport::TempDir dir;
  std::string ini;
};

TEST_F(SetupDlgTest, EverySettingEditedInTheDialogLandsInTheFile) {
  CSetupDlg dlg(env(), nullptr);
  dlg.show();
  const QString folder = QString::fromStdString(dir.file("songs"));
  // With the folder chooser replaced, chooseFolder() returns the songs folder without opening a
  // browser.
  dlg.setFolderChooser([&](const QString&) { return folder; });
  struct Case {
    const char* section;
    const char* key;
    std::function<void()> edit;
    const char* before;
    const char* after;
  } cases[] = {
      {"Setup", "ShowLoginAtStart", [&] { dlg.check("ShowLoginAtStart")->click(); }, "true", "false"},
      {"Setup", "ExitToTray", [&] { dlg.choice("ExitToTray", 0)->click(); }, "true", "false"},
      {"Setup", "AutoStart", [&] { dlg.check("AutoStart")->click(); }, "false", "true"},
      {"Setup", "ShowAlarm", [&] { dlg.check("ShowAlarm")->click(); }, "true", "false"},
      {"Setup", "DesktopNotification", [&] { dlg.check("DesktopNotification")->click(); }, "true", "false"},
      {"Setup", "UseLog", [&] { dlg.check("UseLog")->click(); }, "true", "false"},
      {"Setup", "AudioQuality", [&] { dlg.choice("AudioQuality", 192)->click(); }, "320", "192"},
      {"Setup", "VideoQuality", [&] { dlg.choice("VideoQuality", 700)->click(); }, "HD", "Normal"},
      {"Setup", "PlayAddType", [&] { dlg.choice("PlayAddType", 3)->click(); }, "last", "mid"},
      {"Setup", "AllowDuplication", [&] { dlg.check("AllowDuplication")->click(); }, "true", "false"},
      {"Setup", "ShowLyrics", [&] { dlg.check("ShowLyrics")->click(); }, "true", "false"},
      {"Setup", "Download", [&] { dlg.chooseFolder(); }, nullptr, nullptr},
      {"Setup", "UseAlbumNameAsFileName", [&] { dlg.check("UseAlbumNameAsFileName")->click(); }, "false", "true"},
      {"Setup", "UseCDNoAsFileName", [&] { dlg.check("UseCDNoAsFileName")->click(); }, "false", "true"},
      {"Setup", "UseArtistNameAsFileName", [&] { dlg.check("UseArtistNameAsFileName")->click(); }, "false", "true"},
      {"Setup", "UseTrackNoAsFileName", [&] { dlg.check("UseTrackNoAsFileName")->click(); }, "false", "true"},
      {"Setup", "CreateArtistFolder", [&] { dlg.check("CreateArtistFolder")->click(); }, "false", "true"},
      {"Setup", "ShortNext", [&] { QTest::keyClick(dlg.shortcutEdit(1), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier); },
       "Ctrl + Right", "Ctrl + Shift + N"},
      {"Setup", "ShortPlayPause", [&] { QTest::keyClick(dlg.shortcutEdit(0), Qt::Key_5, Qt::KeypadModifier); }, "Space", "5"},
      {"Setup", "ShortPrev", [&] { QTest::keyClick(dlg.shortcutEdit(2), Qt::Key_Delete); }, "Ctrl + Left", "none"},
      {"Setup", "ShortNext5", [&] { QTest::keyClick(dlg.shortcutEdit(3), Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier); },
       "Alt + Right", "Ctrl + Alt + F5"},
      {"Setup", "ShortPrev5", [&] { QTest::keyClick(dlg.shortcutEdit(4), Qt::Key_Exclam, Qt::ShiftModifier); },
       "Alt + Left", "Shift + 1"},
      {"Setup", "ShortVolumeUp", [&] { QTest::keyClick(dlg.shortcutEdit(5), Qt::Key_BracketRight); }, "Ctrl + Up", "]"},
      {"Setup", "ShortVolumeDown", [&] { QTest::keyClick(dlg.shortcutEdit(6), Qt::Key_Minus, Qt::KeypadModifier); },
       "Ctrl + Down", "Minus"},
  };
  for (const auto& c : cases) {
    if (c.before) EXPECT_EQ(value(c.section, c.key), c.before) << c.key;
    c.edit();
  }
  // The edits stay in the dialog until it is confirmed, so the file still holds the default audio
  // quality.
  EXPECT_EQ(value("Setup", "AudioQuality"), "320");  // nothing is written before confirming
  // With all four file-name checks ticked, the example lists album, CD number, artist, track
  // number and title, in that order.
  EXPECT_EQ(dlg.fileNameExample(), "앨범명_CD번호_아티스트명_트랙번호_곡명.mp3");
  dlg.commandButton(CSetupDlg::kConfirm)->click();
  EXPECT_EQ(dlg.result(), CDialogFrame::IDOK);
  for (const auto& c : cases)
    if (c.after) EXPECT_EQ(value(c.section, c.key), c.after) << c.key;
  EXPECT_EQ(value("Setup", "Download"), folder.toStdString());
  EXPECT_TRUE(platform::autostartEntryExists(env().autostartFile));

  // Loaded again, the captured keys come back as they were shown.
  Global::instance().load(ini, dir.file("docs"));
  // After a reload, the captured keys come back from the text stored in the file. Delete was
  // captured for Prev, which the file keeps as "none", and it comes back with key code 0.
  EXPECT_EQ(Global::instance().shortcuts_[Global::PlayPause].text, "5");
  EXPECT_EQ(Global::instance().shortcuts_[Global::Next].text, "Ctrl + Shift + N");
  EXPECT_EQ(Global::instance().shortcuts_[Global::Prev].key, 0);
}

TEST_F(SetupDlgTest, ShortcutsAreCapturedAsTheFileKeepsThemAndClashesGiveWay) {
  CSetupDlg dlg(env(), nullptr);
  dlg.show();
  CSetupEdit* next = dlg.shortcutEdit(1);
  CSetupEdit* prev = dlg.shortcutEdit(2);
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
    int code;
  } cases[] = {{Qt::Key_Right, Qt::ControlModifier, "Ctrl + Right", 39},
               {Qt::Key_5, Qt::KeypadModifier, "5", 101},
               {Qt::Key_5, Qt::NoModifier, "5", 53},
               {Qt::Key_Space, Qt::NoModifier, "Space", 32},
               {Qt::Key_Backspace, Qt::AltModifier, "Alt + Back", 8},
               {Qt::Key_Asterisk, Qt::KeypadModifier, "*", 106},
               {Qt::Key_Apostrophe, Qt::ControlModifier, "Ctrl + '", 222}};
  // Each press replaces what the edit held before. Both the shown text and the stored code are
  // checked. Keypad 5 and plain 5 show the same "5" but keep different codes (101 and 53).
  for (const auto& c : cases) {
    QTest::keyClick(next, static_cast<Qt::Key>(c.key), c.mods);
    EXPECT_EQ(next->text(), c.text);
    EXPECT_EQ(next->shortcut().key, c.code) << c.text;
  }
  // Keys that cannot be shortcuts change nothing.
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Control), int(Qt::Key_Escape)}) {
    // Return, Enter, a bare Control and Escape are all refused, so the last capture, "Ctrl + '",
    // stays.
    QTest::keyClick(next, static_cast<Qt::Key>(key));
    EXPECT_EQ(next->text(), "Ctrl + '");
  }
  // Ctrl + N typed into "다음 곡" while "이전 곡" holds it: the notice, and "이전 곡" is emptied.
  QTest::keyClick(prev, Qt::Key_N, Qt::ControlModifier);
  // Next now takes the combination that Prev holds. Prev gives way and is emptied, and the clash
  // notice is shown.
  QTest::keyClick(next, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(dlg.clashText(), CSetupDlg::clashNotice());
  EXPECT_EQ(next->text(), "Ctrl + N");
  EXPECT_TRUE(prev->text().isEmpty());
  // After the reset, each of the seven edits holds its default again, listed here in edit order 0
  // to 6.
  dlg.commandButton(10040)->click();  // reset all
  std::vector<std::string> texts;
  for (int i = 0; i < 7; ++i) texts.push_back(dlg.shortcutEdit(i)->shortcut().text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Space", "Ctrl + Right", "Ctrl + Left", "Alt + Right", "Alt + Left",
                                             "Ctrl + Up", "Ctrl + Down"}));
  // Alt + Right keeps the same code as Ctrl + Right (39). The code identifies only the key, and
  // the modifiers appear only in the text.
  EXPECT_EQ(dlg.shortcutEdit(3)->shortcut().key, 39);
}

TEST_F(SetupDlgTest, ClosingAfterChangingPagesWritesNothing) {
  const std::string before = slurp(ini);
  CSetupDlg dlg(env(), nullptr);
  dlg.show();
  dlg.pageButton(CSetupDlg::kPlayerPage)->click();
  EXPECT_EQ(dlg.currentPage(), CSetupDlg::kPlayerPage);
  dlg.choice("AudioQuality", 192)->click();
  dlg.check("AutoStart")->click();
  // Cancelling after edits on another page leaves the Global value at 320, keeps the file byte for
  // byte and creates no autostart entry.
  dlg.closeButton()->click();
  EXPECT_EQ(dlg.result(), CDialogFrame::IDCANCEL);
  EXPECT_EQ(Global::instance().audioQuality_, 320);
  EXPECT_EQ(slurp(ini), before);
  EXPECT_FALSE(platform::autostartEntryExists(env().autostartFile));
}

TEST_F(SetupDlgTest, TurningAutoStartOffRemovesTheEntryAtOnce) {
  ASSERT_TRUE(platform::writeAutostartEntry(env().autostartFile, "/usr/bin/zemyomusic"));
  Global::instance().autoStart_ = true;
  CSetupDlg dlg(env(), nullptr);
  dlg.show();
  dlg.check("AutoStart")->click();
  // An entry that exists before the dialog opens is removed when the unticked AutoStart is
  // confirmed, and the file then records false.
  dlg.commandButton(CSetupDlg::kConfirm)->click();
  EXPECT_FALSE(platform::autostartEntryExists(env().autostartFile));
  EXPECT_EQ(value("Setup", "AutoStart"), "false");
}

TEST_F(SetupDlgTest, AFileThatCannotBeWrittenIsReportedAndKeptAsItWas) {
  const std::string before = slurp(ini);
  CSetupDlg dlg(env(), nullptr);
  dlg.show();
  bool failed = false;
  QObject::connect(&dlg, &CSetupDlg::saveFailed, [&] { failed = true; });
  dlg.check("ShowLyrics")->click();
  testsupport::SeenDialog seen;
  // The failure notice is modal. The driver answers the next dialog that appears with "ok" and
  // records what it showed in seen.
  testsupport::answerNextDialog(&seen, "ok");
  {
    // A full disk: no file of more than a few bytes can be written while the dialog saves (the
    // test runs as root, so permissions cannot refuse the write).
    rlimit old{};
    // The soft file-size limit drops to 16 bytes, so writing the settings file fails. Going past
    // the limit raises SIGXFSZ, which ends the process by default, so the signal is ignored for as
    // long as the limit is in force.
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = old;
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);
    dlg.commandButton(CSetupDlg::kConfirm)->click();
    // The limit and the signal handler are restored right after the click, so later tests can
    // write files normally.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
  }
  EXPECT_TRUE(failed);
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.text, CSetupDlg::saveFailedText());
  // The file is still byte for byte what it was before the failed save.
  EXPECT_EQ(slurp(ini), before);
  // The setting is still changed in memory for this run, even though the file kept the old value.
  EXPECT_FALSE(Global::instance().showLyrics_);  // in force for this run all the same
}

TEST_F(SetupDlgTest, AVanishedDownloadFolderIsShownAndCanBeChosenAgain) {
  const std::string gone = dir.file("gone");
  Global::instance().downloadFolder_ = gone;
  CSetupDlg dlg(env(), nullptr);
  dlg.show();
  // A download folder that no longer exists is still shown as it was saved.
  EXPECT_EQ(dlg.downloadFolder().toStdString(), gone);
  QString startedAt;
  dlg.setFolderChooser([&](const QString& start) {
    startedAt = start;
    return QString();  // the member cancels the browser
  });
  dlg.chooseFolder();
  // The chooser is started at the home directory, not at the vanished folder.
  EXPECT_EQ(startedAt, QDir::homePath());
  EXPECT_EQ(dlg.downloadFolder().toStdString(), gone);
  dlg.commandButton(CSetupDlg::kConfirm)->click();
  EXPECT_EQ(value("Setup", "Download"), gone);  // kept, not lost; downloads make it again
}

}  // namespace
