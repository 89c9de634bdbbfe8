// The catalogue view with real pages of the reference service: the buttons of the pages drive the
// player through the bridge, the player answers through the page's script, and nothing outside
// the service's own web host may do either.
#include <QKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <sys/stat.h>

#include <cstdlib>

#include "service/catalogue.h"
#include "ui/web/page_parking.h"
#include "ui/web/page_trust.h"
#include "ui/web/popup_web_view.h"
#include "ui/web/web_popup.h"
#include "ui/web/zemyo_web_page.h"
#include "web_fixture.h"

using namespace webtest;

namespace {

std::string webOrigin() { return "https://" + Global::instance().webHost_; }

// Reads what reached the sink: `seconds` of the null sink's monitor, and how many bytes of it
// were not silence.
std::size_t audibleBytes(const testsupport::PulseDaemon& pulse, double seconds) {
  const std::string cmd = "timeout " + std::to_string(seconds) + " parec -s '" + pulse.server() +
                          "' -d nullout.monitor --format=s16le --rate=44100 --channels=2 --raw 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return 0;
  std::size_t loud = 0;
  char buf[8192];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
    for (std::size_t i = 0; i < n; ++i) loud += buf[i] != 0;
  ::pclose(p);
  return loud;
}

void prepareSong(flowtest::ServiceEnv& env, const std::string& id) {
  auto& catalogue = env.service().catalogue();
  std::string error;
  ASSERT_FALSE(catalogue.songFile(*catalogue.song(id), service::AudioFormat::Mp3_320, error).empty()) << error;
}

// xdg-open without a desktop hands web addresses to $BROWSER: a script that notes what it got.
// Returns the file it writes to.
std::string useRecordingBrowser(const testsupport::TempDir& dir) {
  const std::string opened = dir.file("opened.txt");
  dir.write("browser.sh", "#!/bin/sh\necho \"$1\" >> '" + opened + "'\n");
  ::chmod(dir.file("browser.sh").c_str(), 0700);
  ::setenv("BROWSER", dir.file("browser.sh").c_str(), 1);
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION"})
    ::unsetenv(var);
  return opened;
}

std::vector<std::string> playListIds(CppSQLite3DB& db) {
  std::vector<std::string> ids;
  for (const auto* item : db.playList_) ids.push_back(item->mediaId_);
  return ids;
}

}  // namespace

TEST_F(WebViewTest, PlayButtonOfAnAlbumPageAddsItsSongsAndPlaysTheFirstToTheSink) {
  prepareSong(env, "30000006");
  signIn("demo");
  ASSERT_TRUE(loadServicePage("/pcplayer/album?id=20000002"));
  // The album's play button names every playable song of the album (not the unlicensed one).
  EXPECT_EQ(js("document.querySelector('.head [data-app=\"31\"]').getAttribute('data-ids')").toString(),
            QStringLiteral("30000006;30000007;30000009;30000010"));
  js("document.querySelector('.head [data-app=\"31\"]').click()");
  ASSERT_TRUE(waitFor([&] { return host->has("songsPlayed:first"); }));
  EXPECT_EQ(playListIds(host->db()), (std::vector<std::string>{"30000006", "30000007", "30000009", "30000010"}));
  EXPECT_TRUE(logHas("calledFromWeb playMusic"));
  EXPECT_TRUE(host->has("songStarted"));
  EXPECT_TRUE(LocalPlayer::instance().isPlaying(host->db().playList_.front()));
  // The song is heard: real samples reach the null sink.
  EXPECT_GT(audibleBytes(world_->pulse, 1.5), 10000u);
  // And counted: the stream count report of the member arrives at the service.
  const auto reports = env.waitForReports(1);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().path, "/pcplayer/player/jStmCntProc.json");
  EXPECT_EQ(reports.front().member, host->db().uno_);
}

