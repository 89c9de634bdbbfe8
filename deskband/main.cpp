// zemyomusicdeskband: the mini panel. The player starts it when the member asks for the panel;
// it shows while the player wants it and ends when the player closes it or cannot be reached.
#include <QApplication>

#include "app/player/qt_message_loop.h"
#include "deskband/zemyo_music_window.h"
#include "platform/paths.h"
#include "platform/version_stamp.inc"
#include "settings/global.h"
#include "ui/skin/glyphs.h"
#include "vexil/log.h"

int main(int argc, char** argv) {
  const auto paths = platform::Paths::current();
  auto& g = Global::instance();
  g.load(paths.iniFile, paths.musicDir);
  vexil::Log::instance().setPath(paths.logFile);
  vexil::Log::instance().setEnabledFlag(&g.useLog_);

  QApplication app(argc, argv);
  QApplication::setApplicationName("zemyomusicdeskband");
  QApplication::setDesktopFileName("zemyomusic");
  app.setWindowIcon(ui::skin::appIcon());
  QtMessageLoop loop;
  CZemyoMusicWindow window(&loop);
  if (!window.create()) return 1;
  window.show();
  return app.exec();
}
