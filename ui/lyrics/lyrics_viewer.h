#pragma once
// The lyrics panel: plain lyrics, or synchronised lyrics whose sung line is highlighted, kept second
// from the top and handed to the main window's two-line display. It has no timer: the main window
// drives it with the engine's position reports, so a hidden viewer costs nothing.
#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <vector>

#include "ui/lyrics/lyrics_text.h"

class LyricsViewer : public QAbstractScrollArea {
  Q_OBJECT
public:
  struct Row {
    int time = -1;  // milliseconds; negative = untimed (drawn empty when synchronised)
    QString text;
    bool highlighted = false;
  };
  static constexpr int kRowHeight = 24;
  static constexpr int kLeadMs = 500;  // lines light up half a second before they are sung

  explicit LyricsViewer(QWidget* parent = nullptr);

  // The window's shared fonts; rows are wrapped again with them.
  void setFonts(const QFont& normal, const QFont& bold);
  void setBackground(const QColor& colour);

  // Replace the rows; an empty text leaves the list as it is.
  void loadSynchronised(const QString& text);
  void loadPlain(const QString& text);       // lines split at "<br>"
  void loadPlainLines(const QString& text);  // lines split at "\n"
  void clear();

  // Highlights and scrolls for `positionMs` (-1 resets to the start); the current and next line
  // for the two-line display.
  void update(int positionMs, QString* current, QString* next);
  using QAbstractScrollArea::update;

  // The row's time, or -1 (not synchronised, out of range, untimed row).
  int timeOfRow(int index) const;

  bool synchronised() const { return synchronised_; }
  const std::vector<Row>& rows() const { return rows_; }
  int firstVisibleRow() const;
  int rowAt(int y) const;
  QColor hintColour() const { return hint_; }
  static QString emptyText() { return QStringLiteral("가사 정보가 없습니다."); }

signals:
  // A row was double-clicked (the list's notification code 5); the window seeks to timeOfRow(row).
  void rowDoubleClicked(int row);
  // The same click as a seek target when the row has a time.
  void seekRequested(int positionMs);

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  void setRows(std::vector<Row> rows, bool synchronised);
  void addWrapped(std::vector<Row>& rows, int time, const QString& line, const QFont& font, int limit) const;
  void updateScrollRange();

  std::vector<Row> rows_;
  bool synchronised_ = false;
  int lastScrolled_ = -1;
  QFont normal_, bold_;
  QColor background_{0x27, 0x28, 0x2D};
  QColor hint_;
  QColor waiting_;  // lines of synchronised lyrics that are not being sung
};
