#pragma once
// The view inside the pop-up frame. Its pages have their own short list of bridge commands
// (adult check, sign-out, sizing, the play-limit check); their title becomes the frame's title.
#include <QWebEngineView>
#include <string>

namespace ui::web {

class CWebPopup;
class WebViewOwner;
class ZemyoWebPage;

class PopupWebView : public QWebEngineView {
  Q_OBJECT
public:
  PopupWebView(CWebPopup& frame, WebViewOwner& owner);

  const QString& pageTitle() const { return title_; }
  ZemyoWebPage* webPage() const { return page_; }

private:
  void calledFromWeb(const QString& code, const QString& data);

  CWebPopup& frame_;
  WebViewOwner& owner_;
  ZemyoWebPage* page_;
  QString title_;
};

}  // namespace ui::web
