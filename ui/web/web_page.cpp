/*
 * Holds one page pointer and calls a global function of that page: attach() checks that the page
 * still exists and that its current address may use the bridge, and call() runs a wrapper script
 * in the page's main world. The wrapper answers an empty string on success or a short reason, and
 * the callback turns that into ok or the prefixed error text.
 */
#include "ui/web/web_page.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "ui/web/page_trust.h"

namespace ui::web {

bool CWebPage::attach() {
  if (!page_) {
    error_ = errorText("NULL pointer");
    return false;
  }
  if (!mayUseBridge(page_->url())) {
    error_ = errorText("Failed to get HTML document COM object");
    return false;
  }
  return true;
}

// The checks run at call time, so a page that has since navigated to a document that may not use
// the bridge is refused before any script runs.
void CWebPage::call(const QString& function, const QStringList& args, Done done) {
  if (!attach()) {
    done(false, error_);
    return;
  }
  // Names and texts go in as JSON literals, so nothing in them can become script.
  const QString name = QString::fromUtf8(QJsonDocument(QJsonArray{function}).toJson(QJsonDocument::Compact));
  const QString list = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact));
  // The called function's own return value is dropped: only a missing function or a thrown
  // exception gives a non-empty answer, for example "JSCall Error : \nUnknown name.".
  const QString script =
      QStringLiteral("(function (name, args) {"
                     "  var f = window[name];"
                     "  if (typeof f !== 'function') return 'Unknown name.';"
                     "  try { f.apply(window, args); return ''; } catch (e) { return 'Exception occurred.'; }"
                     "})(%1[0], %2)")
          .arg(name, list);
  QPointer<QWebEnginePage> page = page_;
  page_->runJavaScript(script, QWebEngineScript::MainWorld, [page, done = std::move(done)](const QVariant& result) {
    if (!page) return;
    // No usable value back from the engine counts as a failure, with its own reason.
    if (!result.isValid()) {
      done(false, errorText("Cannot GetScript"));
      return;
    }
    const QString text = result.toString();
    if (text.isEmpty()) done(true, {});
    else done(false, errorText(text.toStdString()));
  });
}

}  // namespace ui::web
