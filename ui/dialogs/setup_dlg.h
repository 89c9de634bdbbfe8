#pragma once
// The settings dialog: four pages (general, player, download, shortcuts). Each page keeps its own
// copies of the settings; only "확인" writes them into the settings and saves them (atomically:
// a file that cannot be written stays as it was and the member is told).
#include <QStackedWidget>
#include <array>
#include <functional>

#include "settings/global.h"
#include "ui/dialogs/dialog_frame.h"

class CSetupEdit;
class QButtonGroup;
class QLabel;
namespace ui {
class SkinCheck;
class SkinButton;
}  // namespace ui

class CSetupDlg : public CDialogFrame {
  Q_OBJECT
public:
  enum Command {
    kGeneralPage = 10002,
    kPlayerPage = 10003,
    kDownloadPage = 10004,
    kShortcutPage = 10005,
    kConfirm = 10050,
    kCancel = 10051,
  };
  // What confirming needs from the program around the dialog.
  struct Environment {
    std::string autostartFile;  // the desktop session's auto-start entry
    std::string executable;     // the program the entry starts
  };
  CSetupDlg(Environment env, QWidget* parent);

  // Everything the member sees and edits, by name (tests and the window's wiring use them).
  ui::SkinCheck* check(const char* key) const;
  QAbstractButton* choice(const char* key, int value) const;
  CSetupEdit* shortcutEdit(int index) const { return edits_[static_cast<size_t>(index)]; }
  QAbstractButton* pageButton(int command) const;
  QAbstractButton* commandButton(int command) const;
  int currentPage() const;
  QString downloadFolder() const { return download_; }
  QString fileNameExample() const;
  QString clashText() const;
  // The folder browser ("경로 선택"); replaceable so it can be answered without a person.
  void setFolderChooser(std::function<QString(const QString& current)> chooser) { chooseFolder_ = std::move(chooser); }
  void chooseFolder();

  static QString clashNotice() {
    return QStringLiteral("이미 입력한 단축키입니다.\n적용 시 이전에 입력한 단축키 설정은 삭제됩니다.");
  }
  static QString cacheNotice() { return QStringLiteral("캐쉬 데이터가 삭제되었습니다."); }
  static QString saveFailedText() {
    return QStringLiteral("설정 파일을 저장하지 못했습니다.\n이전 설정 파일은 그대로 남아 있습니다.");
  }

signals:
  // After "확인" wrote the settings: the window passes UseLog to the monitor channel and lays out
  // the lyrics area again.
  void confirmed();
  // The cache button's notice for the window's notice area.
  void notice(const QString& text);
  void saveFailed();

protected:
  void onCommand(int command) override;

private:
  void buildGeneral(QWidget* page);
  void buildPlayer(QWidget* page);
  void buildDownload(QWidget* page);
  void buildShortcuts(QWidget* page);
  void showPage(int command);
  void onShortcutChanged(int number);
  void resetShortcuts();
  void refreshDownload();
  void apply();
  ui::SkinCheck* addCheck(QWidget* page, const char* key, const QString& text, bool on, int x, int y);
  QAbstractButton* addChoice(QWidget* page, const char* key, int value, const QString& text, bool on, int x, int y);

  Environment env_;
  QStackedWidget* pages_;
  std::map<std::string, ui::SkinCheck*> checks_;
  std::map<std::pair<std::string, int>, QAbstractButton*> choices_;
  std::map<int, QAbstractButton*> buttons_;
  std::array<CSetupEdit*, Global::ShortcutCount> edits_{};
  QLabel* clash_ = nullptr;
  QLabel* folderLabel_ = nullptr;
  QLabel* folderHint_ = nullptr;
  QLabel* example_ = nullptr;
  QString download_;
  std::function<QString(const QString&)> chooseFolder_;
};
