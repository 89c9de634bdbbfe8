/*
 * The view of a pop-up frame: it hands the page's bridge commands to the core, its titles and size
 * requests to the frame, and window.close() to closing the frame. Its input filter gets no key
 * handler and forwards only Ctrl + wheel, as volume.
 */
#include "ui/web/popup_web_view.h"

#include "app/core/zemyo_music_core.h"
#include "ui/web/page_input_filter.h"
#include "ui/web/web_popup.h"
#include "ui/web/web_view_owner.h"
#include "ui/web/zemyo_web_page.h"
#include "vexil/log.h"

namespace ui::web {

namespace {

// "500^400" -> 500, 400; a missing, empty or non-numeric field counts as 0.
int field(const std::string& data, int index) {
  std::size_t start = 0;
  // Each pass moves past one '^'; for index 1 in "500^400" start ends at 4, and an index beyond
  // the last '^' gives 0.
  for (int i = 0; i < index; ++i) {
    start = data.find('^', start);
    if (start == std::string::npos) return 0;
    ++start;
  }
  // With no '^' after start, npos minus start still reaches the end, so the last field is taken
  // whole.
  const std::string text = data.substr(start, data.find('^', start) - start);
  int value = 0;
  for (char c : text) {
    // Once the value passes 100000 the field counts as 0, which keeps the multiplication within
    // int.
    if (c < '0' || c > '9' || value > 100000) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

PopupWebView::PopupWebView(CWebPopup& frame, WebViewOwner& owner)
    : QWebEngineView(&frame), frame_(frame), owner_(owner), page_(new ZemyoWebPage(this)) {
  setPage(page_);
  setContextMenuPolicy(Qt::NoContextMenu);
  new PageInputFilter(this, {}, [this](int delta) { owner_.wheelVolume(delta); });
  connect(page_, &ZemyoWebPage::bridgeCommand, this, &PopupWebView::calledFromWeb);
  connect(page_, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
    // An address shown as the title while loading is not a title.
    if (title.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) return;
    title_ = title;
    frame_.titleChanged();
  });
  connect(page_, &QWebEnginePage::geometryChangeRequested, this, [this](const QRect& geometry) {
    // A zero or negative width or height leaves the frame's size as it is.
    if (geometry.width() > 0 && geometry.height() > 0) frame_.sizeForPage(geometry.width(), geometry.height());
  });
  // The page closed itself (window.close()).
  connect(page_, &QWebEnginePage::windowCloseRequested, &frame_, &QWidget::close);
}

void PopupWebView::calledFromWeb(const QString& qcode, const QString& qdata) {
  const std::string code = qcode.toStdString(), data = qdata.toStdString();
  core::ZemyoMusicCore& core = owner_.webCore();
  const int signedIn = core.session().signedIn() ? 1 : 0;
  // Codes other than the ones below do nothing.
  if (code == "209") {
    vexil::log("calledFromWeb in Popup AdultCheck, %s", data.c_str());
    core.adultChecked(data);
  } else if (code == "213") {
    vexil::log("calledFromWeb in Popup logout, %d", signedIn);
    core.logout();
  } else if (code == "214") {
    // "500^400" sizes the frame to 500 by 400; a missing or bad field passes 0.
    frame_.sizeForPage(field(data, 0), field(data, 1));
  } else if (code == "219") {
    vexil::log("calledFromWeb in Popup AbusingCnt, %d", signedIn);
    core.abusingCheckPassed();
  } else if (code == "224") {
    vexil::log("calledFromWeb in Popup catcha 5 failure, %d", signedIn);
    core.abusingCheckFailed();
  }
}

}  // namespace ui::web
