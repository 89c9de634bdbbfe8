/*
 * Lays lyrics out as fixed-height rows whose scroll bar counts rows, not pixels. Each load method
 * splits its text into lines, wraps each through addWrapped into one or two rows sharing the
 * line's time, and hands them to setRows, which resets scrolling and the remembered highlight. The
 * owner then calls update with each playback position: it finds the group of rows at that
 * position, marks it highlighted, scrolls once per new group and repaints. A double click
 * highlights a row and emits its seek time.
 */
#include "ui/lyrics/lyrics_viewer.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <optional>

namespace {

// A weighted average per channel: white at 50 percent over the default background 39 gives (255 +
// 39) / 2 = 147.
QColor mix(const QColor& a, const QColor& b, int percentOfA) {
  auto part = [&](int x, int y) { return (x * percentOfA + y * (100 - percentOfA)) / 100; };
  return QColor(part(a.red(), b.red()), part(a.green(), b.green()), part(a.blue(), b.blue()));
}

// Widths of the designed panel: a line narrower than the first limit is one row, else it is cut
// once so that the first row stays within the second.
constexpr int kSyncLimit = 255, kSyncCut = 254;
constexpr int kPlainLimit = 257, kPlainCut = 256;
constexpr int kMinFirstRowChars = 15;
constexpr qsizetype kMeasured = 256;     // a line whose start is already too wide needs no more measuring
constexpr qsizetype kLongestRow = 2048;  // characters kept of one lyric line

}  // namespace

LyricsViewer::LyricsViewer(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(1);
  normal_.setPixelSize(14);
  bold_ = normal_;
  bold_.setWeight(QFont::Bold);
  setBackground(background_);
}

void LyricsViewer::setFonts(const QFont& normal, const QFont& bold) {
  normal_ = normal;
  bold_ = bold;
  viewport()->update();
}

void LyricsViewer::setBackground(const QColor& colour) {
  background_ = colour;
  hint_ = mix(Qt::white, colour, 50);
  waiting_ = mix(Qt::white, colour, 70);
  viewport()->update();
}

void LyricsViewer::addWrapped(std::vector<Row>& rows, int time, const QString& line, const QFont& font,
                              int limit) const {
  const QFontMetrics fm(font);
  // A row is drawn on one line with an ellipsis, so text far past the panel's width is never seen.
  const QString shown = line.left(kLongestRow);
  // The short-circuit skips measuring up to 2048 characters when the first 256 are already too
  // wide.
  if (fm.horizontalAdvance(shown.left(kMeasured)) < limit && fm.horizontalAdvance(shown) < limit) {
    rows.push_back({time, shown, false});
    return;
  }
  const int cutLimit = limit - 1;
  // The first row starts with 15 characters even if they already exceed the width, then only
  // grows.
  qsizetype cut = std::min<qsizetype>(kMinFirstRowChars, line.size());
  // Grow the first row while it still fits; the width only grows, so stop at the first miss.
  while (cut < shown.size() && fm.horizontalAdvance(shown.left(cut + 1)) <= cutLimit) ++cut;
  // Backing off one keeps a high surrogate together with its low surrogate.
  if (cut > 0 && cut < shown.size() && shown[cut - 1].isHighSurrogate()) --cut;  // never split a character
  rows.push_back({time, shown.left(cut), false});
  // The rest becomes a second row that is not wrapped again; painting elides it if it is still too
  // wide.
  if (cut < shown.size()) rows.push_back({time, shown.mid(cut), false});
}

