#pragma once
// The main area's web view: the service's catalogue pages, the script bridge between them and
// the player, the one pop-up window, and the player's own error page.
//
// The main window makes one, hands it a WebViewOwner (itself), places it in its layout like any
// widget, and calls goHome() once its initialisation is done. Its WindowSide::callScript goes to
// callJavaScript(); its message 0x484 to showNetErrorPage(). Hidden, the page does no work (see
// PageParking).
#include <QPointer>
#include <QUrl>
#include <QWebEngineView>
#include <string>

namespace ui::web {

class CWebPopup;
class PageParking;
class WebViewOwner;
class ZemyoWebPage;

class ZemyoMusicWebView : public QWebEngineView {
  Q_OBJECT
public:
  explicit ZemyoMusicWebView(WebViewOwner& owner, QWidget* parent = nullptr);
  ~ZemyoMusicWebView() override;

  // "https://" + the WebHost setting + "/pcplayer".
  static QUrl homePageUrl();
  // The home page, with the request header "ZemyoPCP: <version>".
  void goHome();
  void showNetErrorPage();
  // fnGoMenu(code, data) in the page, retried once when it fails; only pages of the service (or
  // the player's own) are called.
  void callJavaScript(const std::string& code, const std::string& data);
  // The owner showed a wait cursor for a navigation: the view ends it when the page is done.
  void setWaiting(bool on) { waiting_ = on; }

  bool popupWanted() const { return popupWanted_; }
  // The pop-up that is open, or null.
  static CWebPopup* popup();

  ZemyoWebPage* webPage() const { return page_; }
  WebViewOwner& owner() const { return owner_; }
  // While the view is hidden its page is frozen, later discarded; script calls wait for it.
  PageParking& parking() const { return *parking_; }

protected:
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void calledFromWeb(const QString& code, const QString& data);
  void runScriptCall(const std::string& code, const std::string& data, bool mayRetry);
  void endWait();

  WebViewOwner& owner_;
  ZemyoWebPage* page_;
  PageParking* parking_;
  bool popupWanted_ = false;  // set by the page ("215") for its next new window
  bool waiting_ = false;
};

}  // namespace ui::web
