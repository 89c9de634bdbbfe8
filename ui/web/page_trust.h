#pragma once
// Which pages may drive the player. The script bridge can sign a member in, add and play songs,
// start downloads and open the desktop's browser, so only two kinds of page get it: the
// service's own web host (https, exactly the host and port of the WebHost setting) and the
// player's own bundled pages. A link, a frame or a redirect to anywhere else gets nothing, and
// the player's script calls (which carry the member's sign-in data) go nowhere else either.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <string>
#include <vector>

namespace ui::web {

// The player's own pages, bundled in the program: "qrc:///zemyo/web/<name>".
QUrl localPageUrl(const QString& name);
bool isLocalPage(const QUrl& url);
// A page of the service's web host named by `webHost` ("name", "name:port", "[v6]:port").
bool isServicePage(const QUrl& url, const std::string& webHost);
// The same with the WebHost setting as it is now.
bool isServicePage(const QUrl& url);
// A page that may call the bridge and be called by the player.
bool mayUseBridge(const QUrl& url);

// True when a server certificate chain (DER, the server's own first) leads to the CA of the
// CAFile setting and names `host`. The browser engine trusts the system's authorities only; the
// reference service's authority is trusted this way, never by ignoring the error.
bool trustedByConfiguredCa(const std::vector<QByteArray>& derChain, const std::string& host, std::string& why);

}  // namespace ui::web