TEST_F(WebViewTest, AddButtonOnlyAddsAndACallDuringLoadingIsKept) {
  ASSERT_TRUE(loadServicePage("/pcplayer/song?id=30000003"));
  js("document.querySelector('.head [data-app=\"32\"]').click()");
  ASSERT_TRUE(waitFor([&] { return host->has("songsAdded:first"); }));
  EXPECT_EQ(playListIds(host->db()), (std::vector<std::string>{"30000003"}));
  EXPECT_TRUE(logHas("calledFromWeb addMusic start"));
  EXPECT_TRUE(logHas("calledFromWeb addMusic end"));
  EXPECT_FALSE(host->has("songStarted"));
  EXPECT_TRUE(env.requests("/pcplayer/player/jStmInfo.json").empty());

  // A page of the service that calls while its document is still being made.
  host->clear();
  view().setHtml(QStringLiteral("<html><head><script>window.external.fnGoApp('32', '30000004');</script></head></html>"),
                 QUrl(QString::fromStdString(webOrigin() + "/pcplayer/inline")));
  ASSERT_TRUE(waitFor([&] { return host->has("songsAdded:first"); }));
  EXPECT_EQ(playListIds(host->db()), (std::vector<std::string>{"30000003", "30000004"}));
}

TEST_F(WebViewTest, SignInPageSignsTheMemberInAndTheHomePageGreetsThem) {
  ASSERT_TRUE(loadServicePage("/pcplayer/login?provider=O"));
  EXPECT_EQ(js("document.querySelector('h1').textContent").toString(), QStringLiteral("카카오톡 계정으로 로그인"));
  // A wrong password never reaches the player.
  js("var f = document.getElementById('login'); f.elements.id.value = 'demo'; f.elements.password.value = 'nope';"
     "f.requestSubmit();");
  ASSERT_TRUE(waitFor([&] { return !js("document.getElementById('login-error').textContent").toString().isEmpty(); }));
  EXPECT_FALSE(logHas("calledFromWeb loginSNS"));

  js("var f = document.getElementById('login'); f.elements.id.value = 'demo'; f.elements.password.value = 'zemyo1234';"
     "f.requestSubmit();");
  ASSERT_TRUE(waitFor([&] { return host->core().session().signedIn(); }));
  EXPECT_TRUE(logHas("calledFromWeb loginSNS"));
  EXPECT_TRUE(host->has("send:1150:1:0"));
  EXPECT_EQ(host->db().sid_.empty(), false);
  // The player answered with "205": the page keeps the member's name (never the token).
  ASSERT_TRUE(waitFor([&] { return logHas("callJavaScript end(1)"); }));
  EXPECT_TRUE(logHas("callJavaScript 205"));
  ASSERT_TRUE(waitFor([&] { return host->has("pageLoaded") && js("document.getElementById('member') ? "
                                                                  "document.getElementById('member').textContent : ''")
                                                                   .toString()
                                                                   .startsWith(QStringLiteral("demo님")); }));
  EXPECT_FALSE(js("localStorage.getItem('zemyo.member')").toString().contains(QString::fromStdString(host->db().token_)));
}

