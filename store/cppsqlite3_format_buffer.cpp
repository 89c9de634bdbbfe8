/*
 * Holds one statement text from sqlite3_vmprintf and frees it with sqlite3_free, both on each
 * re-format and on destruction. A failed format throws rather than leaving a null text.
 */
#include "store/cppsqlite3_format_buffer.h"

#include <sqlite3.h>

#include "store/cppsqlite3_exception.h"

CppSQLite3FormatBuffer::~CppSQLite3FormatBuffer() {
  sqlite3_free(buffer_);
}

const char* CppSQLite3FormatBuffer::format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const char* text = vformat(fmt, args);
  va_end(args);
  return text;
}

const char* CppSQLite3FormatBuffer::vformat(const char* fmt, va_list args) {
  sqlite3_free(buffer_);
  buffer_ = sqlite3_vmprintf(fmt, args);
  if (!buffer_) throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Cannot allocate memory");
  return buffer_;
}
