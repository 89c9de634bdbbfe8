/*
 * Builds the settings dialog: four pages in a QStackedWidget, chosen by four mutually exclusive
 * side buttons. Each page is built from Global's current values into controls kept in maps:
 * checks_ by settings key, choices_ by key and value, buttons_ by command number, and edits_ by
 * shortcut row. Global is written only on OK: apply copies every control back, updates the
 * auto-start entry, and then the settings are saved. Cancel leaves Global untouched. The folder
 * browser is called through the chooseFolder_ member, and notices are emitted as signals rather
 * than shown by the pages.
 */
#include "ui/dialogs/setup_dlg.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QUrl>

#include "platform/autostart.h"
#include "ui/dialogs/look.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/dialogs/setup_edit.h"
#include "vexil/log.h"

namespace {

// Pages start at x 150; the side buttons sit 42 px apart, starting 8 px below the top.
constexpr int kPageX = 150, kPageTop = 52;

// The shortcut page's rows, in the page's order, with the settings record each one edits.
struct ShortcutRow {
  const char* label;
  Global::Shortcut record;
};
// Row i is both the i-th shortcut line on the page and the number edit i reports, so it maps each
// edit to its settings record.
constexpr std::array<ShortcutRow, Global::ShortcutCount> kShortcutRows{{{"재생/일시정지", Global::PlayPause},
                                                                         {"다음 곡", Global::Next},
                                                                         {"이전 곡", Global::Prev},
                                                                         {"5초 앞으로", Global::Next5},
                                                                         {"5초 뒤로", Global::Prev5},
                                                                         {"볼륨 크게", Global::VolumeUp},
                                                                         {"볼륨 작게", Global::VolumeDown}}};

// Headings span the full 380 px page width.
QLabel* group(QWidget* page, const QString& text, int y) {
  auto* l = look::label(text, page, look::bold());
  l->setGeometry(0, y, 380, 20);
  return l;
}

}  // namespace

CSetupDlg::CSetupDlg(Environment env, QWidget* parent)
    : CDialogFrame("CSetupDlg", QStringLiteral("환경설정"), QSize(560, 470), parent), env_(std::move(env)) {
  const QString pageNames[] = {QStringLiteral("일반"), QStringLiteral("재생"), QStringLiteral("다운로드"),
                               QStringLiteral("단축키")};
  // The four side buttons use the commands kGeneralPage + 0..3 and exclude each other as siblings.
  for (int i = 0; i < 4; ++i) {
    auto* b = look::cancelButton(pageNames[i], this);
    b->setCheckable(true);
    b->setAutoExclusive(true);
    b->setGeometry(16, kPageTop + 8 + i * 42, 112, 36);
    buttons_[kGeneralPage + i] = b;
    connect(b, &QAbstractButton::clicked, this, [this, i] { onCommand(kGeneralPage + i); });
  }
  pages_ = new QStackedWidget(this);
  // The page area is 560 − 150 − 20 = 390 px wide and 470 − 52 − 8 − 70 = 340 px high.
  pages_->setGeometry(kPageX, kPageTop + 8, width() - kPageX - 20, height() - kPageTop - 8 - 70);
  // The pages are created without a parent; addWidget makes the stack their owner.
  for (int i = 0; i < 4; ++i) pages_->addWidget(new QWidget);
  buildGeneral(pages_->widget(0));
  buildPlayer(pages_->widget(1));
  buildDownload(pages_->widget(2));
  buildShortcuts(pages_->widget(3));
  auto* ok = look::okButton(QStringLiteral("확인"), this);
  auto* cancel = look::cancelButton(QStringLiteral("취소"), this);
  // OK and cancel are 72 px wide with a 6 px gap, centred: x 205 and 283.
  ok->setGeometry(width() / 2 - 75, height() - 56, 72, 36);
  cancel->setGeometry(width() / 2 + 3, height() - 56, 72, 36);
  buttons_[kConfirm] = ok;
  buttons_[kCancel] = cancel;
  connect(ok, &QAbstractButton::clicked, this, [this] { onCommand(kConfirm); });
  connect(cancel, &QAbstractButton::clicked, this, [this] { onCommand(kCancel); });
  // The default browser is Qt's folder dialog; an empty result means it was cancelled.
  chooseFolder_ = [this](const QString& current) {
    return QFileDialog::getExistingDirectory(this, QStringLiteral("경로 선택"), current);
  };
  // Needs the page buttons already stored in buttons_.
  showPage(kGeneralPage);
}

