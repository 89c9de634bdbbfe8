#include "monitor/monitor_dlg.h"

#include "platform/messages.h"
#include "platform/window_endpoint.h"
#include "ui/sendlog/send_log_texts.h"
#include "ui/sendlog/send_log_view.h"

namespace {
// The endpoint only makes the dialog findable by title; nothing is sent to it.
class IgnoreMessages : public platform::MessageHandler {
public:
  platform::LRESULT handleMessage(std::uint32_t, platform::WPARAM, platform::LPARAM) override { return 0; }
};
IgnoreMessages gIgnore;
}  // namespace

CZemyoMusicMonitorDlg::CZemyoMusicMonitorDlg(const std::string& logPath, const net::UploadForm& form,
                                             const std::string& dump, UploadManager& manager, QWidget* parent)
    : SendLogDialog("CZemyoMusicMonitorDlg", manager,
                    [&manager, logPath, form, dump] { return manager.upload(logPath, form, dump); }, parent) {
  setWindowTitle(QString::fromUtf8(send_log_texts::kMonitorTitle));
  view()->setHeadline(QString::fromUtf8(send_log_texts::kAbnormalEnd));
  loop_ = std::make_unique<platform::MessageLoop>();
  hwnd_ = platform::registerWindow(&gIgnore, loop_.get());
  // Found by its title only (one monitor per user): no message from outside means anything to it.
  endpoint_ = std::make_unique<platform::WindowEndpoint>(send_log_texts::kMonitorWindowTitle, hwnd_, nullptr);
}

CZemyoMusicMonitorDlg::~CZemyoMusicMonitorDlg() {
  endpoint_.reset();
  platform::unregisterWindow(hwnd_);
}
