// libFuzzer target: a service answer read the way the requests read it — envelope, codes, rows,
// every value as text, and the sign-in data written back out as JSON.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/api_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  net::ApiAnswer answer;
  if (!answer.parse(body)) return 0;
  (void)answer.shape();
  (void)answer.resultCode();
  (void)answer.retType();
  (void)answer.retMsg();
  for (const char* member : {"DATA0", "DATA1", "Result", "RESULT"}) {
    const auto record = answer.data(member);
    for (const char* key : {"RetCode", "SONG_ID", "LOG_SECOND", "MemUno"}) {
      const std::string text = record.text(key);
      // A text never carries a NUL: such answers are refused.
      if (text.find('\0') != std::string::npos) std::abort();
      (void)record.number(key);
    }
  }
  const auto rows = answer.rows();
  for (const auto& row : rows) (void)row.text("SONG_ID");
  // The sign-in data goes to the page written out again: it must read back as an answer.
  if (!rows.empty()) {
    net::ApiAnswer again;
    if (!again.parse(rows.front().json())) std::abort();
  }
  return 0;
}