TEST_F(WebViewTest, PagesFromAnyOtherOriginCannotCallTheBridge) {
  const std::string port = std::to_string(env.service().webPort());
  struct Case {
    const char* what;
    std::string html;
    std::string base;
  };
  // Each tries to add a song the moment it loads.
  const std::string call = "<script>try { window.external.fnGoApp('32', '30000001'); } catch (e) {}</script>";
  const std::vector<Case> cases = {
      {"the same host by another name", call, "https://localhost:" + port + "/pcplayer"},
      {"another port", call, "https://127.0.0.1:1/pcplayer"},
      {"plain http", call, "http://127.0.0.1:" + port + "/pcplayer"},
      {"a page without an address", call, ""},
      // A frame inside a page of the service posts the call to its parent and tries the
      // parent's function.
      {"a frame of another origin",
       "<iframe src=\"data:text/html,<script>parent.postMessage({zemyoBridgeCall:['32','30000001']},'*');"
       "try{parent.external.fnGoApp('32','30000001')}catch(e){}</script>\"></iframe>",
       webOrigin() + "/pcplayer/framed"},
  };
  for (const auto& c : cases) {
    const int refusedBefore = logCount("fnGoApp refused");
    host->clear();
    view().setHtml(QString::fromStdString(c.html), QUrl(QString::fromStdString(c.base)));
    waitFor([&] { return host->has("pageLoaded"); });
    pump(400ms);
    EXPECT_TRUE(host->db().playList_.empty()) << c.what;
    if (std::string(c.what) != "a frame of another origin") {
      EXPECT_GT(logCount("fnGoApp refused"), refusedBefore) << c.what;
    }
  }
  EXPECT_FALSE(logHas("calledFromWeb addMusic"));

  // The real page of the service, reached under another name, plays nothing either.
  ASSERT_TRUE(load(QUrl(QString::fromStdString("https://localhost:" + port + "/pcplayer/song?id=30000001"))));
  js("document.querySelector('.head [data-app=\"32\"]').click()");
  pump(500ms);
  EXPECT_TRUE(host->db().playList_.empty());

  // The player's own calls do not go to such a page: it would read the member's sign-in data.
  js("window.got = ''; window.fnGoMenu = function (c, d) { window.got = c + ':' + d; };");
  view().callJavaScript("205", "{\"MemToken\":\"secret\"}");
  ASSERT_TRUE(waitFor([&] { return logCount("callJavaScript end(0)") >= 2; }));
  EXPECT_TRUE(logHas("callJavaScript retry 205"));
  EXPECT_EQ(js("window.got").toString(), QString());
}

TEST_F(WebViewTest, LaunchWebOpensOnlyWebAddressesInTheDesktopBrowser) {
  useRecordingBrowser(dir);
  ASSERT_TRUE(loadServicePage("/pcplayer"));
  for (const char* target : {"file:///etc/passwd", "javascript:alert(1)", "/etc/passwd", "ftp://example.test/x",
                             "http://", "https:// example.test", "about:blank"}) {
    js(QStringLiteral("window.external.fnGoApp('147', %1)").arg(QString::fromStdString("'" + std::string(target) + "'")));
  }
  js("window.external.fnGoApp('147', 'https://example.test/share?id=1')");
  ASSERT_TRUE(waitFor([&] { return !dir.read("opened.txt").empty(); }));
  pump(300ms);
  EXPECT_EQ(dir.read("opened.txt"), "https://example.test/share?id=1\n");
  EXPECT_EQ(logCount("calledFromWeb launchWeb"), 8);
  EXPECT_EQ(logCount("openWebAddress refused"), 7);
  ::unsetenv("BROWSER");
}

TEST_F(WebViewTest, APageThatCannotLoadShowsTheErrorPageAndItsRetryGoesHome) {
  Global::instance().webHost_ = "127.0.0.1:1";  // nothing listens there
  host->clear();
  view().goHome();
  ASSERT_TRUE(waitFor([&] { return host->hasPrefix("pageLoadFailed:"); }));
  ASSERT_TRUE(waitFor([&] { return view().url().fileName() == QStringLiteral("neterror.html") && host->has("pageLoaded"); }));
  EXPECT_TRUE(ui::web::isLocalPage(view().url()));
  EXPECT_TRUE(logHas("OnNavigateError dwError="));
  EXPECT_EQ(js("document.querySelector('h1').textContent").toString(), QStringLiteral("페이지를 불러올 수 없습니다"));

  // Once the service is reachable, "다시 시도" brings the home page.
  env.pointSettingsAtService();
  QUrl errorPage = view().url();
  errorPage.setQuery(QStringLiteral("retry=") + QString::fromUtf8(QUrl::toPercentEncoding(view().homePageUrl().toString())));
  ASSERT_TRUE(load(errorPage));
  host->clear();
  js("document.getElementById('retry').click()");
  ASSERT_TRUE(waitFor([&] { return host->has("pageLoaded") && ui::web::isServicePage(view().url()); }));

  // A page of the web cannot open the player's own pages.
  host->clear();
  js("location.href = 'qrc:///zemyo/web/neterror.html?retry=javascript:alert(1)'");
  pump(500ms);
  EXPECT_TRUE(ui::web::isServicePage(view().url()));
}

