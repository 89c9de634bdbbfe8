#pragma once
// The page object under every view of the player: the player's profile, the bridge endpoint on a
// web channel in the player's isolated script world, the rule of which documents may use it, and
// the trust of the service's certificate authority.
#include <QObject>
#include <QString>
#include <QWebChannel>
#include <QWebEnginePage>

class QWebEngineCertificateError;

namespace ui::web {

// The object the channel shows to the isolated world. It only relays; ZemyoWebPage decides.
class WebBridgeEndpoint : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
public slots:
  void fnGoApp(const QString& href, const QString& code, const QString& data) { emit called(href, code, data); }
signals:
  void called(const QString& href, const QString& code, const QString& data);
};

class ZemyoWebPage : public QWebEnginePage {
  Q_OBJECT
public:
  explicit ZemyoWebPage(QObject* parent = nullptr);
  ~ZemyoWebPage() override;

  // The document the page shows may use the bridge and may be called.
  bool bridgeAllowed() const;

signals:
  // fnGoApp(code, data) from a document that may use the bridge.
  void bridgeCommand(const QString& code, const QString& data);

protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
  void onBridgeCall(const QString& href, const QString& code, const QString& data);
  void onCertificateError(const QWebEngineCertificateError& error);

  QWebChannel channel_;
  WebBridgeEndpoint endpoint_;
};

}  // namespace ui::web
