#pragma once
// The base of the player's lists: a list view in the skin's colours with a thin scroll bar that
// widens under the pointer, one row per wheel notch, uniform rows (so thousands of rows lay out
// at once), and hint lines painted in the middle of an empty list. Rows are drawn by a delegate
// of the owner (see ui/playlist for the play list's), selection and drag-and-drop are Qt's.
#include <QListView>
#include <QStringList>

namespace ui {

class SkinListView : public QListView {
  Q_OBJECT
public:
  explicit SkinListView(QWidget* parent = nullptr);
  // Lines shown centred near the top while the list has no rows (the first in the text colour).
  void setEmptyTexts(const QStringList& lines);
  const QStringList& emptyTexts() const { return emptyTexts_; }

protected:
  void paintEvent(QPaintEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

private:
  QStringList emptyTexts_;
  int wheelRemainder_ = 0;
};

}  // namespace ui