void LyricsViewer::setRows(std::vector<Row> rows, bool synchronised) {
  rows_ = std::move(rows);
  synchronised_ = synchronised;
  // Forgetting the last scrolled row lets the next update scroll even when the same row index is
  // highlighted.
  lastScrolled_ = -1;
  updateScrollRange();
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

void LyricsViewer::loadSynchronised(const QString& text) {
  if (text.isEmpty()) return;
  std::vector<Row> rows;
  // Synchronised lines are measured with the bold font, the one the highlighted row is drawn in.
  for (const auto& line : lyrics::parseSynchronised(text)) addWrapped(rows, line.time, line.text, bold_, kSyncLimit);
  setRows(std::move(rows), true);
}

void LyricsViewer::loadPlain(const QString& text) {
  if (text.isEmpty()) return;
  std::vector<Row> rows;
  for (const QString& line : text.left(lyrics::kMaxLyricsChars).split(QStringLiteral("<br>")))
    addWrapped(rows, -1, line, normal_, kPlainLimit);
  setRows(std::move(rows), false);
}

void LyricsViewer::loadPlainLines(const QString& text) {
  if (text.isEmpty()) return;
  std::vector<Row> rows;
  for (QString line : text.left(lyrics::kMaxLyricsChars).split(u'\n')) {
    // Removes the carriage return of CRLF line ends.
    line.remove(u'\r');
    addWrapped(rows, -1, line, normal_, kPlainLimit);
  }
  setRows(std::move(rows), false);
}

void LyricsViewer::clear() { setRows({}, false); }

void LyricsViewer::update(int positionMs, QString* current, QString* next) {
  QString cur, nxt;
  for (auto& r : rows_) r.highlighted = false;
  // A negative position forgets the last scroll, so the next group found scrolls again.
  if (positionMs < 0) lastScrolled_ = -1;
  // Groups: consecutive timed rows with one time (a wrapped line). Rows are taken in text order.
  struct Group {
    size_t first, last;
  };
  // With the 500 ms lead, a row timed 2000 lights up at position 1500.
  const long long target = static_cast<long long>(std::max(positionMs, 0)) + kLeadMs;
  std::optional<Group> firstGroup, currentGroup, nextGroup;
  bool takeNext = false;
  // Groups are taken in text order, so a later group at or before the target replaces an earlier
  // current one: with times 1000, 3000, 2000 and target 2500, 3000 first becomes next, then 2000
  // becomes current and next is cleared.
  for (size_t i = 0; i < rows_.size();) {
    if (rows_[i].time < 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j + 1 < rows_.size() && rows_[j + 1].time == rows_[i].time) ++j;
    const Group g{i, j};
    if (!firstGroup) firstGroup = g;
    if (rows_[i].time <= target) {
      currentGroup = g;
      nextGroup.reset();
      takeNext = true;
    } else if (takeNext) {
      nextGroup = g;
      takeNext = false;
    }
    i = j + 1;
  }
  auto join = [&](const Group& g) {
    QString s;
    for (size_t k = g.first; k <= g.last; ++k) s += rows_[k].text;
    return s;
  };
  // Before the first timed line, the first group is highlighted but no next line is given.
  std::optional<Group> shown = currentGroup ? currentGroup : firstGroup;
  if (shown) {
    for (size_t k = shown->first; k <= shown->last; ++k) rows_[k].highlighted = true;
    cur = join(*shown);
    if (currentGroup && nextGroup) nxt = join(*nextGroup);
    const bool dragging = verticalScrollBar()->isSliderDown();
    // Scrolling happens only when the group changes and the slider is not held, leaving the member
    // free to scroll between changes; the group lands second from the top.
    if (!dragging && static_cast<int>(shown->first) != lastScrolled_) {
      lastScrolled_ = static_cast<int>(shown->first);
      verticalScrollBar()->setValue(std::max(lastScrolled_ - 1, 0));
    }
  }
  if (current) *current = cur;
  if (next) *next = nxt;
  // A hidden viewer is not repainted; the highlight flags are still updated.
  if (isVisible()) viewport()->update();
}

int LyricsViewer::timeOfRow(int index) const {
  if (!synchronised_ || index < 0 || index >= static_cast<int>(rows_.size())) return -1;
  // Plain lyrics always give -1, since their rows carry no times.
  return rows_[static_cast<size_t>(index)].time < 0 ? -1 : rows_[static_cast<size_t>(index)].time;
}

int LyricsViewer::firstVisibleRow() const { return verticalScrollBar()->value(); }

int LyricsViewer::rowAt(int y) const {
  // Row under y, counted from the top visible row; negative y or rows past the end give -1.
  const int row = firstVisibleRow() + y / kRowHeight;
  return y >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
}

void LyricsViewer::updateScrollRange() {
  // At least one row, so the page step stays positive even in a tiny viewport; the range lets the
  // last row reach the bottom.
  const int visible = std::max(viewport()->height() / kRowHeight, 1);
  verticalScrollBar()->setPageStep(visible);
  verticalScrollBar()->setRange(0, std::max(static_cast<int>(rows_.size()) - visible, 0));
}

void LyricsViewer::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
}

void LyricsViewer::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QRect area = viewport()->rect();
  p.fillRect(area, background_);
  if (rows_.empty()) {
    p.setFont(normal_);
    p.setPen(hint_);
    p.drawText(QRect(area.left(), area.top() + 18, area.width(), 20), Qt::AlignCenter, emptyText());
    return;
  }
  const int first = firstVisibleRow();
  for (int i = first; i < static_cast<int>(rows_.size()); ++i) {
    const int top = (i - first) * kRowHeight;
    if (top > area.bottom()) break;
    const Row& r = rows_[static_cast<size_t>(i)];
    // The slot is left blank but still takes its row height.
    if (synchronised_ && r.time < 0) continue;  // untimed rows of synchronised lyrics stay empty
    const QFont& font = synchronised_ && r.highlighted ? bold_ : normal_;
    p.setFont(font);
    // The sung line stands out by weight and brightness; the others step back a little.
    p.setPen(synchronised_ && !r.highlighted ? waiting_ : QColor(Qt::white));
    const QRect box(area.left() + 20, top, area.width() - 40, kRowHeight);
    const QString text = QFontMetrics(font).elidedText(r.text, Qt::ElideRight, box.width());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }
}

void LyricsViewer::mouseDoubleClickEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint().y());
  if (row < 0) return;
  for (auto& r : rows_) r.highlighted = false;
  // This highlight lasts only until the next update, which clears every flag.
  rows_[static_cast<size_t>(row)].highlighted = true;
  viewport()->update();
  emit rowDoubleClicked(row);
  // Only timed rows of synchronised lyrics ask for a seek.
  if (const int t = timeOfRow(row); t >= 0) emit seekRequested(t);
}
