// The main window's dialogs in the player's own look: the dialogs folder's window side, parented
// to the main window at each call.
#include "app/player/player_dialogs.h"
#include "ui/dialogs/dialog_window_side.h"
#include "ui/dialogs/login_dialogs.h"
#include "ui/notify/inner_toast.h"

namespace player {
namespace {

// The dialog half of the window side; the few things its dialogs ask of the window itself go to
// the main window.
class DialogSide : public DialogWindowSide {
public:
  // Keeps a reference, so `window` must outlive this side and the SkinnedDialogs holding it.
  explicit DialogSide(core::WindowSide& window) : window_(window) {}
  // Each window request is forwarded unchanged to the main window's side.
  void post(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override { window_.post(m, w, l); }
  void send(std::uint32_t m, std::uintptr_t w, std::intptr_t l) override { window_.send(m, w, l); }
  void callScript(const std::string& code, const std::string& data) override { window_.callScript(code, data); }
  void setWaitCursor(bool on) override { window_.setWaitCursor(on); }
  void setLikeHint(const std::string& text) override { window_.setLikeHint(text); }
  void showStoppedState() override { window_.showStoppedState(); }
  void showSongStarted(PlayItem* item) override { window_.showSongStarted(item); }
  void showSongNotification(PlayItem* item) override { window_.showSongNotification(item); }
  void notifyDeskBand(bool playing) override { window_.notifyDeskBand(playing); }
  void stopVideo() override { window_.stopVideo(); }

private:
  core::WindowSide& window_;
};

class SkinnedDialogs : public PlayerDialogs {
public:
  // All dialogs go through the one DialogSide, which parents them to whatever parent was set last.
  explicit SkinnedDialogs(core::WindowSide& window) : side_(window) {}
  void showMessage(QWidget* parent, const std::string& text) override {
    // Setting the parent before each dialog keeps it on this call's window rather than an earlier
    // one.
    side_.setDialogParent(parent);
    side_.showMessage(text);
  }
  bool showMessageWithButton(QWidget* parent, const std::string& text, const std::string& second) override {
    side_.setDialogParent(parent);
    // The retry message's result is the choice of the second button.
    return side_.showMessageWithRetry(text, second);
  }
  bool confirm(QWidget* parent, const std::string& text, const std::string& ok, const std::string& cancel) override {
    side_.setDialogParent(parent);
    return side_.confirm(text, ok, cancel);
  }
  void showLoginDialog(QWidget* parent, const SignIn& signIn) override {
    side_.setDialogParent(parent);
    // The wrapper calls the caller's SignIn with the typed id, password and keep choice.
    side_.setSignIn([signIn](const std::string& id, const std::string& pw, bool keep) { signIn(id, pw, keep); });
    side_.showLoginDialog();
  }
  // No parent here: these act on the sign-in dialog already shown.
  void closeLoginDialog() override { side_.closeLoginDialog(); }
  void focusLoginField(core::WindowSide::LoginField field) override { side_.focusLoginField(field); }
  core::DialogEnd showLoginNotice(QWidget* parent, bool& dontShowToday) override {
    side_.setDialogParent(parent);
    return side_.showLoginNotice(dontShowToday);
  }
  // The parent is ignored; the global in-window notice takes the title and text.
  void showNotice(QWidget*, const QString& title, const QString& text) override {
    // Kind 99: notices that may repeat (usage notices).
    ::showNotice(99, title, text);
  }
  void showPreviewNotice(QWidget* parent) override {
    side_.setDialogParent(parent);
    side_.showPreviewNotice();
  }
  void showFlowNotice(QWidget* parent, int kind) override {
    side_.setDialogParent(parent);
    // Only kinds 3 and 4 show anything; any other kind is ignored.
    if (kind == 3) side_.showAdultBlocked();
    else if (kind == 4) side_.showAdultVerification();
  }

private:
  DialogSide side_;
};

}  // namespace

// Returned shared so PlayerSlots::dialogs can hold it; `window` must outlive it.
std::shared_ptr<PlayerDialogs> makeSkinnedDialogs(core::WindowSide& window) {
  return std::make_shared<SkinnedDialogs>(window);
}

}  // namespace player