TEST_F(WebViewTest, HomePageCarriesThePlayerVersionHeader) {
  host->clear();
  view().goHome();
  ASSERT_TRUE(waitFor([&] { return host->has("pageLoaded"); }));
  EXPECT_EQ(view().url(), view().homePageUrl());
  EXPECT_TRUE(js("document.querySelector('.note') ? document.querySelector('.note').textContent : ''")
                  .toString()
                  .startsWith(QStringLiteral("PC 플레이어 ")));
  // Every picture of the page came from the web host itself.
  ASSERT_TRUE(waitFor([&] {
    return js("Array.from(document.images).every(function (i) { return i.complete && i.naturalWidth > 0; })").toBool();
  }));
  EXPECT_GE(js("document.images.length").toInt(), 7);
  EXPECT_EQ(js("Array.from(document.images).filter(function (i) { return i.src.indexOf(location.origin + '/') !== 0; })"
               ".length")
                .toInt(),
            0);
}

TEST_F(WebViewTest, PopupOpensWhenThePageAsksSizesItselfAndCloses) {
  ASSERT_TRUE(loadServicePage("/pcplayer"));
  const QPoint ownerCentre = host->frameGeometry().center();

  // Without "215" a new window is not a pop-up: it opens in the desktop's browser.
  useRecordingBrowser(dir);
  js("window.open('/pcplayer/help?page=11', '_blank')");
  ASSERT_TRUE(waitFor([&] { return !dir.read("opened.txt").empty(); }));
  EXPECT_EQ(dir.read("opened.txt"), webOrigin() + "/pcplayer/help?page=11\n");
  EXPECT_EQ(ui::web::ZemyoMusicWebView::popup(), nullptr);
  ::unsetenv("BROWSER");

  js("window.external.fnGoApp('215', ''); setTimeout(function () { window.open('/pcplayer/terms', '_blank'); }, 200);");
  ASSERT_TRUE(waitFor([&] { return ui::web::ZemyoMusicWebView::popup() != nullptr; }));
  EXPECT_TRUE(logHas("calledFromWeb popup open, []"));
  EXPECT_FALSE(view().popupWanted());
  ui::web::CWebPopup* popup = ui::web::ZemyoMusicWebView::popup();
  EXPECT_EQ(popup->size(), QSize(800, 600));
  auto* popupPage = popup->view()->page();
  ASSERT_TRUE(waitFor([&] { return popup->title() == QStringLiteral("이용약관 - 제묘뮤직"); }));

  struct SizeCase {
    const char* data;
    QSize frame;
  };
  for (const SizeCase& c : {SizeCase{"500^400", {502, 442}}, SizeCase{"abc^", {2, 42}}, SizeCase{"640", {642, 42}}}) {
    js(popupPage, QStringLiteral("window.external.fnGoApp('214', '%1')").arg(QString::fromLatin1(c.data)));
    ASSERT_TRUE(waitFor([&] { return popup->size() == c.frame; })) << c.data;
    EXPECT_LE((popup->frameGeometry().center() - ownerCentre).manhattanLength(), 2) << c.data;
  }

  // "215" with "1" takes the wish back: the next window is not a pop-up.
  js("window.external.fnGoApp('215', '1')");
  ASSERT_TRUE(waitFor([&] { return logHas("calledFromWeb popup open, [1]"); }));

  // A second pop-up request reuses the open frame.
  js("window.external.fnGoApp('215', ''); setTimeout(function () { window.open('/pcplayer/help?page=10'); }, 200);");
  ASSERT_TRUE(waitFor([&] { return popup->title() == QStringLiteral("플레이어 안내 - 제묘뮤직"); }));
  EXPECT_EQ(ui::web::ZemyoMusicWebView::popup(), popup);

  QTest::mouseClick(popup->findChild<QWidget*>(QStringLiteral("popupClose")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return ui::web::ZemyoMusicWebView::popup() == nullptr; }));
}