// The width runs to the page's right edge at 380; a repeated key would replace the earlier entry
// in checks_.
ui::SkinCheck* CSetupDlg::addCheck(QWidget* page, const char* key, const QString& text, bool on, int x, int y) {
  auto* c = look::check(text, page);
  c->setChecked(on);
  c->setGeometry(x, y, 380 - x, 20);
  checks_[key] = c;
  return c;
}

// Keyed by key and value, so apply can ask which value of a group is ticked.
QAbstractButton* CSetupDlg::addChoice(QWidget* page, const char* key, int value, const QString& text, bool on, int x,
                                      int y) {
  auto* r = new look::Radio(text, page);
  r->setChecked(on);
  r->setGeometry(x, y, r->sizeHint().width(), 20);
  choices_[{key, value}] = r;
  return r;
}

void CSetupDlg::buildGeneral(QWidget* p) {
  const Global& g = Global::instance();
  group(p, QStringLiteral("로그인 설정"), 0);
  addCheck(p, "ShowLoginAtStart", QStringLiteral("플레이어 실행 시, 로그인 창을 띄웁니다."), g.showLoginAtStart_, 10, 26);
  group(p, QStringLiteral("플레이어 닫기"), 60);
  // Each group of choices lives in its own box so the groups do not exclude each other.
  auto* close = new QWidget(p);
  close->setGeometry(0, 86, 380, 20);
  addChoice(close, "ExitToTray", 1, QStringLiteral("시스템 트레이로 숨김"), g.exitToTray_, 10, 0);
  // Both choices reflect the one boolean, so exactly one of them starts ticked.
  addChoice(close, "ExitToTray", 0, QStringLiteral("플레이어 바로 종료"), !g.exitToTray_, 190, 0);
  group(p, QStringLiteral("플레이어 실행"), 120);
  addCheck(p, "AutoStart", QStringLiteral("윈도우 시작 시, 플레이어 자동 실행"), g.autoStart_, 10, 146);
  group(p, QStringLiteral("재생곡 알림"), 180);
  addCheck(p, "ShowAlarm", QStringLiteral("재생하는 곡에 대한 알림 보기"), g.showAlarm_, 10, 206);
  addCheck(p, "DesktopNotification", QStringLiteral("창이 숨겨져 있을 때 바탕화면 알림으로도 보기"),
           g.desktopNotification_, 10, 230);
  addCheck(p, "UseLog", QStringLiteral("사용 로그 자동 저장(오류 확인용)"), g.useLog_, 10, 254);
  group(p, QStringLiteral("캐쉬 삭제"), 288);
  auto* cache = look::cancelButton(QStringLiteral("임시 데이터 파일을 삭제합니다."), p);
  cache->setGeometry(10, 312, 220, 30);
  // The number only lets commandButton find the button; its click goes straight to the notice
  // signal.
  buttons_[10020] = cache;
  // Nothing is cached on disk between runs, so there is nothing to delete; the member is told so.
  connect(cache, &QAbstractButton::clicked, this, [this] { emit notice(cacheNotice()); });
}

void CSetupDlg::buildPlayer(QWidget* p) {
  const Global& g = Global::instance();
  group(p, QStringLiteral("스트리밍 음질 설정"), 0);
  auto* audio = new QWidget(p);
  audio->setGeometry(0, 26, 380, 20);
  // A stored rate other than 320 or 192 leaves both unticked, and apply then falls back to 320.
  addChoice(audio, "AudioQuality", 320, QStringLiteral("320kbps"), g.audioQuality_ == 320, 10, 0);
  addChoice(audio, "AudioQuality", 192, QStringLiteral("192kbps"), g.audioQuality_ == 192, 140, 0);
  auto* video = new QWidget(p);
  video->setGeometry(0, 52, 380, 20);
  addChoice(video, "VideoQuality", 1500, QStringLiteral("HD고화질"), g.videoQuality_ == 1500, 10, 0);
  // 700 is ticked whenever the stored value is not 1500, so one video choice is always ticked.
  addChoice(video, "VideoQuality", 700, QStringLiteral("일반화질"), g.videoQuality_ != 1500, 140, 0);
  group(p, QStringLiteral("'곡 추가' 또는 '듣기' 시 설정"), 90);
  auto* add = new QWidget(p);
  add->setGeometry(0, 116, 380, 20);
  // Any stored value outside 1..3 leaves all three unticked, and apply falls back to 2.
  addChoice(add, "PlayAddType", 1, QStringLiteral("목록 처음"), g.playAddType_ == 1, 10, 0);
  addChoice(add, "PlayAddType", 2, QStringLiteral("목록 마지막"), g.playAddType_ == 2, 120, 0);
  addChoice(add, "PlayAddType", 3, QStringLiteral("재생 곡 뒤"), g.playAddType_ == 3, 250, 0);
  addCheck(p, "AllowDuplication", QStringLiteral("재생목록에 곡 추가 시 중복곡 허용"), g.allowDuplication_, 10, 142);
  group(p, QStringLiteral("가사보기"), 180);
  addCheck(p, "ShowLyrics", QStringLiteral("실시간 가사보기 설정"), g.showLyrics_, 10, 206);
}

