#include "net/api_answer.h"

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>

namespace net {
namespace {

const rapidjson::Value* findMember(const rapidjson::Value* object, std::string_view key) {
  if (!object || !object->IsObject()) return nullptr;
  const auto it = object->FindMember(
      rapidjson::Value(rapidjson::StringRef(key.data(), static_cast<rapidjson::SizeType>(key.size()))));
  return it == object->MemberEnd() ? nullptr : &it->value;
}

std::vector<ApiRecord> recordsOf(const rapidjson::Value* v) {
  std::vector<ApiRecord> out;
  if (!v) return out;
  if (v->IsArray()) {
    for (const auto& item : v->GetArray())
      if (item.IsObject()) out.emplace_back(&item);
  } else if (v->IsObject()) {
    out.emplace_back(v);
  }
  return out;
}

}  // namespace

std::string ApiRecord::text(std::string_view key) const {
  const rapidjson::Value* v = findMember(value_, key);
  if (!v) return {};
  if (v->IsString()) return std::string(v->GetString(), v->GetStringLength());
  if (v->IsBool()) return v->GetBool() ? "true" : "false";
  if (v->IsNumber()) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v->Accept(writer);
    return buffer.GetString();
  }
  return {};
}

long long ApiRecord::number(std::string_view key) const {
  const std::string t = text(key);
  return t.empty() ? 0 : std::strtoll(t.c_str(), nullptr, 10);
}

ApiAnswer::ApiAnswer() = default;
ApiAnswer::ApiAnswer(ApiAnswer&&) noexcept = default;
ApiAnswer& ApiAnswer::operator=(ApiAnswer&&) noexcept = default;
ApiAnswer::~ApiAnswer() = default;

bool ApiAnswer::parse(std::string_view body) {
  doc_ = std::make_unique<rapidjson::Document>();
  doc_->Parse(body.data(), body.size());
  if (doc_->HasParseError()) {
    parseError_ = static_cast<int>(doc_->GetParseError());
    doc_.reset();
    return false;
  }
  if (!doc_->IsObject()) {
    // Valid JSON, but not an answer: reported like a document that ended too early.
    parseError_ = static_cast<int>(rapidjson::kParseErrorDocumentEmpty);
    doc_.reset();
    return false;
  }
  parseError_ = 0;
  return true;
}

const rapidjson::Value* ApiAnswer::member(const rapidjson::Value* object, std::string_view key) const {
  return findMember(object, key);
}

AnswerShape ApiAnswer::shape() const {
  if (!doc_) return AnswerShape::Other;
  if (member(doc_.get(), "Result")) return AnswerShape::Result;
  if (member(doc_.get(), "resultCode")) return AnswerShape::ResultCode;
  return AnswerShape::Other;
}

ApiRecord ApiAnswer::root() const { return ApiRecord(doc_.get()); }

std::string ApiAnswer::resultCode() const {
  if (const auto* result = member(doc_.get(), "Result")) return ApiRecord(result).text("RetCode");
  return root().text("resultCode");
}

std::string ApiAnswer::retType() const {
  if (const auto* result = member(doc_.get(), "Result")) return ApiRecord(result).text("RetType");
  return root().text("RetType");
}

std::string ApiAnswer::retMsg() const {
  if (const auto* result = member(doc_.get(), "Result")) return ApiRecord(result).text("RetMsg");
  return root().text("RetMsg");
}

std::string ApiAnswer::resultMsgCode() const { return root().text("resultMsgCode"); }

ApiRecord ApiAnswer::data(std::string_view name) const {
  const auto records = recordsOf(member(doc_.get(), name));
  return records.empty() ? ApiRecord() : records.front();
}

std::vector<ApiRecord> ApiAnswer::rows() const {
  return recordsOf(member(member(doc_.get(), "DataSet"), "DATA"));
}

std::vector<ApiRecord> ApiAnswer::rowsOf(std::string_view name) const {
  return recordsOf(member(doc_.get(), name));
}

}  // namespace net
