#include "app/player/catalogue_view.h"

#include <QPointer>

#include "ui/web/catalogue_area.h"
#include "ui/web/web_view_owner.h"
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
  seams.goHome = [area] {
    if (*area) (*area)->goHome();
  };
}

}  // namespace player