void CSetupDlg::buildDownload(QWidget* p) {
  const Global& g = Global::instance();
  // download_ holds the pending folder; Global gets it only in apply.
  download_ = QString::fromStdString(g.downloadFolder_);
  group(p, QStringLiteral("다운로드 파일 저장 위치"), 0);
  // The text is filled in by refreshDownload.
  folderLabel_ = look::label({}, p);
  folderLabel_->setGeometry(10, 26, 370, 20);
  auto* choose = look::cancelButton(QStringLiteral("경로 선택"), p);
  choose->setGeometry(10, 52, 90, 30);
  auto* open = look::cancelButton(QStringLiteral("폴더 열기"), p);
  open->setGeometry(106, 52, 90, 30);
  buttons_[10030] = choose;
  buttons_[10031] = open;
  connect(choose, &QAbstractButton::clicked, this, &CSetupDlg::chooseFolder);
  connect(open, &QAbstractButton::clicked, this, [this] {
    // A folder that vanished is made again (as downloads would) before it is shown.
    if (!QDir().mkpath(download_)) {
      emit notice(QStringLiteral("다운로드 폴더를 만들 수 없습니다."));
      return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(download_));
  });
  folderHint_ = look::label(QStringLiteral("다운로드 파일의 저장 위치를 변경하거나, 생성할 수 있습니다."), p,
                            look::font(13), true);
  folderHint_->setGeometry(10, 88, 370, 20);
  group(p, QStringLiteral("다운로드 파일명 변경"), 124);
  addCheck(p, "UseAlbumNameAsFileName", QStringLiteral("앨범명"), g.useAlbumNameAsFileName_, 10, 150);
  addCheck(p, "UseCDNoAsFileName", QStringLiteral("CD번호"), g.useCDNoAsFileName_, 100, 150);
  addCheck(p, "UseArtistNameAsFileName", QStringLiteral("아티스트명"), g.useArtistNameAsFileName_, 190, 150);
  addCheck(p, "UseTrackNoAsFileName", QStringLiteral("트랙번호"), g.useTrackNoAsFileName_, 290, 150);
  addCheck(p, "CreateArtistFolder", QStringLiteral("아티스트명/앨범명으로 폴더 생성"), g.createArtistFolder_, 10, 176);
  example_ = look::label({}, p, look::font(13), true);
  example_->setGeometry(10, 206, 370, 20);
  // Only the four file-name parts change the example; the folder-creation check does not affect
  // it.
  for (const char* key : {"UseAlbumNameAsFileName", "UseCDNoAsFileName", "UseArtistNameAsFileName", "UseTrackNoAsFileName"})
    connect(checks_[key], &QAbstractButton::toggled, this, &CSetupDlg::refreshDownload);
  refreshDownload();
}

void CSetupDlg::refreshDownload() {
  // Long paths are shortened in the middle to the label's 370 px, and the full path goes in the
  // tooltip.
  folderLabel_->setText(folderLabel_->fontMetrics().elidedText(download_, Qt::ElideMiddle, folderLabel_->width()));
  folderLabel_->setToolTip(download_);
  if (folderHint_) {
    // The hint tells, at the time of each refresh, whether the folder exists.
    folderHint_->setText(QDir(download_).exists()
                             ? QStringLiteral("다운로드 파일의 저장 위치를 변경하거나, 생성할 수 있습니다.")
                             : QStringLiteral("폴더가 없습니다. 다운로드할 때 새로 만듭니다."));
  }
  if (example_) example_->setText(QStringLiteral("파일명 : ") + fileNameExample());
}

