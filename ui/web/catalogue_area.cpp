#include "ui/web/catalogue_area.h"

#include <QEvent>
#include <QMetaObject>
#include <QVBoxLayout>

#include "ui/web/zemyo_music_web_view.h"
#include "ui/web/zemyo_web_page.h"
#include "vexil/log.h"

namespace ui::web {

namespace {

// The service pages' own background: the area does not flash when the first page appears.
constexpr QRgb kPageBackground = 0xfaf9fd;

}  // namespace

CatalogueArea::CatalogueArea(WebViewOwner& owner, QWidget* parent)
    : QWidget(parent), owner_(owner), cover_(new QWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  cover_->setAutoFillBackground(true);
  QPalette pal = cover_->palette();
  pal.setColor(QPalette::Window, QColor(kPageBackground));
  cover_->setPalette(pal);
  cover_->setAccessibleName(QStringLiteral("음악 서비스 화면을 불러오는 중"));
  cover_->installEventFilter(this);
}

bool CatalogueArea::eventFilter(QObject* watched, QEvent* event) {
  // The cover is what the area paints before the view exists: its first paint is the window's.
  if (watched == cover_ && event->type() == QEvent::Paint && !view_ && !viewPosted_) {
    // Made on the next turn of the event loop: this paint and the rest of the window reach the
    // screen first.
    viewPosted_ = true;
    QMetaObject::invokeMethod(this, [this] { ensureView(); }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

void CatalogueArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  cover_->setGeometry(rect());
}

ZemyoMusicWebView* CatalogueArea::view() const { return view_; }

ZemyoMusicWebView* CatalogueArea::ensureView() {
  if (view_) return view_;
  auto* view = new ZemyoMusicWebView(owner_, this);
  view_ = view;
  layout()->addWidget(view);
  cover_->raise();
  // The cover goes with the first page's end, loaded or not (the error page then shows).
  connect(view->page(), &QWebEnginePage::loadFinished, cover_, [cover = QPointer<QWidget>(cover_)] {
    if (cover) cover->hide();
  });
  emit viewMade(view);
  if (homeWanted_) {
    homeWanted_ = false;
    view->goHome();
  }
  while (!waiting_.empty()) {
    auto [code, data] = std::move(waiting_.front());
    waiting_.pop_front();
    view->callJavaScript(code, data);
  }
  return view;
}

void CatalogueArea::goHome() {
  if (view_)
    view_->goHome();
  else
    homeWanted_ = true;
}

void CatalogueArea::callJavaScript(const std::string& code, const std::string& data) {
  if (view_) {
    view_->callJavaScript(code, data);
    return;
  }
  if (waiting_.size() == kMaxWaitingCalls) {
    vexil::log("CatalogueArea: no page yet, an older script call is dropped");
    waiting_.pop_front();
  }
  waiting_.emplace_back(code, data);
}

}  // namespace ui::web
