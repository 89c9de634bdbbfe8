#pragma once
// The service's form-value encoding: the text in the Korean code page (CP949), then every byte
// that is not an ASCII letter or digit as "%XX" with upper-case hexadecimal digits.
#include <string>

namespace store {

// A character CP949 cannot hold becomes '?', as the system conversion does.
std::string toCodePage949(const std::string& utf8);
std::string encodeRequestValue(const std::string& utf8);

}  // namespace store
