#pragma once
// A JSON answer of the service, in either envelope: "Result" (RetCode, RetType, RetMsg, data
// beside it) or "resultCode" (resultCode, RetType, resultMsgCode, rows in DataSet → DATA). Every
// value reads as text; a missing key reads as empty.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "net/api_endpoints.h"

namespace net {

// Deepest nesting an answer may have; the service's answers use four levels.
inline constexpr int kMaxAnswerDepth = 32;

// One object of an answer; valid while its ApiAnswer lives.
class ApiRecord {
public:
  ApiRecord() = default;
  explicit ApiRecord(const rapidjson::Value* value) : value_(value) {}

  bool exists() const { return value_ != nullptr && value_->IsObject(); }
  // The member's value as text: strings as they are, numbers in decimal, true/false, else empty.
  std::string text(std::string_view key) const;
  // A "Y"/"N" flag.
  bool flag(std::string_view key) const { return text(key) == "Y"; }
  // The object as compact JSON text; empty when there is none.
  std::string json() const;
  // A decimal number given as text (or as a number); 0 when absent or not a number.
  long long number(std::string_view key) const;
  const rapidjson::Value* value() const { return value_; }

private:
  const rapidjson::Value* value_ = nullptr;
};

class ApiAnswer {
public:
  ApiAnswer();
  ApiAnswer(ApiAnswer&&) noexcept;
  ApiAnswer& operator=(ApiAnswer&&) noexcept;
  ~ApiAnswer();

  // False when the body is not a JSON object, nests deeper than kMaxAnswerDepth or holds a NUL
  // inside a text (those two log why); parseError() gives RapidJSON's code.
  bool parse(std::string_view body);
  int parseError() const { return parseError_; }

  // Which envelope the answer uses (Other when neither).
  AnswerShape shape() const;
  // "Result" → "RetCode", or "resultCode".
  std::string resultCode() const;
  // "Result" → "RetType", or the top-level "RetType".
  std::string retType() const;
  std::string retMsg() const;
  std::string resultMsgCode() const;

  // The top-level object itself (update information, download file information).
  ApiRecord root() const;
  // A top-level data object such as "DATA0" or "DATA1" (the first one when it is an array).
  ApiRecord data(std::string_view member) const;
  // Rows of "DataSet" → "DATA": an array of objects, or one object.
  std::vector<ApiRecord> rows() const;
  // Rows of any top-level member, array or single object.
  std::vector<ApiRecord> rowsOf(std::string_view member) const;

private:
  const rapidjson::Value* member(const rapidjson::Value* object, std::string_view key) const;

  std::unique_ptr<rapidjson::Document> doc_;
  int parseError_ = 0;
};

}  // namespace net
