/*
 * Sends one HTTP/1.1 request over TLS and returns the status, body and Content-Type, or the
 * exception text when any step fails. Each call builds its own io_context, TLS context and stream,
 * so calls share no state. The peer's chain is checked against caFile, and its name against
 * verifyName, or against host when verifyName is empty; SNI always carries host. Only the method
 * "POST" sends a body, and any other method string is sent as GET.
 */
#pragma once
// A strict HTTPS client for the service's tests: the peer must present a certificate chain to the
// given CA and match the host name, as the player does.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <string>

namespace servicetest {

// When error is set, status stays 0 and body and contentType stay empty.
struct HttpsResult {
  int status = 0;
  std::string body;
  std::string contentType;
  std::string error;  // set when no answer arrived (TLS or connection failure)
};

inline HttpsResult httpsRequest(const std::string& caFile, const std::string& host, unsigned short port,
                                const std::string& method, const std::string& target, const std::string& body = {},
                                const std::string& contentType = "application/x-www-form-urlencoded",
                                const std::string& verifyName = {}) {
  namespace asio = boost::asio;
  namespace beast = boost::beast;
  namespace http = beast::http;
  HttpsResult result;
  try {
    asio::io_context io;
    asio::ssl::context ctx(asio::ssl::context::tls_client);
    // An unreadable CA file throws here and ends in the catch below.
    ctx.load_verify_file(caFile);
    ctx.set_verify_mode(asio::ssl::verify_peer);
    asio::ssl::stream<asio::ip::tcp::socket> stream(io, ctx);
    // A separate verifyName lets a test connect to one name but require the certificate to match
    // another.
    stream.set_verify_callback(asio::ssl::host_name_verification(verifyName.empty() ? host : verifyName));
    SSL_set_tlsext_host_name(stream.native_handle(), host.c_str());
    asio::ip::tcp::resolver resolver(io);
    asio::connect(stream.next_layer(), resolver.resolve(host, std::to_string(port)));
    stream.handshake(asio::ssl::stream_base::client);
    // 11 is HTTP/1.1.
    http::request<http::string_body> req{method == "POST" ? http::verb::post : http::verb::get, target, 11};
    req.set(http::field::host, host + ":" + std::to_string(port));
    if (method == "POST") {
      req.set(http::field::content_type, contentType);
      req.body() = body;
      // prepare_payload sets Content-Length from the body.
      req.prepare_payload();
    }
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // 64 << 20 is 67108864 bytes; a larger response body makes the read throw.
    parser.body_limit(64 << 20);
    http::read(stream, buffer, parser);
    result.status = static_cast<int>(parser.get().result_int());
    result.body = parser.get().body();
    result.contentType = std::string(parser.get()[http::field::content_type]);
    // The socket is closed without a TLS shutdown, and any close error is dropped.
    beast::error_code ignored;
    stream.next_layer().close(ignored);
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  return result;
}

}  // namespace servicetest
