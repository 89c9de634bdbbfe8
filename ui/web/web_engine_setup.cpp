#include "ui/web/web_engine_setup.h"

#include <QCoreApplication>
#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "platform/paths.h"
#include "vexil/log.h"

// The bundled pages live in this static library; they must be registered before the first use.
static void registerBundledPages() { Q_INIT_RESOURCE(web); }

namespace ui::web {

namespace {

// In the page's own world: window.external.fnGoApp(code, data) as pages expect it. It only posts
// the call to the page's own window; the player side of the bridge lives in a world page
// scripts cannot reach, so a page can neither reach the transport nor say where it comes from.
const char* const kPageShim = R"JS((function () {
  'use strict';
  function fnGoApp(code, data) {
    window.postMessage({ zemyoBridgeCall: [String(code), data == null ? '' : String(data)] }, '*');
  }
  try { window.external.fnGoApp = fnGoApp; } catch (e) {}
  if (!window.external || window.external.fnGoApp !== fnGoApp) {
    try { Object.defineProperty(window, 'external', { value: { fnGoApp: fnGoApp }, configurable: true }); } catch (e) {}
  }
})();
)JS";

// In the player's isolated world of the top frame only: calls posted by the page itself (never
// by a frame or another window) go to the player with the address of the document they came
// from. Calls made before the channel is up wait for it, so a page may call while loading.
const char* const kChannelSide = R"JS((function () {
  'use strict';
  var queue = [], bridge = null;
  function flush() {
    while (bridge && queue.length) { var m = queue.shift(); bridge.fnGoApp(m[0], m[1], m[2]); }
  }
  window.addEventListener('message', function (e) {
    if (e.source !== window || !e.data || !Array.isArray(e.data.zemyoBridgeCall)) return;
    var call = e.data.zemyoBridgeCall;
    queue.push([String(location.href), String(call[0]), String(call[1])]);
    flush();
  });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.zemyoBridge;
    flush();
  });
})();
)JS";

QWebEngineScript makeScript(const QString& name, const QString& source, quint32 world) {
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(world);
  script.setRunsOnSubFrames(false);
  return script;
}

}  // namespace

QWebEngineProfile* playerProfile() {
  static QWebEngineProfile* profile = nullptr;
  if (profile) return profile;
  registerBundledPages();
  profile = new QWebEngineProfile(QStringLiteral("zemyomusic"), QCoreApplication::instance());
  const auto paths = platform::Paths::current();
  profile->setPersistentStoragePath(QString::fromStdString(paths.dataDir + "web"));
  profile->setCachePath(QString::fromStdString(paths.cacheDir + "web"));
  profile->setHttpCacheMaximumSize(64 * 1024 * 1024);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  profile->setHttpAcceptLanguage(QStringLiteral("ko-KR,ko"));
  profile->setSpellCheckEnabled(false);
  // A page that cannot load gets the player's own error page, not the engine's.
  profile->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);

  QFile channelJs(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  QString channelSource;
  if (channelJs.open(QIODevice::ReadOnly)) channelSource = QString::fromUtf8(channelJs.readAll());
  else vexil::log("playerProfile: qwebchannel.js missing, pages cannot call the player");
  profile->scripts()->insert(makeScript(QStringLiteral("zemyo-bridge-page"), QString::fromUtf8(kPageShim),
                                        QWebEngineScript::MainWorld));
  profile->scripts()->insert(makeScript(QStringLiteral("zemyo-bridge-channel"),
                                        channelSource + QString::fromUtf8(kChannelSide),
                                        QWebEngineScript::ApplicationWorld));
  return profile;
}

}  // namespace ui::web
