#pragma once
// The small set of drawn parts every dialog and notice of the player shares: its fonts, its
// colours (kept as the designer's 0x00BBGGRR numbers), and buttons drawn in code, so that the
// project's own art is in one place.
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <cstdint>

namespace look {

// A colour given as 0x00BBGGRR.
inline QColor bgr(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

inline constexpr std::uint32_t kTitleColour = 0x2D2827;
inline constexpr std::uint32_t kBorderColour = 0xC7B6AD;
inline constexpr std::uint32_t kSeparatorColour = 0xE6E6E6;
inline constexpr std::uint32_t kCancelCaptionColour = 0x7D7163;

// One of the shared fonts: pixel height and weight (400 regular, 700 bold).
QFont font(int height, int weight = 400);
inline QFont regular() { return font(14, 400); }
inline QFont bold() { return font(14, 700); }

// A push button painted by the player itself.
class DrawnButton : public QAbstractButton {
  Q_OBJECT
public:
  enum class Kind {
    Close,      // a small cross, 20 x 20
    Settings,   // a small cog, 20 x 20
    Primary,    // the dark OK button with a white caption
    Secondary,  // the light cancel button with a grey caption
    Link,       // underlined text
    Swatch,     // a colour square (the screen settings)
  };
  DrawnButton(Kind kind, const QString& caption, QWidget* parent = nullptr);
  Kind kind() const { return kind_; }
  void setColour(const QColor& c) { colour_ = c; update(); }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override { hover_ = true; update(); }
  void leaveEvent(QEvent*) override { hover_ = false; update(); }

private:
  Kind kind_;
  QColor colour_;
  bool hover_ = false;
};

// A check box drawn as a 14 x 14 square with its label beside it.
class DrawnCheck : public QAbstractButton {
  Q_OBJECT
public:
  explicit DrawnCheck(const QString& label, QWidget* parent = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;
};

// A choice among several (radio look); grouped by the parent's QButtonGroup.
class DrawnRadio : public QAbstractButton {
  Q_OBJECT
public:
  explicit DrawnRadio(const QString& label, QWidget* parent = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace look
