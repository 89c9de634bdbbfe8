/*
 * Parses a service answer into a RapidJSON document owned by ApiAnswer and hands out ApiRecord
 * views that point into it. Those views dangle once the answer is destroyed or parse() replaces
 * its document. parse refuses deep nesting on the raw text, then parses, then refuses non-objects
 * and texts holding a NUL, and it drops the document on each refusal. Lookups on a null or
 * non-object value give nothing. Both envelopes are served by trying "Result" first and falling
 * back to top-level keys.
 */
#include "net/api_answer.h"

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <cstring>

#include "vexil/log.h"

namespace net {
namespace {

// A null or non-object argument gives null, so lookups chain: member(member(doc, "DataSet"),
// "DATA") is null when either level is missing.
const rapidjson::Value* findMember(const rapidjson::Value* object, std::string_view key) {
  if (!object || !object->IsObject()) return nullptr;
  const auto it = object->FindMember(
      rapidjson::Value(rapidjson::StringRef(key.data(), static_cast<rapidjson::SizeType>(key.size()))));
  return it == object->MemberEnd() ? nullptr : &it->value;
}

// An array gives one record per object element and skips the others. A lone object gives one
// record, and anything else, null included, gives none.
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
  // Numbers are written back through RapidJSON's Writer, e.g. 12 gives "12" and 1.5 gives "1.5";
  // null, arrays and objects read as empty.
  if (v->IsNumber()) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v->Accept(writer);
    return buffer.GetString();
  }
  return {};
}

std::string ApiRecord::json() const {
  if (!exists()) return {};
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value_->Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

long long ApiRecord::number(std::string_view key) const {
  const std::string t = text(key);
  // strtoll reads leading digits and stops at the first other character, e.g. "120s" gives 120 and
  // "Y" gives 0. A JSON true reads as "true" and so also gives 0.
  return t.empty() ? 0 : std::strtoll(t.c_str(), nullptr, 10);
}

ApiAnswer::ApiAnswer() = default;
ApiAnswer::ApiAnswer(ApiAnswer&&) noexcept = default;
ApiAnswer& ApiAnswer::operator=(ApiAnswer&&) noexcept = default;
ApiAnswer::~ApiAnswer() = default;

namespace {

// True when the text's arrays and objects nest deeper than kMaxAnswerDepth. Checked on the text
// before parsing, so a hostile answer never gets to build a deep document at all.
bool nestsTooDeep(std::string_view text) {
  // Returns true as soon as more than kMaxAnswerDepth brackets are open, e.g. on the 33rd with the
  // limit at 32. Quotes and backslash escapes are tracked, so brackets inside a text never count.
  int depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxAnswerDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// True when a key or a text of the document holds a NUL (written as \u0000).
bool holdsNul(const rapidjson::Value& root) {
  const auto hasNul = [](const rapidjson::Value& v) {
    return std::memchr(v.GetString(), '\0', v.GetStringLength()) != nullptr;
  };
  // Walks with an explicit stack rather than recursion and checks member names as well as string
  // values.
  std::vector<const rapidjson::Value*> stack{&root};
  while (!stack.empty()) {
    const rapidjson::Value* v = stack.back();
    stack.pop_back();
    if (v->IsString() && hasNul(*v)) return true;
    if (v->IsObject()) {
      for (const auto& m : v->GetObject()) {
        if (hasNul(m.name)) return true;
        stack.push_back(&m.value);
      }
    } else if (v->IsArray()) {
      for (const auto& item : v->GetArray()) stack.push_back(&item);
    }
  }
  return false;
}

}  // namespace

bool ApiAnswer::parse(std::string_view body) {
  if (nestsTooDeep(body)) {
    vexil::log("ApiAnswer::parse answer refused: nested deeper than %d levels", kMaxAnswerDepth);
    // Every refusal drops doc_ and sets a nonzero parseError_. Afterwards shape() gives Other and
    // every accessor finds nothing.
    doc_.reset();
    parseError_ = static_cast<int>(rapidjson::kParseErrorTermination);
    return false;
  }
  try {
    doc_ = std::make_unique<rapidjson::Document>();
    // The iterative parser keeps its own stack on the heap: nesting cannot overflow the thread's.
    doc_->Parse<rapidjson::kParseIterativeFlag>(body.data(), body.size());
  } catch (const std::exception& e) {
    vexil::log("ApiAnswer::parse no memory for the answer: %s", e.what());
    doc_.reset();
    parseError_ = static_cast<int>(rapidjson::kParseErrorTermination);
    return false;
  }
  if (doc_->HasParseError()) {
    parseError_ = static_cast<int>(doc_->GetParseError());
    // The error is read before reset, because reset destroys the document that holds it.
    doc_.reset();
    return false;
  }
  if (!doc_->IsObject()) {
    // Valid JSON, but not an answer: reported like a document that ended too early.
    parseError_ = static_cast<int>(rapidjson::kParseErrorDocumentEmpty);
    doc_.reset();
    return false;
  }
  // Values travel on into C strings (paths, SQL, the page): a text with a NUL inside would be cut
  // there without a word, so the answer is refused instead.
  if (holdsNul(*doc_)) {
    vexil::log("ApiAnswer::parse answer refused: a text holds a NUL character");
    parseError_ = static_cast<int>(rapidjson::kParseErrorTermination);
    doc_.reset();
    return false;
  }
  // Cleared so that a successful parse after a failed one reports 0.
  parseError_ = 0;
  return true;
}

const rapidjson::Value* ApiAnswer::member(const rapidjson::Value* object, std::string_view key) const {
  return findMember(object, key);
}

AnswerShape ApiAnswer::shape() const {
  if (!doc_) return AnswerShape::Other;
  // "Result" is tried first, so an answer holding both keys counts as Result.
  if (member(doc_.get(), "Result")) return AnswerShape::Result;
  if (member(doc_.get(), "resultCode")) return AnswerShape::ResultCode;
  return AnswerShape::Other;
}

ApiRecord ApiAnswer::root() const { return ApiRecord(doc_.get()); }

std::string ApiAnswer::resultCode() const {
  // Same fallback as shape(): with no "Result" member the top-level key is read, which is empty
  // when absent or when nothing was parsed.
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
  // An array gives its first object element; an empty array, or one without objects, gives an
  // empty record.
  return records.empty() ? ApiRecord() : records.front();
}

std::vector<ApiRecord> ApiAnswer::rows() const {
  return recordsOf(member(member(doc_.get(), "DataSet"), "DATA"));
}

std::vector<ApiRecord> ApiAnswer::rowsOf(std::string_view name) const {
  return recordsOf(member(doc_.get(), name));
}

}  // namespace net
