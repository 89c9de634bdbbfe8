/*
 * Builds the list panel's widgets once in the constructor. Each button, menu entry and check goes
 * either to runCommand, which acts directly on the model, view or search bar, or out through the
 * command signal to the window. Menus shown by showMenuUnder try runCommand first and emit command
 * only for numbers it does not take. The search edit writes its text into the queue on every
 * change, and the select-all check and count label follow the view's selectionCountChanged and the
 * model's countTextChanged.
 */
#include "ui/playlist/play_list_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/menus/player_menus.h"
#include "ui/playlist/play_list_model.h"
#include "ui/playlist/play_list_view.h"
#include "ui/skin/palette.h"
#include "ui/skin/shared_fonts.h"
#include "ui/widgets/skin_button.h"
#include "ui/widgets/skin_check.h"
#include "ui/widgets/skin_edit.h"

namespace ui::playlist {

namespace {
// Every icon tool button has the same fixed 28 by 28 size with a 16 pixel glyph.
SkinButton* toolButton(skin::Glyph glyph, const QString& name, QWidget* parent) {
  auto* b = new SkinButton(glyph, name, parent);
  b->setFixedSize(28, 28);
  b->setGlyphSize(16);
  return b;
}
}  // namespace

PlayListPanel::PlayListPanel(PlayListModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  const auto& p = skin::palette();
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, p.panel);
  pal.setColor(QPalette::WindowText, p.text);
  setPalette(pal);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  auto* head = new QHBoxLayout;
  head->setContentsMargins(10, 6, 6, 2);
  selectAll_ = new SkinCheck(QStringLiteral("전체"), this);
  selectAll_->setAccessibleName(QStringLiteral("전체 선택"));
  selectAll_->setToolTip(QStringLiteral("전체 선택"));
  // The check goes through runCommand like the menu's command, so the check is then set from the
  // view's real state, not from the click.
  connect(selectAll_, &QAbstractButton::clicked, this, [this] { runCommand(10051); });
  head->addWidget(selectAll_);
  head->addSpacing(6);
  count_ = new QLabel(this);
  QPalette dim = count_->palette();
  dim.setColor(QPalette::WindowText, p.textDim);
  count_->setPalette(dim);
  head->addWidget(count_);
  head->addStretch();
  sort_ = new SkinButton(QString(), SkinButton::Look::Link, this);
  sort_->setGlyph(skin::Glyph::SortArrow);
  sort_->setAccessibleName(QStringLiteral("정렬"));
  connect(sort_, &QAbstractButton::clicked, this, [this] {
    QStringList labels;
    // Labels are built for keys 1 to kSortKeyCount in key order.
    for (int k = 1; k <= kSortKeyCount; ++k) labels << QString::fromUtf8(sortLabel(SortKey(k)));
    showMenuUnder(sort_, menus::buildSortMenu(labels, int(model_.sortKey()), this));
  });
  head->addWidget(sort_);
  v->addLayout(head);

  auto* tools = new QHBoxLayout;
  tools->setContentsMargins(6, 0, 6, 4);
  tools->setSpacing(2);
  auto* add = toolButton(skin::Glyph::Add, QStringLiteral("곡 추가"), this);
  // A new menu is built on each click; showMenuUnder has it deleted when it closes.
  connect(add, &QAbstractButton::clicked, this, [this, add] { showMenuUnder(add, menus::buildAddMenu(this)); });
  auto* sync = toolButton(skin::Glyph::ListOpen, QStringLiteral("재생목록 동기화"), this);
  connect(sync, &QAbstractButton::clicked, this, [this, sync] { showMenuUnder(sync, menus::buildSyncMenu(this)); });
  auto* dup = new SkinButton(QStringLiteral("중복곡삭제"), SkinButton::Look::Link, this);
  connect(dup, &QAbstractButton::clicked, this, [this] { runCommand(10034); });
  auto* album = new SkinButton(QStringLiteral("담기"), SkinButton::Look::Link, this);
  // These three buttons bypass runCommand and go straight to the window.
  connect(album, &QAbstractButton::clicked, this, [this] { emit command(10052); });
  auto* down = new SkinButton(QStringLiteral("다운"), SkinButton::Look::Link, this);
  connect(down, &QAbstractButton::clicked, this, [this] { emit command(10053); });
  auto* del = toolButton(skin::Glyph::Delete, QStringLiteral("삭제"), this);
  connect(del, &QAbstractButton::clicked, this, [this] { emit command(10054); });
  auto* find = toolButton(skin::Glyph::Search, QStringLiteral("검색"), this);
  // One button both opens and closes the search bar, depending on whether it is visible.
  connect(find, &QAbstractButton::clicked, this, [this] { searchOpen() ? closeSearch() : openSearch(); });
  for (QWidget* w : {static_cast<QWidget*>(add), static_cast<QWidget*>(sync)}) tools->addWidget(w);
  tools->addWidget(dup);
  tools->addWidget(album);
  tools->addWidget(down);
  tools->addStretch();
  tools->addWidget(del);
  tools->addWidget(find);
  v->addLayout(tools);

