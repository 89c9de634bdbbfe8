#pragma once
// Turns the text fields of a MediaInfo into UTF-8 the way every consumer reads them:
//  - TextKind::Utf8: the bytes are UTF-8 already.
//  - TextKind::Raw starting with 0xFF: UTF-16LE after the two-byte byte-order mark. A title may
//    run on into the album field: it is read up to its 16-bit NUL over both fields together.
//  - TextKind::Raw otherwise: the narrow text of the tagging system. Bytes that form valid UTF-8
//    are taken as UTF-8 (what Linux taggers write); anything else is read as code page 949, the
//    code page Korean Windows taggers write, and as Latin-1 when even that fails.
#include <string>
#include <string_view>

#include "media/containers/records.h"

namespace media {

enum class TagField { Title, Artist, Album };

std::string tagText(const MediaInfo& info, TagField field);

// Helpers, exposed for tests.
std::string utf16leToUtf8(std::string_view bytes);        // stops at a 16-bit NUL
std::string narrowTagToUtf8(std::string_view bytes);       // the Raw, non-UTF-16 rule above
bool isValidUtf8(std::string_view bytes);

}  // namespace media
