/*
 * A popup for choosing one of the member's albums or naming a new one. setAlbums keeps the (first,
 * second) pairs and shows each second as a list title, so a list row maps to albums_ by index;
 * choosing a row hides the panel and emits both strings. The new-album path swaps the link button
 * for an edit field, and addNewAlbum makes the typed text unique among the titles before emitting
 * it.
 */
#include "ui/menus/album_panel.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStringListModel>
#include <QVBoxLayout>

#include "ui/skin/palette.h"
#include "ui/widgets/skin_button.h"
#include "ui/widgets/skin_edit.h"
#include "ui/widgets/skin_list_view.h"

namespace ui::menus {

// A blank name becomes the timestamp; a taken name gets " (n)" with the smallest free n: with
// "Mix" and "Mix (1)" taken, "Mix" gives "Mix (2)". Matching is exact and case-sensitive, and a
// non-blank name is not trimmed.
QString uniqueAlbumName(const QString& name, const QStringList& titles, const QString& now) {
  const QString base = name.trimmed().isEmpty() ? now : name;
  if (!titles.contains(base)) return base;
  for (int n = 1;; ++n) {
    const QString candidate = QStringLiteral("%1 (%2)").arg(base).arg(n);
    if (!titles.contains(candidate)) return candidate;
  }
}

AlbumPanel::AlbumPanel(QWidget* parent) : QFrame(parent, Qt::Popup) {
  const auto& p = skin::palette();
  setFixedSize(300, 257);
  setObjectName(QStringLiteral("albumPanel"));
  setStyleSheet(QStringLiteral("#albumPanel { background: %1; border: 1px solid %2; } QLabel { color: %3; }")
                    .arg(p.menuBody.name(), p.frame.name(), p.text.name()));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(12, 8, 8, 10);
  auto* head = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("마이앨범 담기"), this);
  QFont tf = title->font();
  tf.setBold(true);
  title->setFont(tf);
  head->addWidget(title);
  head->addStretch();
  auto* close = new SkinButton(skin::Glyph::Close, QStringLiteral("닫기"), this);
  close->setFixedSize(24, 24);
  // Closing only hides, so the list and any typed name remain for the next openAt.
  connect(close, &QAbstractButton::clicked, this, &QWidget::hide);
  head->addWidget(close);
  v->addLayout(head);

  auto* row = new QHBoxLayout;
  edit_ = new SkinEdit(this);
  edit_->setAccessibleName(QStringLiteral("새앨범 이름"));
  edit_->hide();
  newButton_ = new SkinButton(QStringLiteral(" 새앨범"), SkinButton::Look::Link, this);
  newButton_->setGlyph(skin::Glyph::Add);
  // The edit field takes the button's place in the row and gets the focus.
  connect(newButton_, &QAbstractButton::clicked, this, [this] {
    newButton_->hide();
    edit_->show();
    edit_->setFocus();
  });
  auto* add = new SkinButton(QStringLiteral("추가"), SkinButton::Look::Text, this);
  add->setFixedWidth(60);
  connect(add, &QAbstractButton::clicked, this, &AlbumPanel::addNewAlbum);
  connect(edit_, &QLineEdit::returnPressed, this, &AlbumPanel::addNewAlbum);
  row->addWidget(newButton_, 1);
  row->addWidget(edit_, 1);
  row->addWidget(add);
  v->addLayout(row);

  model_ = new QStringListModel(this);
  list_ = new SkinListView(this);
  list_->setModel(model_);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setAccessibleName(QStringLiteral("마이앨범 목록"));
  list_->setEmptyTexts({QStringLiteral("앨범이 없습니다.")});
  auto choose = [this](const QModelIndex& i) {
    // Rows past albums_ are ignored; setAlbums fills the model and albums_ from the same pairs.
    if (i.row() < 0 || i.row() >= int(albums_.size())) return;
    const auto& a = albums_[size_t(i.row())];
    hide();
    emit albumChosen(QString::fromStdString(a.first), QString::fromStdString(a.second));
  };
  connect(list_, &QAbstractItemView::clicked, this, choose);
  connect(list_, &QAbstractItemView::activated, this, choose);
  v->addWidget(list_, 1);
}

void AlbumPanel::setAlbums(const std::vector<std::pair<std::string, std::string>>& albums) {
  albums_ = albums;
  QStringList titles;
  for (const auto& a : albums_) titles << QString::fromStdString(a.second);
  model_->setStringList(titles);
}

void AlbumPanel::openAt(const QPoint& globalPos) {
  // A half-typed name survives reopening; only an empty field goes back to the button.
  if (edit_->text().isEmpty()) {
    edit_->hide();
    newButton_->show();
  }
  QPoint at = globalPos;
  if (QScreen* s = QGuiApplication::screenAt(globalPos)) {
    const QRect work = s->availableGeometry();
    // Past the work area's right edge, the panel jumps left by its width plus 150: at x 1700 on a
    // 1920-wide screen it opens at 1250.
    if (at.x() + width() > work.right()) at.rx() -= width() + 150;
    // The bottom edge is pulled up to the work area's bottom.
    if (at.y() + height() > work.bottom()) at.ry() = work.bottom() - height();
  }
  move(at);
  show();
  list_->setFocus();
}

void AlbumPanel::addNewAlbum() {
  QStringList titles;
  for (const auto& a : albums_) titles << QString::fromStdString(a.second);
  const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  const QString name = uniqueAlbumName(edit_->text(), titles, now);
  // Clearing the field makes the next openAt show the button again.
  edit_->clear();
  hide();
  emit newAlbumRequested(name);
}

}  // namespace ui::menus
