#pragma once
// The thirteen fonts the whole interface draws with, made once when the main window starts.
// The design's face is a Korean system font of Windows; on Linux the first Korean face that is
// installed takes its place.
#include <QFont>
#include <QString>
#include <array>

class SharedFonts {
public:
  static SharedFonts& instance();
  // Creates the fonts (once); later calls do nothing.
  void create();
  const QFont& font(int height, int weight) const;
  const std::array<QFont, 13>& all() const { return fonts_; }
  const QString& family() const { return family_; }

  // The first of the preferred Korean faces present on this machine, else the default face.
  static QString pickFamily(const QStringList& installed);

private:
  std::array<QFont, 13> fonts_;
  QString family_;
  bool created_ = false;
};
