/*
 * Implements the borderless frame shared by the small dialogs. Construction fixes the body size
 * and whether a shadow is drawn, creates the close button and records OnInitDialog. The subclass
 * then places its children in body coordinates and may call setButtons. At the first Polish the
 * window grows by the shadow margins and every direct child is shifted by them, so body() and
 * everything positioned from it stay aligned. The buttons and Escape all go through onCommand,
 * which records the command and ends the modal loop. exec folds every other result into IDCANCEL.
 */
#include "ui/dialogs/dialog_frame.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "ui/dialogs/look.h"

// Shared by all dialogs. While it is empty, record does nothing.
CDialogFrame::ActionRecorder CDialogFrame::recorder_;

namespace {
// -1: not decided yet (follows the desktop), else 0 or 1.
int shadowsWanted = -1;
}  // namespace

void CDialogFrame::setShadows(bool on) { shadowsWanted = on ? 1 : 0; }

bool CDialogFrame::shadows() {
  // The desktop is asked only on the first call when nothing was set, and the answer is then
  // cached for every later dialog.
  if (shadowsWanted < 0) shadowsWanted = ui::DropShadow::available() ? 1 : 0;
  return shadowsWanted == 1;
}

CDialogFrame::CDialogFrame(const char* logName, const QString& header, QSize size, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), logName_(logName), header_(header) {
  setWindowTitle(QStringLiteral("제묘뮤직"));
  setFixedSize(size);
  // Translucency must be asked for before the window exists; the room for the shadow is taken at
  // the first show, after the subclass has placed its children in body coordinates.
  shadowed_ = shadows();
  if (shadowed_) setAttribute(Qt::WA_TranslucentBackground);
  setFont(look::regular());
  close_ = look::closeButton(this);
  close_->move(width() - 30, 10);  // body coordinates: no room is taken yet
  connect(close_, &QAbstractButton::clicked, this, [this] { onCommand(kCloseCommand); });
  // This runs before the subclass constructor body, so it precedes any record the subclass makes.
  record("OnInitDialog", {});
}

void CDialogFrame::setActionRecorder(ActionRecorder recorder) { recorder_ = std::move(recorder); }

void CDialogFrame::record(const char* operation, const std::string& detail) const {
  if (recorder_) recorder_(std::string(logName_) + "::" + operation, detail);
}

void CDialogFrame::setHeader(const QString& header) {
  header_ = header;
  update();
}

void CDialogFrame::setButtons(const QString& okCaption, const QString& cancelCaption) {
  // The old buttons are deleted first, so a second call replaces them. Only a null caption, not an
  // empty one, leaves a button out.
  delete ok_;
  delete cancel_;
  ok_ = cancel_ = nullptr;
  if (!okCaption.isNull()) {
    auto* ok = look::okButton(okCaption, this);
    ok_ = ok;
    connect(ok_, &QAbstractButton::clicked, this, [this] { onCommand(kOkCommand); });
  }
  if (!cancelCaption.isNull()) {
    cancel_ = look::cancelButton(cancelCaption, this);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { onCommand(kCancelCommand); });
  }
  // Before the shadow room is taken, body() is the whole window. makeRoomForShadow later shifts
  // these buttons along with the other children.
  layoutButtons();
}

QRect CDialogFrame::body() const { return rect().marginsRemoved(shadowRoom_); }

bool CDialogFrame::event(QEvent* e) {
  // Polish arrives before the first show. The null room marks that the shift has not happened yet.
  if (e->type() == QEvent::Polish && shadowed_ && shadowRoom_.isNull()) makeRoomForShadow();
  return QDialog::event(e);
}

void CDialogFrame::makeRoomForShadow() {
  const QMargins room = shadow_.margins();
  const QSize bodySize = size();
  shadowRoom_ = room;
  // Only direct, non-window children are moved, and their own children move with them. Children
  // added after this point are not shifted.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isWindow()) child->move(child->pos() + QPoint(room.left(), room.top()));
  // The body keeps its size. For example, a 470x330 body with 10-pixel margins on every side
  // becomes a 490x350 window.
  setFixedSize(bodySize.grownBy(room));
}

