#pragma once
// The service's synchronised lyrics format: a script-object literal of "time":"line" pairs, e.g.
// ({"1000":"first line","2000":"second, with a comma"});
// Parsing never fails: whatever cannot be read becomes an untimed row or is dropped.
#include <QString>
#include <string_view>
#include <vector>

namespace lyrics {

struct LyricLine {
  int time = -1;  // milliseconds; negative = untimed
  QString text;
};

// Longest lyrics text the viewer takes; anything beyond is cut (no real song comes near it).
inline constexpr qsizetype kMaxLyricsChars = 1 << 21;

// The pairs in text order (neither sorted nor de-duplicated: the highlight follows text order).
std::vector<LyricLine> parseSynchronised(const QString& text);

// The escapes and entities of one line: \uXXXX, &nbsp; &sbquo; &#N; (other named entities are
// dropped; an "&" with no later ";" stays), then every \" becomes ".
QString decodeLine(const QString& line);

// The time text of a pair: an optional sign and decimal digits. No digits gives -1 (untimed);
// values beyond the 32-bit range are held at its limits.
int parseTime(const QString& text);

// A lyrics body as it comes from the lyrics service or the database: UTF-8 when it is valid UTF-8,
// otherwise the Korean code page; bytes that are neither become U+FFFD.
QString textFromBody(std::string_view bytes);

}  // namespace lyrics
