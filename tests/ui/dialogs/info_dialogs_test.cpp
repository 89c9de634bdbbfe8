// Version information, the album picture (good, broken and absurd pictures) and the splash.
#include "ui/dialogs/info_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QKeyEvent>
#include <QTest>

#include "store/play_item.h"
#include "ui/dialogs/splash_dlg.h"
#include "ui/qt_test_app.h"

namespace {

QByteArray png(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

TEST(InfoDialogsTest, TheVersionDialogOffersTheNewerVersionAndAsksForTheUpdater) {
  testsupport::qtApp();
  CVersionDlg newest("1.0.0.1", "1.0.0.1", nullptr);
  EXPECT_EQ(newest.lines(), (QStringList{"ZEMYO, Ver 1.0.0.1", newest.lines()[1], "현재 최신 버전입니다."}));
  EXPECT_EQ(newest.installLink(), nullptr);
  CVersionDlg older("1.0.0.1", "1.0.0.2", nullptr);
  ASSERT_NE(older.installLink(), nullptr);
  EXPECT_EQ(older.installLink()->text(), "최신 버전 설치(ver 1.0.0.2) >");
  std::vector<std::uint32_t> posted;
  QObject::connect(&older, &CVersionDlg::postToWindow, [&](std::uint32_t m) { posted.push_back(m); });
  older.show();
  older.installLink()->click();
  EXPECT_EQ(posted, (std::vector<std::uint32_t>{0x48E}));
  EXPECT_FALSE(older.isVisible());
}

TEST(InfoDialogsTest, TheAlbumPictureShowsWhatDecodesAndNothingElse) {
  testsupport::qtApp();
  PlayItem item;
  item.title_ = "Song & Co";
  EXPECT_EQ(CAlbumImageDlg::headerFor(&item), "Song & Co - 아티스트 정보가 없습니다.");
  item.artist_ = "Band";
  EXPECT_EQ(CAlbumImageDlg::headerFor(&item), "Song & Co - Band");
  EXPECT_EQ(CAlbumImageDlg::headerFor(nullptr), "재생중인 곡이 없습니다.");
  CAlbumImageDlg dlg(&item, nullptr);
  struct Case {
    const char* name;
    QByteArray bytes;
    bool shown;
  } cases[] = {{"png", png(300, 300), true},
               {"empty", QByteArray(), false},
               {"not a picture", QByteArray("<html>404</html>"), false},
               {"cut short", png(300, 300).left(60), false},
               {"claims to be enormous", png(9000, 10), false}};
  for (const auto& c : cases) {
    EXPECT_EQ(dlg.setPictureBytes(c.bytes), c.shown) << c.name;
    EXPECT_EQ(dlg.hasPicture(), c.shown) << c.name;
  }
  dlg.grab();  // an empty frame paints without trouble
}

TEST(InfoDialogsTest, AShadowedDialogKeepsItsBodyAndDrawsTheShadowAroundIt) {
  testsupport::qtApp();
  // As on a composited desktop: the window grows by the shadow's room, the body and its
  // children stay where they were drawn, the shadow falls to the lower right.
  CDialogFrame::setShadows(true);
  PlayItem item;
  item.title_ = "Paper Boats";
  CAlbumImageDlg shadowed(&item, nullptr);
  CDialogFrame::setShadows(false);
  CAlbumImageDlg plain(&item, nullptr);
  ASSERT_TRUE(shadowed.setPictureBytes(png(40, 40)));
  ASSERT_TRUE(plain.setPictureBytes(png(40, 40)));
  shadowed.show();
  plain.show();
  const QRect body = shadowed.body();
  EXPECT_EQ(body.size(), QSize(642, 683));
  EXPECT_EQ(plain.body(), plain.rect());
  EXPECT_GT(shadowed.width(), 642);
  EXPECT_EQ(shadowed.closeButton()->pos() - body.topLeft(), plain.closeButton()->pos());
  const QImage a = shadowed.grab().toImage(), b = plain.grab().toImage();
  // The body is drawn the same (header band, frame, picture).
  for (QPoint p : {QPoint(0, 0), QPoint(300, 40), QPoint(100, 300), QPoint(641, 682)})
    EXPECT_EQ(a.pixelColor(p + body.topLeft()).rgb(), b.pixelColor(p).rgb()) << p.x() << "," << p.y();
  // Below and right of the body the shadow is faintly dark; above the body's top-left there is none.
  const QColor under = a.pixelColor(body.right() + 2, body.bottom() + 2);
  EXPECT_GT(under.alpha(), 0);
  EXPECT_LT(under.alpha(), 40);
  EXPECT_EQ(a.pixelColor(0, 0).alpha(), 0);
}

TEST(InfoDialogsTest, TheSplashGoesAtTheFirstKeyAnywhere) {
  testsupport::qtApp();
  CSplashDlg* splash = CSplashDlg::showSplash();
  EXPECT_EQ(CSplashDlg::showSplash(), splash);  // one per process
  QTRY_VERIFY_WITH_TIMEOUT(splash->frame() > 0, 2000);  // the bar runs
  QWidget other;
  other.show();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QCoreApplication::sendEvent(&other, &press);
  QTRY_COMPARE_WITH_TIMEOUT(CSplashDlg::current(), nullptr, 1000);
}

}  // namespace
