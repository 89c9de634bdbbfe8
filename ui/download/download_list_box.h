#pragma once
// The download window's list: owner-drawn rows of 558 x 34 pixels, one per download item, with
// the number, the file name and the state (a small progress bar while waiting or downloading).
#include <QAbstractScrollArea>
#include <memory>
#include <vector>

#include "download/download_item.h"

class DownloadListBox : public QAbstractScrollArea {
  Q_OBJECT
public:
  static constexpr int kRowWidth = 558;
  static constexpr int kRowHeight = 34;

  explicit DownloadListBox(const std::vector<std::shared_ptr<DownloadItem>>& items, QWidget* parent = nullptr);

  // The list changed its length: recompute the scroll range.
  void itemsChanged();
  // Makes `row` the top row, as far as the list allows.
  void scrollToRow(int row);
  int topRow() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  const std::vector<std::shared_ptr<DownloadItem>>& items_;
};
