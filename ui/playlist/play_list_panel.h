#pragma once
// The list area of the player: a head line (select-all check, "재생목록" with the song count, the
// sort selector), a tool row (add, sync, remove duplicates, add to album, download, delete,
// search), the search bar, and the play list itself. Sorting, searching, select-all and the
// duplicates removal are done here on the model; the commands that need the window (playing,
// adding files, the member's albums, downloads) are handed on by command(number) with the
// window's command numbers.
#include <QWidget>

class QLabel;

namespace ui {
class SkinButton;
class SkinCheck;
class SkinEdit;
}  // namespace ui

namespace ui::playlist {

class PlayListModel;
class PlayListView;

class PlayListPanel : public QWidget {
  Q_OBJECT
public:
  explicit PlayListPanel(PlayListModel& model, QWidget* parent = nullptr);
  PlayListView* view() const { return view_; }
  // Opens the search bar with the focus in it (command 10036), or closes it (10040).
  void openSearch();
  void closeSearch();
  bool searchOpen() const;
  SkinEdit* searchEdit() const { return search_; }
  // Runs one of the list's own commands: 10034 duplicates, 10036..10040 search, 10051 select
  // all, 1105..1110 sort. False when the number is not one of them.
  bool runCommand(int number);

signals:
  void command(int number);

private:
  void showMenuUnder(QWidget* anchor, class QMenu* menu);
  void updateSortLabel();

  PlayListModel& model_;
  PlayListView* view_ = nullptr;
  QLabel* count_ = nullptr;
  SkinCheck* selectAll_ = nullptr;
  SkinButton* sort_ = nullptr;
  QWidget* searchBar_ = nullptr;
  SkinEdit* search_ = nullptr;
};

}  // namespace ui::playlist
