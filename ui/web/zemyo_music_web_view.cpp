/*
 * Runs the main catalogue view: it loads the home page, sends bridge commands from its
 * ZemyoWebPage to the WebViewOwner or to the core, and calls fnGoMenu through PageParking, so
 * calls wait while the page loads or is parked. Load results become the owner's pageLoaded or
 * pageLoadFailed, or the player's error page. A new window becomes the process-wide CWebPopup when
 * the page armed one with "215", and otherwise opens in the desktop browser. A wait cursor set
 * through setWaiting ends on the next finished or failed load.
 */
#include "ui/web/zemyo_music_web_view.h"

#include <QMetaObject>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>

#include "app/core/zemyo_music_core.h"
#include "net/api_request.h"
#include "net/service_hosts.h"
#include "platform/process.h"
#include "ui/web/page_input_filter.h"
#include "ui/web/page_parking.h"
#include "ui/web/page_trust.h"
#include "ui/web/popup_web_view.h"
#include "ui/web/web_page.h"
#include "ui/web/web_popup.h"
#include "ui/web/web_view_owner.h"
#include "ui/web/zemyo_web_page.h"
#include "vexil/log.h"

namespace ui::web {

namespace {

// The one pop-up of the process.
QPointer<CWebPopup>& popupPointer() {
  // Shared by every view; the QPointer turns null once the popup, which deletes itself on close,
  // is gone.
  static QPointer<CWebPopup> popup;
  return popup;
}

// Net errors that are not failures of the page: a navigation replaced by another one.
constexpr int kAborted = -3;

}  // namespace

ZemyoMusicWebView::ZemyoMusicWebView(WebViewOwner& owner, QWidget* parent)
    : QWebEngineView(parent), owner_(owner), page_(new ZemyoWebPage(this)), parking_(new PageParking(page_, this)) {
  setPage(page_);
  // A page is called only once it is there: calls made while the first one loads wait for it.
  parking_->holdUntilLoaded();
  setContextMenuPolicy(Qt::NoContextMenu);
  new PageInputFilter(
      this, [this](int key, bool down) { owner_.keyInPage(key, down); }, [this](int delta) { owner_.wheelVolume(delta); });

  connect(page_, &ZemyoWebPage::bridgeCommand, this, &ZemyoMusicWebView::calledFromWeb);
  connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (info.isErrorPage()) return;
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
      // The wait cursor is ended before pageLoaded, so the owner sees it already off.
      endWait();
      owner_.pageLoaded(info.url().toString(QUrl::RemoveQuery).toStdString(), isServicePage(info.url()));
    } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
      vexil::log("OnNavigateError dwError=%d", info.errorCode());
      endWait();
      // An aborted load was replaced by another navigation, and a failing local page does not load
      // the error page over itself.
      if (info.errorCode() == kAborted || isLocalPage(info.url())) return;
      const auto domain = info.errorDomain();
      // HTTP status errors other than 404 are left as they are; only a 404 or a failure outside
      // HTTP replaces the page.
      if (domain == QWebEngineLoadingInfo::HttpStatusCodeDomain && info.errorCode() != 404) return;
      showNetErrorPage();
      owner_.pageLoadFailed(info.errorCode());
    }
  });
  connect(page_, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
    // Only the service's pages open windows; anything else opens nothing.
    if (!page_->bridgeAllowed()) return;
    // popupWanted_ is one-shot: cleared here, so the page's next new window goes to the browser
    // unless "215" arms it again.
    if (popupWanted_) {
      popupWanted_ = false;
      // An open popup is reused: the request is not opened in it, and its view just loads the
      // requested address.
      if (CWebPopup* open = popup()) {
        open->view()->load(request.requestedUrl());
        open->raise();
        return;
      }
      auto* frame = new CWebPopup(*this);
      // Recorded before showing, so popup() finds the frame at once.
      popupPointer() = frame;
      request.openIn(frame->view()->page());
      frame->showCentred();
      return;
    }
    // Without the page's request for a pop-up, a new window is the desktop's browser.
    platform::openWebAddress(request.requestedUrl().toString(QUrl::FullyEncoded).toStdString());
  });
}

ZemyoMusicWebView::~ZemyoMusicWebView() {
  // The popup keeps a reference to this view as its owner, so it must not outlive it.
  if (CWebPopup* open = popup()) delete open;
}

QUrl ZemyoMusicWebView::homePageUrl() {
  return QUrl(QString::fromStdString(net::ServiceHosts::current().homePageUrl()));
}