TEST_F(WebViewTest, PlayLimitCheckPageAnswersPassOrFiveFailures) {
  signIn("demo");
  struct Case {
    const char* what;
    int wrong;
    bool thenRight;
    const char* log;
    bool signedInAfter;
  };
  for (const Case& c : {Case{"passed", 1, true, "calledFromWeb AbusingCnt, 1", true},
                        Case{"five failures", 5, false, "calledFromWeb catcha 5 failure, 1", false}}) {
    ASSERT_TRUE(loadServicePage("/pcplayer/check?cnt=3")) << c.what;
    auto code = [&] {
      // The check's picture is this host's SVG; its digits are the code.
      return js("var x = new XMLHttpRequest(); x.open('GET', document.getElementById('check-image').src + '&r=' + "
                "Math.random(), false); x.send(); Array.from(new DOMParser().parseFromString(x.responseText, "
                "'image/svg+xml').querySelectorAll('text')).map(function (t) { return t.textContent; }).join('')")
          .toString();
    };
    auto answer = [&](const QString& text) {
      js(QStringLiteral("var f = document.getElementById('check'); f.elements.answer.value = '%1'; f.requestSubmit();").arg(text));
    };
    for (int i = 0; i < c.wrong; ++i) {
      const QString wrong = code() == QStringLiteral("00000") ? QStringLiteral("11111") : QStringLiteral("00000");
      answer(wrong);
      if (i + 1 < c.wrong || c.thenRight) {
        ASSERT_TRUE(waitFor([&] {
          return js("document.getElementById('check-error').textContent").toString().contains(QStringLiteral("남은 횟수"));
        })) << c.what;
      }
      js("document.getElementById('check-error').textContent = ''");
    }
    if (c.thenRight) answer(code());
    ASSERT_TRUE(waitFor([&] { return logHas(c.log); })) << c.what;
    EXPECT_EQ(host->core().session().signedIn(), c.signedInAfter) << c.what;
  }
}

