#include "app/player/catalogue_view.h"

#include <QPointer>

#include "ui/web/web_view_owner.h"
#include "ui/web/zemyo_music_web_view.h"
#include "vexil/log.h"

namespace player {

void attachCatalogueView(PlayerSlots& seams) {
  // The view is made by the window when it lays itself out and goes with it; the script calls
  // and the home page find it here, and do nothing once it is gone.
  auto view = std::make_shared<QPointer<ui::web::ZemyoMusicWebView>>();
  seams.makeWebView = [view](QWidget* parent) -> QWidget* {
    auto* owner = parent ? dynamic_cast<ui::web::WebViewOwner*>(parent->window()) : nullptr;
    if (!owner) {
      vexil::log("Web view creation failue");
      return nullptr;
    }
    *view = new ui::web::ZemyoMusicWebView(*owner, parent);
    return view->data();
  };
  seams.callScript = [view](const std::string& code, const std::string& data) {
    if (*view)
      (*view)->callJavaScript(code, data);
    else
      vexil::log("callJavaScript %s: no web view", code.c_str());
  };
  seams.goHome = [view] {
    if (*view) (*view)->goHome();
  };
}

}  // namespace player
