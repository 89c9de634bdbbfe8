#pragma once
// The frame every small dialog of the player shares: borderless, centred on its parent, a header
// title, a close button, a separator under the header, and one or two buttons at the bottom.
// OK ends with IDOK; the close button, the cancel button and the automatic close end with IDCANCEL.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

#include "ui/widgets/drop_shadow.h"

class QAbstractButton;

class CDialogFrame : public QDialog {
  Q_OBJECT
public:
  enum Result { IDOK = 1, IDCANCEL = 2 };
  static constexpr int kCloseCommand = 10001;
  static constexpr int kOkCommand = 10006;
  static constexpr int kCancelCommand = 10007;
  static constexpr int kAutoCloseTimer = 10000;

  // `logName` is the class name the status lines carry ("CMessageDlg").
  CDialogFrame(const char* logName, const QString& header, QSize size, QWidget* parent);

  // Where each dialog's initialisation and commands are recorded (the monitor channel's ring of
  // recent actions): operation ("CVersionDlg::OnCommand") and detail ("10006:0").
  using ActionRecorder = std::function<void(const std::string& operation, const std::string& detail)>;
  static void setActionRecorder(ActionRecorder recorder);

  // Whether new dialogs draw their drop shadow: where the desktop composites translucent windows
  // (the default follows ui::DropShadow::available()). A shadowed dialog keeps the shadow's room
  // around its body, so its window is larger than the body size it was made with; every child
  // and the painting keep the body's coordinates.
  static void setShadows(bool on);
  static bool shadows();
  // The dialog's body inside its window (the whole window without a shadow).
  QRect body() const;

  // Bottom buttons: none, OK alone (centred) or OK and cancel. A caption of four or more
  // characters makes the wider OK button.
  void setButtons(const QString& okCaption, const QString& cancelCaption = {});
  // Closes the dialog as if cancelled after `ms` milliseconds.
  void setAutoClose(int ms) { autoCloseMs_ = ms; }
  QString header() const { return header_; }
  void setHeader(const QString& header);
  QAbstractButton* okButton() const { return ok_; }
  QAbstractButton* cancelButton() const { return cancel_; }
  QAbstractButton* closeButton() const { return close_; }

  // The modal run: IDOK or IDCANCEL.
  int exec() override;

protected:
  bool event(QEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  // A command of the dialog (recorded, then handled): the buttons call it with their numbers.
  virtual void onCommand(int command);
  void record(const char* operation, const std::string& detail) const;
  // The body below the header where the content goes (20 pixels in from the sides).
  QRect contentRect() const;

private:
  void layoutButtons();
  void makeRoomForShadow();
  const char* logName_;
  QString header_;
  QAbstractButton* close_ = nullptr;
  QAbstractButton* ok_ = nullptr;
  QAbstractButton* cancel_ = nullptr;
  int autoCloseMs_ = 0;
  QPoint dragFrom_;
  bool shadowed_ = false;  // drawn with a shadow (fixed at construction)
  QMargins shadowRoom_;    // the room taken so far (none until the first show)
  ui::DropShadow shadow_{ui::DropShadow::dialog()};
  static ActionRecorder recorder_;
};
