#pragma once
// Calls a global script function of the page a view shows, with text arguments. The call is
// made in the page's own world and reports, asynchronously, success or the error text
// ("JSCall Error : \n" followed by the reason). Only documents that may use the bridge are
// called: the player's script calls carry the member's sign-in data.
#include <QPointer>
#include <QStringList>
#include <functional>
#include <string>

class QWebEnginePage;

namespace ui::web {

class CWebPage {
public:
  using Done = std::function<void(bool ok, const std::string& error)>;

  explicit CWebPage(QWebEnginePage* page) : page_(page) {}
  // The document of the page: true, or false with the error text.
  bool attach();
  // Calls `function` with `args`. `done` runs on the GUI thread once the page answered; never
  // when the page went away meanwhile.
  void call(const QString& function, const QStringList& args, Done done);
  const std::string& error() const { return error_; }

  static std::string errorText(const std::string& reason) { return "JSCall Error : \n" + reason; }

private:
  QPointer<QWebEnginePage> page_;
  std::string error_;
};

}  // namespace ui::web
