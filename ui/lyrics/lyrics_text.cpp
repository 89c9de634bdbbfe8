/*
 * Turns the lyrics service's script-object text into timed lines: the wrapping is stripped, commas
 * inside quotes are hidden as "&sbquo;", the text is split at the remaining commas into
 * "time":"line" pairs, and each half is unquoted before parseTime reads the time and decodeLine
 * decodes the line, which also turns the hidden commas back into ",". textFromBody picks the byte
 * decoding before any of this.
 */
#include "ui/lyrics/lyrics_text.h"

#include <QList>
#include <QStringDecoder>
#include <climits>

#include "platform/codepage.h"

namespace lyrics {
namespace {

// Removes every "({" and then the leading "{", every "});" and then the trailing "}".
QString stripWrapping(QString text) {
  // These are removed anywhere in the text, not only at its ends: '({"1":"a"});' becomes
  // '"1":"a"'.
  text.remove(QStringLiteral("({"));
  text.remove(QStringLiteral("});"));
  // Repeated braces are all trimmed, so "{{x}}" gives "x".
  qsizetype from = 0;
  while (from < text.size() && text[from] == u'{') ++from;
  qsizetype to = text.size();
  while (to > from && text[to - 1] == u'}') --to;
  return text.mid(from, to - from);
}

// Commas inside quotes are part of a line, so they are hidden from the split as "&sbquo;".
QString protectQuotedCommas(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
  bool inQuote = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // An escaped quote is copied as a pair and skipped, so it does not flip inQuote and the commas
    // after it stay hidden.
    if (c == u'\\' && i + 1 < text.size() && text[i + 1] == u'"') {
      out += c;
      out += text[++i];
    } else if (c == u'"') {
      inQuote = !inQuote;
      out += c;
    } else if (c == u',' && inQuote) {
      out += QStringLiteral("&sbquo;");
    } else {
      out += c;
    }
  }
  return out;
}

// The trimmed text without its first and last character (the quotes).
QString unquote(QStringView part) {
  part = part.trimmed();
  // Fewer than two characters hold no quoted text and give an empty string; parseTime then returns
  // -1.
  if (part.size() < 2) return {};
  return part.mid(1, part.size() - 2).toString();
}

// Names of entities are short; a ";" further away ends a sentence, not an entity.
constexpr qsizetype kLongestEntity = 12;

int hexValue(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
  if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  return -1;
}

bool isEntityNameChar(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); }

void appendCodePoint(QString& out, long long cp) {
  // Zero, surrogate halves and values past the Unicode range are dropped silently.
  if (cp <= 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;  // nothing sensible to show
  const char32_t c = static_cast<char32_t>(cp);
  out += QString::fromUcs4(&c, 1);
}

}  // namespace

int parseTime(const QString& text) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  long long value = 0;
  bool digits = false;
  // Only ASCII digits count, since isDigit alone also accepts digits of other scripts.
  for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
    digits = true;
    // Accumulation stops once past INT_MAX, so long digit runs cannot overflow: "99999999999"
    // gives INT_MAX, "-5" gives -5, "-0" gives 0.
    if (value <= INT_MAX) value = value * 10 + (t[i].unicode() - u'0');
  }
  if (!digits) return -1;
  if (negative) return value > 0 ? -static_cast<int>(std::min<long long>(value, INT_MAX)) : 0;
  return static_cast<int>(std::min<long long>(value, INT_MAX));
}

QString decodeLine(const QString& line) {
  QString out;
  out.reserve(line.size());
  // -2 forces the first search; the cached position is reused by every "&" before it, so a run of
  // "&" scans for ";" once.
  qsizetype nextSemi = -2;  // where the next ";" is, searched again only once passed (-1: none left)
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (c == u'\\' && i + 1 < line.size() && line[i + 1] == u'u') {
      // Four hexadecimal digits must follow "\u", also when it ends the line.
      if (i + 6 <= line.size()) {
        int v = 0;
        bool ok = true;
        for (int k = 2; k < 6; ++k) {
          const int h = hexValue(line[i + k]);
          if (h < 0) ok = false;
          v = v * 16 + std::max(h, 0);
        }
        if (ok) {
          if (v != 0) out += QChar(static_cast<char16_t>(v));
          // Together with the loop's ++i this skips all six characters.
          i += 5;
          continue;
        }
      }
      out += c;
      continue;
    }
    if (c == u'&') {
      if (nextSemi != -1 && nextSemi <= i) nextSemi = line.indexOf(u';', i + 1);
      const qsizetype semi = nextSemi;
      // A ";" more than 12 characters away leaves the "&" as plain text.
      if (semi < 0 || semi - i - 1 > kLongestEntity) {
        out += c;  // no entity can follow
        continue;
      }
      const QStringView name = QStringView(line).mid(i + 1, semi - i - 1);
      if (name == u"nbsp") {
        out += u' ';
        i = semi;
        continue;
      }
      if (name == u"sbquo") {
        out += u',';
        i = semi;
        continue;
      }
      // Decimal references only: "&#65;" gives "A", while "&#x41;" fails here and, having "#",
      // also fails the name check below, so its "&" stays.
      if (name.size() >= 2 && name[0] == u'#') {
        bool digits = true;
        long long cp = 0;
        for (qsizetype k = 1; k < name.size(); ++k) {
          if (!name[k].isDigit() || name[k].unicode() >= 128) digits = false;
          else if (cp <= 0x10FFFF) cp = cp * 10 + (name[k].unicode() - u'0');
        }
        if (digits) {
          appendCodePoint(out, cp);
          i = semi;
          continue;
        }
      }
      bool entity = !name.isEmpty();
      for (QChar n : name) entity = entity && isEntityNameChar(n);
      if (entity) {
        // Other alphanumeric names vanish with their "&" and ";": "&amp;" leaves nothing.
        i = semi;  // an entity we do not print
        continue;
      }
      out += c;  // a plain "&" in the text
      continue;
    }
    out += c;
  }
  out.replace(QStringLiteral("\\\""), QStringLiteral("\""));
  return out;
}

std::vector<LyricLine> parseSynchronised(const QString& input) {
  std::vector<LyricLine> lines;
  const QString text = protectQuotedCommas(stripWrapping(input.left(kMaxLyricsChars)));
  for (QStringView piece : QStringView(text).split(u',')) {
    if (piece.trimmed().isEmpty()) continue;
    const qsizetype colon = piece.indexOf(u':');
    // Only the first ":" splits, so a line such as "1000":"a:b" keeps "a:b".
    if (colon < 0) continue;  // neither a time nor a line
    LyricLine line;
    line.time = parseTime(unquote(piece.left(colon)));
    line.text = decodeLine(unquote(piece.mid(colon + 1)));
    lines.push_back(std::move(line));
  }
  return lines;
}

QString textFromBody(std::string_view bytes) {
  // The byte cap is three times the character cap, enough for text of that many characters in
  // UTF-8.
  if (bytes.size() > static_cast<size_t>(kMaxLyricsChars) * 3) bytes = bytes.substr(0, kMaxLyricsChars * 3);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // The stateless decoder flags any invalid sequence, and then the whole body is decoded as the
  // Korean code page instead.
  if (!utf8.hasError()) return text;
  return QString::fromStdString(platform::cp949ToUtf8(bytes));
}

}  // namespace lyrics
