/*
 * Requests one song's stream information and copies "DATA0" of the answer into StreamInfo, with
 * flags read as Y/N checks and some fields through ApiRecord::number. The lyrics pass through the
 * two helpers defined here. decodeHtmlEntities turns entities into UTF-8 text, then
 * doubleAmpersands doubles every "&". In that order, a decoded "&amp;" also comes out doubled.
 */
#include "net/api/stream_info.h"

#include <cstdlib>

#include "net/api_call.h"

namespace net::api {

namespace {

// Encodes a code point as UTF-8 in one to four bytes; e.g. 0xE9 (below 0x800) gives 0xC3 0xA9. The
// caller only passes 1..0x10FFFF outside the surrogates, so the last branch never sees more than
// 21 bits.
void appendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string decodeHtmlEntities(const std::string& text) {
  struct Named {
    const char* name;
    const char* value;
  };
  static const Named kNamed[] = {{"amp", "&"},  {"lt", "<"},    {"gt", ">"},
                                 {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    const auto semi = text.find(';', i + 1);
    // Only a ';' at most ten bytes after the '&' makes an entity candidate, leaving at most nine
    // characters for the name; e.g. "&#x10FFFF;" has semi - i = 9.
    if (semi == std::string::npos || semi - i > 10) {
      out += text[i++];
      continue;
    }
    const std::string name = text.substr(i + 1, semi - i - 1);
    bool done = false;
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits = name.substr(hex ? 2 : 1);
      char* end = nullptr;
      // The check below accepts the number only when strtoul used every digit, so "&#12a;" stays
      // as written. Zero, values past 0x10FFFF and the surrogates 0xD800..0xDFFF also stay as
      // written.
      const unsigned long cp = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
      if (!digits.empty() && end && *end == '\0' && cp > 0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
        appendUtf8(out, cp);
        done = true;
      }
    } else {
      for (const auto& n : kNamed)
        if (name == n.name) {
          out += n.value;
          done = true;
          break;
        }
    }
    if (done) {
      i = semi + 1;
    } else {
      // Not an entity: only the '&' is copied and scanning resumes right after it, so the rest of
      // the candidate is still examined.
      out += text[i++];
    }
  }
  return out;
}

std::string doubleAmpersands(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

StreamInfoResult requestStreamInfo(const std::string& mediaId, int audioQuality, const std::string& takeOverToken) {
  ApiRequest request(endpoints::kStreamInfo);
  request.add("bit", std::to_string(audioQuality)).addLiteral("&cdn=http").add("xgnm", mediaId).add("ualt", takeOverToken);
  ApiResult r = callApi(endpoints::kStreamInfo, request);
  StreamInfoResult out;
  out.url = r.url;
  out.body = request.body();
  out.status = r.status;
  out.parsed = r.parsed;
  out.parseError = r.parseError;
  if (r.status != 200 || !r.parsed) return out;
  out.code = r.code;
  out.retType = r.answer.retType();
  out.retMsg = r.answer.retMsg();
  // A missing "DATA0" gives an empty ApiRecord that reads empty for every key, so each field below
  // takes its empty, false or zero value.
  const ApiRecord d = r.answer.data("DATA0");
  StreamInfo& s = out.info;
  s.lyrics = doubleAmpersands(decodeHtmlEntities(d.text("LYRICS")));
  s.liked = d.flag("SONG_LIKE_YN");
  s.songDuration = static_cast<int>(d.number("SONG_DURATION"));
  s.preview = d.flag("PREVIEW_YN");
  s.licensed = d.flag("LICENSE_YN");
  s.streamingLicensed = d.flag("STREAMING_LICENSE_YN");
  s.fullStreamService = d.flag("FULLSTREAMSVCYN");
  s.fullStreamCount = d.text("FULLSTREAMCNT");
  s.dpmrstm = d.flag("DPMRSTM_YN");
  s.mrstm = d.flag("MRSTM_YN");
  s.mrstmMax = d.text("MRSTM_MAX_NUM");
  s.mrstmNum = d.text("MRSTM_NUM");
  s.anotherChk = d.text("ANOTHER_CHK");
  s.adult = d.flag("ADULT_YN");
  s.streamUrl = d.text("STREAMING_MP3_URL");
  // LOG_SECOND is tested as text first, so an absent value gives -1 while a present "0" gives 0;
  // number() alone would give 0 for both.
  s.logSecond = d.text("LOG_SECOND").empty() ? -1 : static_cast<int>(d.number("LOG_SECOND"));
  s.logParam = d.text("LOG_PARAM");
  s.dpmrstmCount = d.text("DPMRSTM_CNT");
  s.dpmrstmAmount = d.text("DPMRSTM_AMT");
  s.dpmrstmPopType = static_cast<int>(d.number("DPMRSTM_POP_TYPE"));
  s.dpmrstmPrice = d.text("DPMRSTM_PRICE");
  s.dpmrstmPoint = d.text("DPMRSTM_PNT");
  s.albumImagePath = d.text("ABM_IMG_PATH");
  s.albumImagePath82 = d.text("ABM_IMG_PATH_82");
  return out;
}

}  // namespace net::api
