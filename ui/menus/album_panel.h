#pragma once
// The "마이앨범 담기" panel: the member's albums to add the chosen songs to, and a new album made
// on the spot. A pop-up of 300 x 257 beside the button that opened it. The owner fills it
// (setAlbums) after asking the service, and acts on albumChosen / newAlbumRequested; the panel
// only shows and asks.
#include <QFrame>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QStringListModel;

namespace ui {
class SkinButton;
class SkinEdit;
class SkinListView;
}  // namespace ui

namespace ui::menus {

// A name no album of the member has yet: the name itself, else "name (1)", "name (2)" ...
// An empty name becomes `now` ("YYYY-MM-DD hh:mm:ss").
QString uniqueAlbumName(const QString& name, const QStringList& titles, const QString& now);

class AlbumPanel : public QFrame {
  Q_OBJECT
public:
  explicit AlbumPanel(QWidget* parent = nullptr);
  void setAlbums(const std::vector<std::pair<std::string, std::string>>& albums);
  // Shows the panel at a global point, kept inside the screen's work area.
  void openAt(const QPoint& globalPos);

signals:
  void albumChosen(const QString& albumId, const QString& title);
  void newAlbumRequested(const QString& uniqueName);

private:
  void addNewAlbum();

  std::vector<std::pair<std::string, std::string>> albums_;
  QStringListModel* model_ = nullptr;
  SkinListView* list_ = nullptr;
  SkinEdit* edit_ = nullptr;
  SkinButton* newButton_ = nullptr;
};

}  // namespace ui::menus