// The parts keep a fixed order before the title: ticking album and track gives "앨범명_트랙번호_곡명.mp3".
// at() requires that buildDownload has registered all four checks.
QString CSetupDlg::fileNameExample() const {
  QString name;
  if (checks_.at("UseAlbumNameAsFileName")->isChecked()) name += QStringLiteral("앨범명_");
  if (checks_.at("UseCDNoAsFileName")->isChecked()) name += QStringLiteral("CD번호_");
  if (checks_.at("UseArtistNameAsFileName")->isChecked()) name += QStringLiteral("아티스트명_");
  if (checks_.at("UseTrackNoAsFileName")->isChecked()) name += QStringLiteral("트랙번호_");
  return name + QStringLiteral("곡명.mp3");
}

void CSetupDlg::chooseFolder() {
  // The browser opens where the folder is, or at home when it has vanished.
  const QString start = QDir(download_).exists() ? download_ : QDir::homePath();
  const QString chosen = chooseFolder_ ? chooseFolder_(start) : QString();
  if (chosen.isEmpty()) return;  // cancelled: the folder stays
  // cleanPath removes doubled separators and "." or ".." parts: "/a//b/../c" becomes "/a/c".
  download_ = QDir::cleanPath(chosen);
  refreshDownload();
}

void CSetupDlg::buildShortcuts(QWidget* p) {
  const Global& g = Global::instance();
  group(p, QStringLiteral("재생 단축키 설정"), 0);
  for (size_t i = 0; i < kShortcutRows.size(); ++i) {
    // Rows are 30 px apart from y 28; the seventh row starts at 208.
    const int y = 28 + static_cast<int>(i) * 30;
    look::label(QString::fromUtf8(kShortcutRows[i].label), p)->setGeometry(10, y + 4, 110, 20);
    // The edit gets its row number and reports it back through changed.
    auto* e = new CSetupEdit(static_cast<int>(i), p);
    e->setGeometry(130, y, 220, 26);
    e->setShortcut(g.shortcuts_[kShortcutRows[i].record]);
    edits_[i] = e;
    connect(e, &CSetupEdit::changed, this, &CSetupDlg::onShortcutChanged);
  }
  auto* help = look::label(QStringLiteral("입력박스에 마우스커서를 놓고 단축키로\n사용하실 키보드 키를 누르시면 됩니다.\n"
                                          "(※ Ent, Del 단축키 설정불가)"),
                           p, look::font(13), true);
  help->setGeometry(10, 244, 260, 54);
  auto* reset = look::cancelButton(QStringLiteral("전체 초기화"), p);
  reset->setGeometry(280, 250, 90, 30);
  buttons_[10040] = reset;
  connect(reset, &QAbstractButton::clicked, this, &CSetupDlg::resetShortcuts);
  // Shown in the danger colour; onShortcutChanged fills it and a reset clears it.
  clash_ = look::label({}, p, look::font(13));
  QPalette pal = clash_->palette();
  pal.setColor(QPalette::WindowText, look::colours().danger);
  clash_->setPalette(pal);
  clash_->setGeometry(10, 300, 370, 36);
}

void CSetupDlg::onShortcutChanged(int number) {
  record("OnCommand", "1151:" + std::to_string(number));  // the edit told its page (0x47F)
  // Any earlier clash message goes first; a cleared edit needs no check.
  clash_->clear();
  const ShortcutKey& mine = edits_[static_cast<size_t>(number)]->shortcut();
  if (mine.text.empty()) return;
  for (size_t i = 0; i < edits_.size(); ++i) {
    // The comparison is by key text. If Next is set to a key Prev already holds, Prev is emptied,
    // and the message stays until the next change or reset.
    if (static_cast<int>(i) == number || edits_[i]->shortcut().text != mine.text) continue;
    clash_->setText(clashNotice());
    edits_[i]->setShortcut({});  // the earlier one gives way
  }
}

void CSetupDlg::resetShortcuts() {
  for (size_t i = 0; i < edits_.size(); ++i) {
    const auto record = kShortcutRows[i].record;
    // Each row goes back to its default from Global::kShortcutDefaults, in the edits only; Global
    // changes on OK.
    edits_[i]->setShortcut(parseShortcut("", Global::kShortcutDefaults[record]));
  }
  clash_->clear();
}

