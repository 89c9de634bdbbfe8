#include "app/player/catalogue_loader.h"

#include <dlfcn.h>

#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QVBoxLayout>
#include <cstdlib>
#include <deque>
#include <exception>

#include "app/player/catalogue_module_entry.h"
#include "platform/helper_programs.h"
#include "vexil/log.h"

namespace player {

namespace {

// The service pages' own background (the catalogue area's too): nothing flashes when the area
// takes the surface's place.
constexpr QRgb kPageBackground = 0xfaf9fd;
// The error page's text colour on that background (readable, unlike the dark skin's dim text).
constexpr QRgb kPageText = 0x6b6680;
constexpr const char* kCannotLoadText =
    "음악 서비스 화면을 불러올 수 없습니다.\n프로그램을 다시 설치한 뒤 이용해 주시기 바랍니다.";

// The catalogue slot until the module's area is in it. Owned by the window (Qt's parent chain);
// everything here runs on the GUI thread.
class CatalogueSlot : public QWidget {
 public:
  CatalogueSlot(std::string modulePath, QWidget* parent)
      : QWidget(parent), modulePath_(std::move(modulePath)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(kPageBackground));
    setPalette(pal);
  }

  void callScript(const std::string& code, const std::string& data) {
    deliver([code, data](PlayerSlots& area) {
      if (area.callScript) area.callScript(code, data);
    });
  }
  void goHome(bool showWait) {
    deliver([showWait](PlayerSlots& area) {
      if (area.goHome) area.goHome(showWait);
    });
  }
  void showNetErrorPage() {
    deliver([](PlayerSlots& area) {
      if (area.showNetErrorPage) area.showNetErrorPage();
    });
  }
  bool closeWebPopup() { return area_ && module_.closeWebPopup && module_.closeWebPopup(); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QWidget::paintEvent(event);
    if (loadPosted_) return;
    // Loaded on the next turn of the event loop: this paint and the rest of the window reach the
    // screen first.
    loadPosted_ = true;
    QMetaObject::invokeMethod(
        this, [this] { load(); }, Qt::QueuedConnection);
  }

 private:
  // Calls kept before the area exists; older ones beyond this are dropped (and logged).
  static constexpr std::size_t kMaxWaitingCalls = 32;

  void deliver(std::function<void(PlayerSlots&)> call) {
    if (area_) {
      call(module_);
      return;
    }
    if (failed_) return;
    if (waiting_.size() == kMaxWaitingCalls) {
      vexil::log("CatalogueModule: no catalogue yet, an older page call is dropped");
      waiting_.pop_front();
    }
    waiting_.push_back(std::move(call));
  }

  void load() {
    std::string why;
    if (!attachModule(why)) {
      vexil::log("CatalogueModule: cannot load %s: %s; the catalogue is not shown", modulePath_.c_str(),
                 why.c_str());
      showFailure();
      return;
    }
    vexil::log("CatalogueModule: loaded %s", modulePath_.c_str());
    layout()->addWidget(area_);
    // Whoever the window gave the keyboard focus keeps it; the area only fills the slot.
    area_->show();
    while (!waiting_.empty()) {
      auto call = std::move(waiting_.front());
      waiting_.pop_front();
      call(module_);
    }
  }

  bool attachModule(std::string& why) {
    // RTLD_LOCAL: the module's own symbols stay its own; it finds the program's in the
    // executable. The module stays loaded for the life of the process (its Qt types are
    // registered with the application).
    void* handle = ::dlopen(modulePath_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* error = ::dlerror();
      why = error ? error : "dlopen failed";
      return false;
    }
    auto attach = reinterpret_cast<CatalogueAttachFunction>(::dlsym(handle, kCatalogueEntryName));
    if (!attach) {
      why = std::string("no entry ") + kCatalogueEntryName;
      return false;
    }
    if (!attach(&module_, ZEMYO_VERSION, sizeof(PlayerSlots))) {
      why = "the module belongs to another build";
      return false;
    }
    try {
      area_ = module_.makeWebView ? module_.makeWebView(this) : nullptr;
    } catch (const std::exception& e) {
      why = e.what();
    }
    if (!area_) {
      if (why.empty()) why = "no catalogue area";
      return false;
    }
    return true;
  }

  void showFailure() {
    failed_ = true;
    waiting_.clear();
    auto* label = new QLabel(QString::fromUtf8(kCannotLoadText), this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(kPageText));
    label->setPalette(pal);
    layout()->addWidget(label);
    label->show();
  }

  const std::string modulePath_;
  PlayerSlots module_;       // the module's slots, once it is loaded
  QPointer<QWidget> area_;   // the module's catalogue area, once it is made
  bool loadPosted_ = false;  // the first paint has asked for the module
  bool failed_ = false;      // the module could not be loaded; calls go nowhere
  std::deque<std::function<void(PlayerSlots&)>> waiting_;
};

}  // namespace

std::string catalogueModulePath(const std::string& programDir) {
  const char* given = std::getenv(kCatalogueModuleVariable);
  if (given && given[0] == '/') return given;
  return platform::siblingFile(programDir, kCatalogueModuleName);
}

void attachCatalogueModule(PlayerSlots& seams, const std::string& modulePath) {
  // The slot is made by the window when it lays itself out and goes with it; the calls find it
  // here and do nothing once it is gone.
  auto slot = std::make_shared<QPointer<CatalogueSlot>>();
  seams.makeWebView = [slot, modulePath](QWidget* parent) -> QWidget* {
    *slot = new CatalogueSlot(modulePath, parent);
    return slot->data();
  };
  seams.callScript = [slot](const std::string& code, const std::string& data) {
    if (*slot)
      (*slot)->callScript(code, data);
    else
      vexil::log("callJavaScript %s: no web view", code.c_str());
  };
  seams.goHome = [slot](bool showWait) {
    if (*slot) (*slot)->goHome(showWait);
  };
  seams.showNetErrorPage = [slot] {
    if (*slot) (*slot)->showNetErrorPage();
  };
  seams.closeWebPopup = [slot] { return *slot && (*slot)->closeWebPopup(); };
}

}  // namespace player