void CDialogFrame::layoutButtons() {
  const QRect b = body();
  const int centre = b.left() + b.width() / 2;
  // The button row is 36 high and its top sits 56 pixels above the body's bottom. A 330-high body
  // at top 0 gives top = 329+1-56 = 274.
  const int top = b.bottom() + 1 - 56;
  const bool wide = ok_ && ok_->text().size() >= 4;
  if (ok_ && !cancel_) {
    const int w = wide ? 86 : 72;
    ok_->setGeometry(centre - w / 2, top, w, 36);
  } else if (ok_ && cancel_) {
    // Both branches leave a 6-pixel gap. Wide: OK spans centre-82 to centre+4 and cancel starts at
    // centre+10. Narrow: OK ends at centre-3 and cancel starts at centre+3.
    if (wide) {
      ok_->setGeometry(centre - 82, top, 86, 36);
      cancel_->setGeometry(centre + 10, top, 72, 36);
    } else {
      ok_->setGeometry(centre - 75, top, 72, 36);
      cancel_->setGeometry(centre + 3, top, 72, 36);
    }
  } else if (cancel_) {
    cancel_->setGeometry(centre - 36, top, 72, 36);
  }
}

QRect CDialogFrame::contentRect() const {
  const QRect b = body();
  // 58 pixels clear the 40-pixel header and its separator, and 57 at the bottom clear the button
  // row.
  return QRect(b.left() + 20, b.top() + 58, b.width() - 40, b.height() - 58 - 57);
}

void CDialogFrame::onCommand(int command) {
  record("OnCommand", std::to_string(command) + ":0");
  // Any other number is only recorded and leaves the dialog open.
  if (command == kOkCommand) done(IDOK);
  else if (command == kCancelCommand || command == kCloseCommand) done(IDCANCEL);
}

int CDialogFrame::exec() {
  // The timer is bound to this dialog, so it cannot fire after the dialog is destroyed. A value of
  // 0 or less starts none.
  if (autoCloseMs_ > 0) QTimer::singleShot(autoCloseMs_, this, [this] { done(IDCANCEL); });
  const int r = QDialog::exec();
  // Anything else, including QDialog's Rejected (0), becomes IDCANCEL.
  return r == IDOK ? IDOK : IDCANCEL;
}

void CDialogFrame::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  QRect around;
  // The body's centre, not the window's, is placed on the centre of the parent's top-level window,
  // or of the screen when there is no visible parent. This keeps the shadow room from offsetting
  // the dialog.
  if (parentWidget() && parentWidget()->isVisible()) around = parentWidget()->window()->frameGeometry();
  else if (screen()) around = screen()->availableGeometry();
  if (around.isValid()) move(around.center() - body().center());
}

void CDialogFrame::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    onCommand(kCloseCommand);
    return;
  }
  // Enter clicks OK only when OK exists and is enabled. Otherwise the key goes on to QDialog.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && ok_ && ok_->isEnabled()) {
    ok_->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

// The header band moves the borderless dialog, as a title bar would.
void CDialogFrame::mousePressEvent(QMouseEvent* e) {
  // The position is taken relative to the body, so a press in the shadow room has negative y and
  // starts no drag. Only the top 40 pixels, the header band, start one.
  const QPoint at = e->position().toPoint() - body().topLeft();
  // Stores the press's offset from the window origin, so each move keeps the grabbed point under
  // the cursor.
  if (e->button() == Qt::LeftButton && at.y() >= 0 && at.y() < 40) dragFrom_ = e->globalPosition().toPoint() - pos();
  else dragFrom_ = {};
}

void CDialogFrame::mouseMoveEvent(QMouseEvent* e) {
  if ((e->buttons() & Qt::LeftButton) && !dragFrom_.isNull()) move(e->globalPosition().toPoint() - dragFrom_);
}

void CDialogFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& c = look::colours();
  const QRect b = body();
  if (!shadowRoom_.isNull()) {
    // Source mode clears the whole window, shadow room included, to transparent before the shadow
    // is drawn over it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    shadow_.paint(p, b);
  }
  // From here on, painting uses body coordinates.
  p.translate(b.topLeft());
  const int w = b.width();
  p.fillRect(QRect(0, 0, w, b.height()), c.window);
  p.setPen(c.frame);
  p.drawRect(QRect(0, 0, w, b.height()).adjusted(0, 0, -1, -1));
  p.drawLine(1, 40, w - 2, 40);
  p.setPen(c.text);
  p.setFont(look::bold());
  // The title box is at least 184 wide and otherwise stops 70 short of the right edge, clear of
  // the close button at width-30.
  p.drawText(QRect(16, 0, std::max(184, w - 70), 40), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, header_);
}
