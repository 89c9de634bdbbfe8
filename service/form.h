#pragma once
// Reading what clients send: form-encoded bodies (values are percent-encoded bytes of CP949
// text), query strings and multipart uploads.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service {

// Percent-decodes one value ("+" stays "+": the player never encodes blanks that way).
// Returns nothing for a broken escape ("%4", "%zz").
std::optional<std::string> percentDecode(std::string_view text);
std::string percentEncode(std::string_view bytes);

// CP949 (the Korean code page the player encodes its values in) to UTF-8 and back. Bytes that
// are not valid CP949 give nothing.
std::optional<std::string> cp949ToUtf8(std::string_view bytes);
std::optional<std::string> utf8ToCp949(std::string_view text);

class FormFields {
public:
  // Splits "k=v&k=v". Values are percent-decoded and, when `cp949`, converted to UTF-8.
  // A field that cannot be decoded makes the whole form invalid (valid() is false).
  static FormFields parse(std::string_view body, bool cp949 = true);

  bool valid() const { return valid_; }
  const std::string& error() const { return error_; }
  bool has(std::string_view key) const;
  std::string get(std::string_view key) const;  // empty when missing
  const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }

private:
  std::vector<std::pair<std::string, std::string>> items_;
  bool valid_ = true;
  std::string error_;
};

struct MultipartPart {
  std::string name;
  std::string fileName;
  std::string contentType;
  std::string data;
};

// Parses a multipart/form-data body with the boundary named in `contentType`.
// Returns nothing when the body does not follow the format.
std::optional<std::vector<MultipartPart>> parseMultipart(std::string_view contentType, std::string_view body,
                                                         std::string& error);

// Splits a list value ("1;2;3") into its non-empty items.
std::vector<std::string> splitList(std::string_view text, char separator);

}  // namespace service
