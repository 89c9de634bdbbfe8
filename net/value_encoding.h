#pragma once
// How values travel in a service request body: converted to the Korean code page (CP949) and
// then percent-encoded byte by byte. Only ASCII letters and digits stay as they are; every other
// byte becomes "%" and two upper-case hexadecimal digits.
#include <string>
#include <string_view>

namespace net {

// UTF-8 to CP949; a character the code page cannot hold becomes "?".
std::string toCodePage949(std::string_view utf8);
// Percent-encodes raw bytes by the rule above.
std::string percentEncode(std::string_view bytes);
// Both steps: what a value looks like in a request body.
std::string encodeValue(std::string_view utf8);

}  // namespace net
