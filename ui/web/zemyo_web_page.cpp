#include "ui/web/zemyo_web_page.h"

#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEngineScript>

#include "ui/web/page_trust.h"
#include "ui/web/web_engine_setup.h"
#include "vexil/log.h"

namespace ui::web {

ZemyoWebPage::ZemyoWebPage(QObject* parent) : QWebEnginePage(playerProfile(), parent) {
  channel_.registerObject(QStringLiteral("zemyoBridge"), &endpoint_);
  setWebChannel(&channel_, QWebEngineScript::ApplicationWorld);
  connect(&endpoint_, &WebBridgeEndpoint::called, this, &ZemyoWebPage::onBridgeCall);
  connect(this, &QWebEnginePage::certificateError, this, &ZemyoWebPage::onCertificateError);
}

ZemyoWebPage::~ZemyoWebPage() { setWebChannel(nullptr); }

bool ZemyoWebPage::bridgeAllowed() const { return mayUseBridge(url()); }

void ZemyoWebPage::onBridgeCall(const QString& href, const QString& code, const QString& data) {
  // Both the document that made the call and the page as it is now must be allowed: a call that
  // arrives after a navigation to somewhere else is dropped too.
  const QUrl from(href);
  if (!mayUseBridge(from) || !bridgeAllowed()) {
    vexil::log("fnGoApp refused %s from [%s]", code.left(16).toUtf8().constData(),
               from.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveFragment).left(200).toUtf8().constData());
    return;
  }
  emit bridgeCommand(code, data);
}

bool ZemyoWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // The player's own pages are opened by the player (or from one another), never by a web page.
  if (isLocalPage(url) || url.scheme() == QLatin1String("qrc")) {
    const bool byPlayer = type == NavigationTypeTyped || type == NavigationTypeBackForward ||
                          type == NavigationTypeReload || isLocalPage(this->url());
    if (!byPlayer || !isLocalPage(url)) {
      vexil::log("ZemyoWebPage refused a page link to %s", url.toString().left(200).toUtf8().constData());
      return false;
    }
  }
  return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void ZemyoWebPage::onCertificateError(const QWebEngineCertificateError& error) {
  QWebEngineCertificateError decision = error;
  std::vector<QByteArray> chain;
  for (const auto& cert : error.certificateChain()) chain.push_back(cert.toDer());
  std::string why = "not an unknown authority";
  if (error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid && error.isOverridable() &&
      trustedByConfiguredCa(chain, error.url().host().toStdString(), why)) {
    decision.acceptCertificate();
    return;
  }
  vexil::log("ZemyoWebPage certificate of %s refused: %s (%d)", error.url().host().toUtf8().constData(), why.c_str(),
             static_cast<int>(error.type()));
  decision.rejectCertificate();
}

}  // namespace ui::web
