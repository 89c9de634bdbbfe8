#pragma once
// The catalogue area of the main window. The browser engine (profile, page, renderer) is
// started only once the window has been painted for the first time, so the frame, the play list
// and the controls show without waiting for it; until the first page has loaded the area is a
// plain surface in the pages' background colour. An area that is never shown (a start in a
// compact mode) starts no browser until it is.
//
// goHome and script calls made before the view exists wait for it, in order; the view itself
// holds them until its first page has loaded. All on the GUI thread.
#include <QPointer>
#include <QWidget>
#include <deque>
#include <string>
#include <utility>

namespace ui::web {

class WebViewOwner;
class ZemyoMusicWebView;

class CatalogueArea : public QWidget {
  Q_OBJECT
 public:
  CatalogueArea(WebViewOwner& owner, QWidget* parent);

  // The view, or null before it was made.
  ZemyoMusicWebView* view() const;
  // The view, made now if it was not yet (someone needs the page before the first paint).
  ZemyoMusicWebView* ensureView();

  void goHome();
  void callJavaScript(const std::string& code, const std::string& data);

 signals:
  void viewMade(ZemyoMusicWebView* view);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Calls kept before the view exists; older ones beyond this are dropped (and logged).
  static constexpr std::size_t kMaxWaitingCalls = 32;

  WebViewOwner& owner_;
  QPointer<ZemyoMusicWebView> view_;
  QWidget* cover_;           // the plain surface until the first page has loaded
  bool viewPosted_ = false;  // the first paint has asked for the view
  bool homeWanted_ = false;  // goHome came before the view
  std::deque<std::pair<std::string, std::string>> waiting_;
};

}  // namespace ui::web
