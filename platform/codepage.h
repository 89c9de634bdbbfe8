#pragma once
// Conversion between the UTF-8 text the programs keep in memory and the Korean code page (CP949)
// that the music service and the forwarded command line speak.
#include <string>
#include <string_view>

namespace platform {

// Characters CP949 cannot hold become '?', as the Windows conversion does with its default character.
std::string utf8ToCp949(std::string_view utf8);
// Invalid byte sequences become U+FFFD.
std::string cp949ToUtf8(std::string_view cp949);

}  // namespace platform
