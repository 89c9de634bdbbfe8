#pragma once
// The monitor's dialog after the player ended abnormally: the member may send the log (with the
// monitor's dump of the channel) to the support desk, then close. While it is shown, other
// monitors find it by its title and leave this monitor alone.
#include <memory>
#include <string>

#include "net/upload_manager.h"
#include "ui/sendlog/send_log_dlg.h"

namespace platform {
class WindowEndpoint;
class MessageLoop;
}  // namespace platform

class CZemyoMusicMonitorDlg : public SendLogDialog {
  Q_OBJECT
public:
  // `form` and `dump` go with the upload of `logPath`.
  CZemyoMusicMonitorDlg(const std::string& logPath, const net::UploadForm& form, const std::string& dump,
                        UploadManager& manager, QWidget* parent = nullptr);
  ~CZemyoMusicMonitorDlg() override;

private:
  std::unique_ptr<platform::MessageLoop> loop_;
  std::unique_ptr<platform::WindowEndpoint> endpoint_;
  std::uint32_t hwnd_ = 0;
};
