#pragma once
// A small ordered JSON value for building answers. The service's answers keep their keys in the
// order a real service writes them, and every value the player reads is text.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace service {

class Json {
public:
  using Array = std::vector<Json>;
  using Object = std::vector<std::pair<std::string, Json>>;

  Json() : value_(nullptr) {}
  Json(std::nullptr_t) : value_(nullptr) {}
  Json(const char* text) : value_(std::string(text)) {}
  Json(std::string text) : value_(std::move(text)) {}
  Json(bool flag) : value_(flag) {}
  Json(int number) : value_(static_cast<std::int64_t>(number)) {}
  Json(long number) : value_(static_cast<std::int64_t>(number)) {}
  Json(long long number) : value_(static_cast<std::int64_t>(number)) {}
  Json(unsigned long number) : value_(static_cast<std::int64_t>(number)) {}
  Json(unsigned number) : value_(static_cast<std::int64_t>(number)) {}
  Json(double number) : value_(number) {}
  Json(Array array) : value_(std::move(array)) {}
  Json(Object object) : value_(std::move(object)) {}

  static Json object(std::initializer_list<std::pair<std::string, Json>> items = {}) { return Json(Object(items)); }
  static Json array(std::initializer_list<Json> items = {}) { return Json(Array(items)); }

  // Appends to an object (the key order is kept) or an array.
  Json& set(std::string key, Json value);
  Json& push(Json value);

  std::string dump() const;

private:
  void write(std::string& out) const;
  std::variant<std::nullptr_t, std::string, bool, std::int64_t, double, Array, Object> value_;
};

// Escapes `text` as a JSON string literal, quotes included. Invalid UTF-8 bytes become U+FFFD.
std::string jsonQuote(const std::string& text);

}  // namespace service