QString CSetupDlg::clashText() const { return clash_->text(); }

ui::SkinCheck* CSetupDlg::check(const char* key) const {
  auto it = checks_.find(key);
  // Null for an unknown key, unlike the at() lookups that apply uses.
  return it == checks_.end() ? nullptr : it->second;
}

QAbstractButton* CSetupDlg::choice(const char* key, int value) const {
  auto it = choices_.find({key, value});
  return it == choices_.end() ? nullptr : it->second;
}

QAbstractButton* CSetupDlg::pageButton(int command) const { return commandButton(command); }

QAbstractButton* CSetupDlg::commandButton(int command) const {
  auto it = buttons_.find(command);
  return it == buttons_.end() ? nullptr : it->second;
}

// The page command is kGeneralPage plus the stack index.
int CSetupDlg::currentPage() const { return kGeneralPage + pages_->currentIndex(); }

void CSetupDlg::showPage(int command) {
  // command must be one of the four page commands, which all have buttons.
  pages_->setCurrentIndex(command - kGeneralPage);
  buttons_[command]->setChecked(true);
}

void CSetupDlg::apply() {
  Global& g = Global::instance();
  auto on = [&](const char* key) { return checks_.at(key)->isChecked(); };
  // Returns the first ticked value in the listed order, or the fallback when none is ticked: with
  // neither ExitToTray choice ticked, 1 gives exit-to-tray.
  auto chosen = [&](const char* key, std::initializer_list<int> values, int fallback) {
    for (int v : values)
      if (choices_.at({key, v})->isChecked()) return v;
    return fallback;
  };
  // General
  g.showLoginAtStart_ = on("ShowLoginAtStart");
  g.exitToTray_ = chosen("ExitToTray", {1, 0}, 1) == 1;
  g.autoStart_ = on("AutoStart");
  g.showAlarm_ = on("ShowAlarm");
  g.desktopNotification_ = on("DesktopNotification");
  g.useLog_ = on("UseLog");
  // The auto-start entry follows at once, as at start-up.
  if (!env_.autostartFile.empty()) {
    if (g.autoStart_) {
      if (!platform::writeAutostartEntry(env_.autostartFile, env_.executable))
        vexil::log("CSetupDlg::OnCommand cannot write the auto-start entry %s", env_.autostartFile.c_str());
    } else {
      platform::removeAutostartEntry(env_.autostartFile);
    }
  }
  // Player
  g.audioQuality_ = chosen("AudioQuality", {320, 192}, 320);
  g.videoQuality_ = chosen("VideoQuality", {1500, 700}, 1500);
  g.playAddType_ = chosen("PlayAddType", {1, 2, 3}, 2);
  g.allowDuplication_ = on("AllowDuplication");
  g.showLyrics_ = on("ShowLyrics");
  // Download
  g.downloadFolder_ = download_.toStdString();
  g.useAlbumNameAsFileName_ = on("UseAlbumNameAsFileName");
  g.useCDNoAsFileName_ = on("UseCDNoAsFileName");
  g.useArtistNameAsFileName_ = on("UseArtistNameAsFileName");
  g.useTrackNoAsFileName_ = on("UseTrackNoAsFileName");
  g.createArtistFolder_ = on("CreateArtistFolder");
  // Shortcuts
  for (size_t i = 0; i < edits_.size(); ++i) g.shortcuts_[kShortcutRows[i].record] = edits_[i]->shortcut();
}

void CSetupDlg::onCommand(int command) {
  switch (command) {
    case kGeneralPage:
    case kPlayerPage:
    case kDownloadPage:
    case kShortcutPage:
      record("OnCommand", std::to_string(command) + ":0");
      showPage(command);
      return;
    case kConfirm: {
      record("OnCommand", std::to_string(command) + ":0");
      apply();
      // A failed save raises a signal and a modal message, but the dialog still confirms and ends
      // with IDOK, keeping the applied values in Global.
      if (!Global::instance().save()) {
        emit saveFailed();
        CMessageDlg dlg(saveFailedText(), this);
        dlg.exec();
      }
      emit confirmed();
      done(IDOK);
      return;
    }
    // The dialog's own cancel button is handed to the frame as its cancel command.
    case kCancel: CDialogFrame::onCommand(kCancelCommand); return;
    default: CDialogFrame::onCommand(command);
  }
}