void ZemyoMusicWebView::goHome() {
  QWebEngineHttpRequest request(homePageUrl());
  request.setHeader(QByteArrayLiteral("ZemyoPCP"), QByteArray::fromStdString(net::playerVersion()));
  page_->load(request);
}

void ZemyoMusicWebView::showNetErrorPage() {
  QUrl url = localPageUrl(QStringLiteral("neterror.html"));
  // The error page's "다시 시도" goes back to the service's home page.
  url.setQuery(QStringLiteral("retry=") + QString::fromUtf8(QUrl::toPercentEncoding(homePageUrl().toString())));
  page_->load(url);
}

CWebPopup* ZemyoMusicWebView::popup() { return popupPointer().data(); }

void ZemyoMusicWebView::endWait() {
  if (!waiting_) return;
  waiting_ = false;
  owner_.setWebWaitCursor(false);
}

void ZemyoMusicWebView::callJavaScript(const std::string& code, const std::string& data) {
  // code and data are copied into the task because it may run later, once the page has loaded or
  // is back from parking.
  parking_->run([this, code, data] {
    vexil::log("callJavaScript %s", code.c_str());
    runScriptCall(code, data, true);
  });
}

void ZemyoMusicWebView::hideEvent(QHideEvent* event) {
  QWebEngineView::hideEvent(event);
  parking_->viewHidden();
}

void ZemyoMusicWebView::showEvent(QShowEvent* event) {
  QWebEngineView::showEvent(event);
  parking_->viewShown();
}

void ZemyoMusicWebView::runScriptCall(const std::string& code, const std::string& data, bool mayRetry) {
  // The answer comes asynchronously; self turns null if the view is destroyed first, and then no
  // retry is made.
  QPointer<ZemyoMusicWebView> self = this;
  CWebPage call(page_);
  call.call(QStringLiteral("fnGoMenu"), {QString::fromStdString(code), QString::fromStdString(data)},
            [self, code, data, mayRetry](bool ok, const std::string& error) {
              if (ok) {
                vexil::log("callJavaScript end(1)");
                return;
              }
              vexil::log("callJavaScript end(0) = %s", error.c_str());
              // One retry only: the retry passes mayRetry as false, so a second failure is just
              // logged.
              if (!mayRetry || !self) return;
              vexil::log("callJavaScript retry %s", code.c_str());
              self->runScriptCall(code, data, false);
            });
}

void ZemyoMusicWebView::calledFromWeb(const QString& qcode, const QString& qdata) {
  const std::string code = qcode.toStdString(), data = qdata.toStdString();
  core::ZemyoMusicCore& core = owner_.webCore();
  // The sign-in state is read once, before the dispatch.
  const int signedIn = core.session().signedIn() ? 1 : 0;
  if (code == "20") {
    vexil::log("calledFromWeb login %d", signedIn);
    if (!signedIn) QMetaObject::invokeMethod(this, [this] { owner_.signInWanted(); }, Qt::QueuedConnection);
  } else if (code == "31" || code == "32") {
    const bool play = code == "31";
    vexil::log("%s", play ? "calledFromWeb playMusic" : "calledFromWeb addMusic start");
    PlayItem* first = core.addMusicFromWeb(data, play);
    owner_.songsAddedFromWeb(first, play);
    if (!play) vexil::log("calledFromWeb addMusic end");
  } else if (code == "34") {
    vexil::log("calledFromWeb downloadMusic");
    owner_.runDownloadWindow(data);
  } else if (code == "39" || code == "202") {
    vexil::log("%s", code == "39" ? "calledFromWeb playMuvie" : "calledFromWeb addMovie");
    owner_.addVideosFromWeb(data, code == "39");
  } else if (code == "98") {
    owner_.showWebNotice(data);
  } else if (code == "147") {
    vexil::log("calledFromWeb launchWeb");
    platform::openWebAddress(data);
  } else if (code == "215") {
    vexil::log("calledFromWeb popup open, [%s]", data.c_str());
    // "1" disarms the popup; any other data, the empty string included, arms it for the page's
    // next new window.
    popupWanted_ = data != "1";
  } else if (code == "207" || code == "209" || code == "213" || code == "219" || code == "224") {
    // These member and catalogue commands go to the core unchanged, with their code and data.
    core.calledFromWeb(code, data);
  }
  // Other codes are not the player's.
}

}  // namespace ui::web
