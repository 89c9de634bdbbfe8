/*
 * Builds, once, one QFont per entry of the settings' font table in the first preferred Korean face
 * that is installed, and looks fonts up by height and weight. Until create runs, every font is a
 * default QFont.
 */
#include "ui/skin/shared_fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include "settings/global.h"

SharedFonts& SharedFonts::instance() {
  static SharedFonts fonts;
  return fonts;
}

QString SharedFonts::pickFamily(const QStringList& installed) {
  // List order is priority: the first face found in the installed list wins, compared without
  // case.
  static const char* preferred[] = {"맑은 고딕", "Malgun Gothic", Global::kFontFace, "Noto Sans KR",
                                    "NanumGothic", "UnDotum", "Baekmuk Gulim"};
  for (const char* face : preferred) {
    const QString name = QString::fromUtf8(face);
    if (installed.contains(name, Qt::CaseInsensitive)) return name;
  }
  return QGuiApplication::font().family();
}

void SharedFonts::create() {
  if (created_) return;
  created_ = true;
  family_ = pickFamily(QFontDatabase::families(QFontDatabase::Korean));
  for (size_t i = 0; i < Global::kFonts.size(); ++i) {
    QFont f(family_);
    // Heights are pixels, as the window layouts were drawn in pixels.
    f.setPixelSize(Global::kFonts[i].height);
    // Only two weights are used: a table weight of 700 or more becomes bold, and anything lower
    // becomes normal.
    f.setWeight(Global::kFonts[i].weight >= 700 ? QFont::Bold : QFont::Normal);
    f.setStyleStrategy(QFont::PreferAntialias);
    fonts_[i] = f;
  }
}

const QFont& SharedFonts::font(int height, int weight) const {
  for (size_t i = 0; i < Global::kFonts.size(); ++i)
    if (Global::kFonts[i].height == height && Global::kFonts[i].weight == weight) return fonts_[i];
  // A height and weight pair that is not in the table falls back to the table's first font.
  return fonts_[0];
}
