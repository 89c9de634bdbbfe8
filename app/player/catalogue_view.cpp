#include "app/player/catalogue_view.h"

#include <QPointer>

#include "ui/web/catalogue_area.h"
#include "ui/web/web_popup.h"
#include "ui/web/web_view_owner.h"
#include "ui/web/zemyo_music_web_view.h"
#include "vexil/log.h"

namespace player {

void attachCatalogueView(PlayerSlots& seams) {
  // The area is made by the window when it lays itself out and goes with it; it starts the
  // browser once the window has been painted. The script calls and the home page find it here
  // (they wait in it until its page is there), and do nothing once it is gone.
  auto area = std::make_shared<QPointer<ui::web::CatalogueArea>>();
  seams.makeWebView = [area](QWidget* parent) -> QWidget* {
    auto* owner = parent ? dynamic_cast<ui::web::WebViewOwner*>(parent->window()) : nullptr;
    if (!owner) {
      vexil::log("Web view creation failue");
      return nullptr;
    }
    *area = new ui::web::CatalogueArea(*owner, parent);
    return area->data();
  };
  seams.callScript = [area](const std::string& code, const std::string& data) {
    if (*area)
      (*area)->callJavaScript(code, data);
    else
      vexil::log("callJavaScript %s: no web view", code.c_str());
  };
  seams.goHome = [area](bool showWait) {
    if (!*area) return;
    if (showWait) {
      // The member asked: the page is wanted now, and the busy cursor shows until it is there.
      auto* view = (*area)->ensureView();
      view->owner().setWebWaitCursor(true);
      view->setWaiting(true);
    }
    (*area)->goHome();
  };
  seams.showNetErrorPage = [area] {
    if (*area) (*area)->ensureView()->showNetErrorPage();
  };
  seams.closeWebPopup = [] {
    ui::web::CWebPopup* popup = ui::web::ZemyoMusicWebView::popup();
    if (!popup || !popup->isVisible()) return false;
    popup->close();
    return true;
  };
}

}  // namespace player