TEST_F(WebViewTest, CtrlKeysAndWheelGoToThePlayerNotThePage) {
  ASSERT_TRUE(loadServicePage("/pcplayer"));
  QWidget* target = view().focusProxy();
  ASSERT_NE(target, nullptr);
  js("window.keys = []; document.addEventListener('keydown', function (e) { window.keys.push(e.key); });");

  QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
  QTest::keyClick(target, Qt::Key_Right, Qt::ControlModifier);
  QTest::keyClick(target, Qt::Key_F, Qt::ControlModifier);  // not one of A, C, V, X: kept from the page
  QTest::keyRelease(target, Qt::Key_Control, Qt::NoModifier);
  QTest::keyClick(target, Qt::Key_Right);  // no Ctrl: the page's
  pump(300ms);
  EXPECT_TRUE(host->has("key:" + std::to_string(Qt::Key_Control) + ":down"));
  EXPECT_TRUE(host->has("key:" + std::to_string(Qt::Key_Right) + ":down"));
  EXPECT_TRUE(host->has("key:" + std::to_string(Qt::Key_Control) + ":up"));
  EXPECT_EQ(host->count("key:" + std::to_string(Qt::Key_Right) + ":down"), 1);
  const QString keys = js("window.keys.join(',')").toString();
  EXPECT_FALSE(keys.contains(QStringLiteral("f"))) << keys.toStdString();
  EXPECT_TRUE(keys.endsWith(QStringLiteral("ArrowRight"))) << keys.toStdString();

  const double zoom = view().zoomFactor();
  const QPointF at(100, 100);
  QWheelEvent up(at, target->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(target, &up);
  EXPECT_TRUE(host->has("wheel:120"));
  EXPECT_EQ(view().zoomFactor(), zoom);
}

TEST_F(WebViewTest, CommandsThatBelongToTheWindowReachItsInterface) {
  ASSERT_TRUE(loadServicePage("/pcplayer"));
  struct Case {
    const char* code;
    const char* data;
    const char* event;
  };
  for (const Case& c : {Case{"34", "30000001^320;30000002^FLAC", "download:30000001^320;30000002^FLAC"},
                        Case{"39", "30000001", "playVideos:30000001"}, Case{"202", "30000016", "addVideos:30000016"},
                        Case{"98", "공지 사항", "notice:공지 사항"}, Case{"20", "", "signInWanted"}}) {
    js(QStringLiteral("window.external.fnGoApp('%1', '%2')").arg(QString::fromUtf8(c.code), QString::fromUtf8(c.data)));
    EXPECT_TRUE(waitFor([&] { return host->has(c.event); })) << c.code;
  }
  // Signed in, "20" asks for nothing.
  signIn("demo");
  js("window.external.fnGoApp('20', '')");
  ASSERT_TRUE(waitFor([&] { return logHas("calledFromWeb login 1"); }));
  pump(200ms);
  EXPECT_FALSE(host->has("signInWanted"));
  // "213" signs out through the core.
  js("window.external.fnGoApp('213', '')");
  ASSERT_TRUE(waitFor([&] { return !host->core().session().signedIn(); }));
  EXPECT_TRUE(logHas("calledFromWeb logout, 1"));
}

TEST_F(WebViewTest, ScriptCallsReachThePageOrAreRetriedOnce) {
  ASSERT_TRUE(loadServicePage("/pcplayer"));
  // "06" shows the song's page.
  host->clear();
  view().callJavaScript("06", "30000009");
  ASSERT_TRUE(waitFor([&] { return host->has("pageLoaded"); }));
  EXPECT_EQ(view().url().path(), QStringLiteral("/pcplayer/song"));
  EXPECT_EQ(js("document.querySelector('h1').firstChild.textContent").toString(), QStringLiteral("Harbour Lights"));
  EXPECT_TRUE(logHas("callJavaScript 06"));
  EXPECT_TRUE(logHas("callJavaScript end(1)"));

  // A page without fnGoMenu: end(0), one retry, then the call is dropped.
  view().setHtml(QStringLiteral("<p>plain</p>"), QUrl(QString::fromStdString(webOrigin() + "/pcplayer/plain")));
  waitFor([&] { return view().url().path() == QStringLiteral("/pcplayer/plain"); });
  pump(200ms);
  view().callJavaScript("217", "");
  ASSERT_TRUE(waitFor([&] { return logCount("callJavaScript end(0) = JSCall Error : \nUnknown name.") == 2; }));
  EXPECT_EQ(logCount("callJavaScript retry 217"), 1);
}

TEST_F(WebViewTest, AHiddenViewsPageIsFrozenThenDiscardedAndTheCallsMadeMeanwhileRunWhenShown) {
  using Lifecycle = QWebEnginePage::LifecycleState;
  ASSERT_TRUE(loadServicePage("/pcplayer"));
  auto& parking = view().parking();
  // Hidden: frozen at once; a script call waits instead of reaching a page that cannot run it.
  host->hide();
  ASSERT_TRUE(waitFor([&] { return page()->lifecycleState() == Lifecycle::Frozen; }));
  host->clear();
  view().callJavaScript("06", "30000009");
  pump(300ms);
  EXPECT_EQ(view().url().path(), QStringLiteral("/pcplayer"));
  EXPECT_FALSE(logHas("callJavaScript 06"));
  // Shown: awake again, and the call arrives.
  host->show();
  EXPECT_EQ(page()->lifecycleState(), Lifecycle::Active);
  ASSERT_TRUE(waitFor([&] { return view().url().path() == QStringLiteral("/pcplayer/song"); })) << logText();

  // Hidden long enough, the page is discarded (its renderer's memory goes back); shown again, it
  // loads anew and the calls made meanwhile come after that, in their order.
  ASSERT_TRUE(waitFor([&] { return host->has("pageLoaded"); }));
  parking.setDiscardAfter(50ms);
  host->hide();
  ASSERT_TRUE(waitFor([&] { return page()->lifecycleState() == Lifecycle::Discarded; }));
  view().callJavaScript("05", "20000002");
  view().callJavaScript("07", "10000001");
  host->clear();
  host->show();
  ASSERT_TRUE(waitFor([&] { return view().url().path() == QStringLiteral("/pcplayer/artist"); }));
  EXPECT_EQ(page()->lifecycleState(), Lifecycle::Active);
  const std::string text = logText();
  EXPECT_LT(text.find("callJavaScript 05"), text.find("callJavaScript 07"));
  parking.setDiscardAfter(ui::web::PageParking::kDiscardAfter);
}
