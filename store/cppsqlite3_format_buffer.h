#pragma once
// A statement text formatted by SQLite's own printf, whose %Q writes a value between single
// quotes with every quote doubled (or NULL for a null pointer) and %q doubles the quotes only.
// Every outside value reaches a statement through one of these two conversions.
#include <cstdarg>

class CppSQLite3FormatBuffer {
 public:
  CppSQLite3FormatBuffer() = default;
  CppSQLite3FormatBuffer(const CppSQLite3FormatBuffer&) = delete;
  CppSQLite3FormatBuffer& operator=(const CppSQLite3FormatBuffer&) = delete;
  ~CppSQLite3FormatBuffer();

  // Formats anew (the previous text is freed). Throws CppSQLite3Exception when out of memory.
  const char* format(const char* fmt, ...);
  const char* vformat(const char* fmt, va_list args);

  const char* text() const { return buffer_ ? buffer_ : ""; }
  operator const char*() const { return text(); }

 private:
  char* buffer_ = nullptr;
};
