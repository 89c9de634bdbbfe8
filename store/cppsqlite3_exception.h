#pragma once
// The one error type of the SQLite layer. It never leaves the store: every store operation
// catches it, logs its message and carries on.
#include <string>

class CppSQLite3Exception {
 public:
  // Code of the errors raised by the layer itself rather than by SQLite.
  static constexpr int kLayerError = 1000;

  // The message is "<code name>[<code>]: <detail>"; a missing detail counts as empty.
  CppSQLite3Exception(int code, const char* detail);
  CppSQLite3Exception(int code, const std::string& detail) : CppSQLite3Exception(code, detail.c_str()) {}
  virtual ~CppSQLite3Exception() = default;

  int errorCode() const { return code_; }
  const std::string& errorMessage() const { return message_; }
  const char* what() const { return message_.c_str(); }

  static const char* errorCodeAsString(int code);

 private:
  int code_;
  std::string message_;
};