  searchBar_ = new QWidget(this);
  auto* sb = new QHBoxLayout(searchBar_);
  sb->setContentsMargins(8, 0, 8, 6);
  search_ = new SkinEdit(searchBar_);
  search_->setPlaceholderText(QStringLiteral("검색어를 입력하세요"));
  search_->setAccessibleName(QStringLiteral("재생목록 검색"));
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Each keystroke sets the queue's filter; clearing the edit sends empty text and lifts the
    // filter.
    model_.queue().setSearchText(text.toStdString());
  });
  auto* clear = toolButton(skin::Glyph::Clear, QStringLiteral("검색어 지우기"), searchBar_);
  connect(clear, &QAbstractButton::clicked, this, [this] { runCommand(10039); });
  sb->addWidget(search_, 1);
  sb->addWidget(clear);
  // Hidden until openSearch shows it.
  searchBar_->hide();
  v->addWidget(searchBar_);

  view_ = new PlayListView(this);
  view_->setPlayListModel(&model);
  v->addWidget(view_, 1);

  connect(&model, &PlayListModel::countTextChanged, count_, &QLabel::setText);
  // The label starts from the queue's present count text and then follows countTextChanged.
  count_->setText(QString::fromStdString(model.queue().countText()));
  connect(view_, &PlayListView::selectionCountChanged, this, [this](int selected, int rows) {
    // Checked only when the list has rows and every one is selected, so an empty list never shows
    // the check.
    selectAll_->setChecked(rows > 0 && selected == rows);
  });
  updateSortLabel();
}

void PlayListPanel::showMenuUnder(QWidget* anchor, QMenu* menu) {
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The command signal is taken from menus::PopupMenu, so the menus passed in are of that type.
  connect(static_cast<menus::PopupMenu*>(menu), &menus::PopupMenu::command, this, [this](int number) {
    if (!runCommand(number)) emit command(number);
  });
  // The menu opens at the anchor's bottom-left corner, just under the button.
  menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void PlayListPanel::updateSortLabel() {
  sort_->setText(QString::fromUtf8(sortLabel(model_.sortKey())));
  // The width is fixed again after each text change so that the whole label fits.
  sort_->setFixedWidth(sort_->sizeHint().width());
}

void PlayListPanel::openSearch() {
  searchBar_->show();
  search_->setFocus();
}

void PlayListPanel::closeSearch() {
  // Clearing the edit also lifts the queue's filter through the textChanged connection.
  search_->clear();
  searchBar_->hide();
}

bool PlayListPanel::searchOpen() const { return searchBar_->isVisible(); }

bool PlayListPanel::runCommand(int number) {
  switch (number) {
    case 10034:
      model_.removeDuplicates();
      return true;
    case 10036:
      openSearch();
      return true;
    case 10039:
      search_->clear();
      search_->setFocus();
      return true;
    case 10040:
      closeSearch();
      return true;
    case 10051:
      view_->toggleSelectAll();
      // The check is set from what the view really selected after the toggle.
      selectAll_->setChecked(view_->allSelected());
      return true;
    default:
      break;
  }
  // 1105 to 1110 map to keys 1 to 6. For example, 1105 - 1104 = 1 is AddedAscending and 1110 gives
  // 6, TitleDescending.
  if (number >= 1105 && number < 1105 + kSortKeyCount) {
    model_.sort(SortKey(number - 1104));
    updateSortLabel();
    return true;
  }
  // False lets the caller hand the number on to the window.
  return false;
}

}  // namespace ui::playlist
