/*
 * Builds every HTML page of the player's catalogue site, plus the SVG picture for the play-limit
 * check, as strings. Each public page function gathers songs, albums or artists from the
 * Catalogue, renders them with shared helpers such as songTable, albumCards and cover, and wraps
 * the result in page(), which adds the common header, navigation and footer. Catalogue text is
 * passed through escape before it is inserted; ids and fixed markup are inserted as they are.
 * Buttons carry data-app, data-ids and data-cart attributes, which the site's script reads.
 */
#include "service/web_pages.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include "service/catalogue.h"

namespace service::web {

namespace {

// Drawn, not a character: desktops without an emoji font would show an empty box.
constexpr const char* kCartIcon =
    "<svg width=\"14\" height=\"14\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" "
    "stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\" aria-hidden=\"true\">"
    "<circle cx=\"9\" cy=\"20\" r=\"1.5\"/><circle cx=\"18\" cy=\"20\" r=\"1.5\"/>"
    "<path d=\"M2 3h3l2.6 12.4a1 1 0 0 0 1 .8h9.7a1 1 0 0 0 1-.8L21 7H6\"/></svg>";

}  // namespace

// Replaces the five characters that are special in HTML text and in quoted attributes. For
// example, a title such as Tom & "Jerry" becomes Tom &amp; &quot;Jerry&quot;.
std::string escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Percent-encodes every byte except ASCII letters, digits and "-_.~", using uppercase hex. A space
// becomes "%20", and each byte of a multibyte UTF-8 character is encoded separately.
std::string queryValue(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // The high nibble comes first, then the low nibble; byte 0xC3 becomes "%C3".
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

namespace {

// Wraps a page body in the shared layout. The title is escaped here, but the body is inserted as
// it is, so callers must escape any catalogue text inside it.
std::string page(const std::string& title, const std::string& active, const std::string& body) {
  // Marks the navigation link whose key equals active with class "on". Callers pass "" when no
  // link should be marked.
  auto nav = [&](const char* key, const char* href, const char* text) {
    return std::string("<a href=\"") + href + "\"" + (active == key ? " class=\"on\"" : "") + ">" + text + "</a>";
  };
  // Both the style sheet and the script are served by this host at these paths, as the route table
  // expects.
  return "<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" + escape(title) + " - 제묘뮤직</title>"
         "<link rel=\"stylesheet\" href=\"/pcplayer/static/app.css\">"
         "<script src=\"/pcplayer/static/app.js\"></script></head><body>"
         "<header class=\"top\"><a class=\"logo\" href=\"/pcplayer\"><span class=\"mark\">&#9835;</span>제묘뮤직</a>"
         "<nav>" + nav("home", "/pcplayer", "홈") + nav("chart", "/pcplayer/chart", "차트") +
         nav("cart", "/pcplayer/cart", "장바구니") + nav("help", "/pcplayer/help?page=11", "도움말") +
         "</nav><form class=\"search\" action=\"/pcplayer/search\" method=\"get\">"
         "<input type=\"search\" name=\"q\" placeholder=\"곡, 앨범, 아티스트 검색\" aria-label=\"검색어\">"
         "<button type=\"submit\">검색</button></form>"
         "<div class=\"member\" id=\"member\"><button class=\"link\" data-app=\"20\">로그인</button></div></header>"
         "<main>" + body + "</main>"
         "<footer>제묘뮤직 PC 플레이어 &middot; <a href=\"/pcplayer/terms\">이용약관</a> &middot; "
         "<a href=\"/pcplayer/help?page=12\">1:1 문의</a></footer>"
         "<div id=\"toast\" role=\"status\"></div></body></html>\n";
}

// Only two picture files exist, so any display size above 100 uses the 500 file and any other size
// uses the 82 file. The requested size sets only the width and height attributes; for example,
// size 160 loads the 500 picture and shows it at 160 by 160.
std::string cover(const std::string& albumId, int size, const std::string& cls) {
  return "<img class=\"" + cls + "\" src=\"/pcplayer/img/album/" + albumId + "_" + std::to_string(size > 100 ? 500 : 82) +
         ".jpg\" alt=\"\" width=\"" + std::to_string(size) + "\" height=\"" + std::to_string(size) + "\">";
}

// Formats whole minutes and zero-padded seconds; for example, 245 gives "4:05" and 3600 gives
// "60:00".
std::string duration(int seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  return text;
}

// An eight-character value is split 4-2-2 with dots, so "12345678" becomes "1234.56.78"; a value
// of any other length is returned unchanged.
std::string date(const std::string& yyyymmdd) {
  if (yyyymmdd.size() != 8) return yyyymmdd;
  return yyyymmdd.substr(0, 4) + "." + yyyymmdd.substr(4, 2) + "." + yyyymmdd.substr(6, 2);
}

// A song can be played only if it is licensed, can be streamed and is not held back. Every play
// button, checkbox and id list below uses this test.
bool playable(const Song& s) { return s.licensed && s.streamable && !s.heldBack; }

// Badges are added in a fixed order, and several can appear together.
std::string badges(const Song& s) {
  std::string out;
  if (s.adult) out += "<span class=\"badge adult\" title=\"청소년 이용불가\">19</span>";
  if (s.preview) out += "<span class=\"badge\">미리듣기</span>";
  if (s.paidPlan) out += "<span class=\"badge\">유료</span>";
  if (!playable(s)) out += "<span class=\"badge off\">재생불가</span>";
  return out;
}

// A popularity order that stays the same on every machine.
std::vector<const Song*> byPopularity(const Catalogue& c) {
  // Songs are ordered by (numeric id × 37) mod 31. Ties keep catalogue order because the sort is
  // stable, so the result depends only on the catalogue. For example, id "1" gives key 6 and id
  // "5" gives key 30, so song 1 ranks above song 5.
  std::vector<const Song*> songs;
  for (const auto& s : c.songs()) songs.push_back(&s);
  // std::stoul requires every song id to begin with digits.
  std::stable_sort(songs.begin(), songs.end(), [](const Song* a, const Song* b) {
    return (std::stoul(a->id) * 37) % 31 < (std::stoul(b->id) * 37) % 31;
  });
  return songs;
}

// Renders the action cell for one song row. Play and add are enabled only for a playable song, the
// video button appears only for a song with a video, and the cart button always appears.
std::string songActions(const Song& s) {
  std::string out = "<td class=\"act\">";
  if (playable(s)) {
    out += "<button class=\"icon play\" data-app=\"31\" data-ids=\"" + s.id + "\" title=\"듣기\">&#9654;</button>"
           "<button class=\"icon\" data-app=\"32\" data-ids=\"" + s.id + "\" title=\"재생목록에 담기\">&#43;</button>";
  } else {
    out += "<button class=\"icon\" disabled title=\"권리사의 요청으로 재생할 수 없습니다\">&#9654;</button>"
           "<button class=\"icon\" disabled>&#43;</button>";
  }
  if (s.hasVideo)
    out += "<button class=\"icon\" data-app=\"39\" data-ids=\"" + s.id + "\" title=\"뮤직비디오\">MV</button>";
  // The cart button uses data-cart rather than data-app, so the page script handles it.
  out += "<button class=\"icon\" data-cart=\"" + s.id + "\" title=\"장바구니에 담기\">" + std::string(kCartIcon) + "</button>";
  return out + "</td>";
}

// Renders a song list with selection tools. rank adds a numbered column, and showAlbum adds an
// album column; when both are off, as on the album page, the track number replaces the thumbnail.
std::string songTable(const Catalogue& c, const std::vector<const Song*>& songs, bool rank, bool showAlbum = true) {
  // An empty list gives only a short message, with no tools or table.
  if (songs.empty()) return "<p class=\"empty\">곡이 없습니다.</p>";
  std::string out =
      "<div class=\"tools\"><label><input type=\"checkbox\" class=\"all\"> 전체선택</label>"
      "<button data-app-selected=\"31\">&#9654; 선택 듣기</button>"
      "<button data-app-selected=\"32\">&#43; 선택 담기</button>"
      "<button data-buy-selected=\"1\">&#8595; 선택 다운로드</button>"
      "<button data-cart-selected=\"1\">장바구니</button></div>"
      "<table class=\"songs\"><thead><tr><th class=\"chk\"></th>";
  // Rank numbers follow the order of the given list, starting at 1, not any field of the song.
  if (rank) out += "<th class=\"rank\">순위</th>";
  out += "<th>곡</th><th>아티스트</th>";
  if (showAlbum) out += "<th>앨범</th>";
  out += "<th class=\"time\">시간</th><th class=\"act\"></th></tr></thead><tbody>";
  int n = 0;
  for (const Song* s : songs) {
    const Album* album = c.album(s->albumId);
    const Artist* artist = c.artist(s->artistId);
    // The checkbox of a song that cannot be played is disabled, so selection actions skip it.
    out += "<tr><td class=\"chk\"><input type=\"checkbox\" value=\"" + s->id + "\"" + (playable(*s) ? "" : " disabled") + "></td>";
    if (rank) out += "<td class=\"rank\">" + std::to_string(++n) + "</td>";
    out += "<td class=\"title\">";
    // Tracks are shown only when neither rank nor album is shown, that is, on the album page.
    if (!rank && !showAlbum) out += "<span class=\"track\">" + std::to_string(s->track) + "</span>";
    else out += cover(s->albumId, 40, "thumb");
    out += "<a href=\"/pcplayer/song?id=" + s->id + "\">" + escape(s->title) + "</a>" + badges(*s) + "</td>";
    out += "<td><a href=\"/pcplayer/artist?id=" + s->artistId + "\">" + escape(artist ? artist->name : "") + "</a></td>";
    if (showAlbum)
      out += "<td><a href=\"/pcplayer/album?id=" + s->albumId + "\">" + escape(album ? album->title : "") + "</a></td>";
    out += "<td class=\"time\">" + duration(s->durationSeconds) + "</td>" + songActions(*s) + "</tr>";
  }
  return out + "</tbody></table>";
}

// Renders one card per album, in the given order. The play button of each card lists only that
// album's playable songs, joined by ';', and is empty when none can be played.
std::string albumCards(const Catalogue& c, const std::vector<const Album*>& albums) {
  std::string out = "<div class=\"cards\">";
  for (const Album* a : albums) {
    const Artist* artist = c.artist(a->artistId);
    std::string ids;
    for (const auto& s : c.songs())
      if (s.albumId == a->id && playable(s)) ids += (ids.empty() ? "" : ";") + s.id;
    // The cover is requested at 160, which makes cover load the 500 picture.
    out += "<div class=\"card\"><a href=\"/pcplayer/album?id=" + a->id + "\">" + cover(a->id, 160, "cover") +
           "</a><button class=\"cardplay\" data-app=\"31\" data-ids=\"" + ids + "\" title=\"앨범 듣기\">&#9654;</button>"
           "<a class=\"name\" href=\"/pcplayer/album?id=" + a->id + "\">" + escape(a->title) + "</a>"
           "<a class=\"sub\" href=\"/pcplayer/artist?id=" + a->artistId + "\">" + escape(artist ? artist->name : "") +
           "</a></div>";
  }
  return out + "</div>";
}

// Returns pointers into the catalogue's own song storage, in catalogue order, so the result is
// valid only while the catalogue is unchanged.
std::vector<const Song*> songsWhere(const Catalogue& c, const std::function<bool(const Song&)>& keep) {
  std::vector<const Song*> out;
  for (const auto& s : c.songs())
    if (keep(s)) out.push_back(&s);
  return out;
}

// Joins the ids of playable songs with ';' and skips any that cannot be played; for example, songs
// 3, 4 and 7 with 4 unplayable give "3;7".
std::string idsOf(const std::vector<const Song*>& songs) {
  std::string ids;
  for (const Song* s : songs)
    if (playable(*s)) ids += (ids.empty() ? "" : ";") + s->id;
  return ids;
}

// Lowercases only ASCII A–Z; every other byte, including each byte of a Hangul character, is kept
// as it is.
std::string lower(std::string text) {
  for (auto& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return text;
}

}  // namespace

// Builds the home page: a hero for the newest album, cards for all albums from newest to oldest,
// and the ten most popular songs. playerVersion is shown at the bottom only when it is not empty.
std::string homePage(const Catalogue& c, const std::string& playerVersion) {
  std::vector<const Album*> albums;
  for (const auto& a : c.albums()) albums.push_back(&a);
  // Release dates are compared as strings, so the order is correct only because they are
  // fixed-width yyyymmdd text.
  std::sort(albums.begin(), albums.end(), [](const Album* a, const Album* b) { return a->releaseDate > b->releaseDate; });
  auto popular = byPopularity(c);
  // The list is cut to ten, or to fewer when the catalogue has fewer songs.
  popular.resize(std::min<std::size_t>(popular.size(), 10));
  // After the sort, the first album is the one with the latest release date.
  const Album* latest = albums.front();
  std::string body =
      "<section class=\"hero\" style=\"--tone:#" + [&] {
        char hex[8];
        // Only the low 24 bits are kept as six hex digits; for example, 0x12ABCDEF becomes
        // "ABCDEF" in the --tone style.
        std::snprintf(hex, sizeof hex, "%06X", latest->colour & 0xFFFFFF);
        return std::string(hex);
      }() + "\">" + cover(latest->id, 180, "cover") +
      "<div><p class=\"eyebrow\">최신 앨범</p><h1>" + escape(latest->title) + "</h1><p>" +
      escape(c.artist(latest->artistId)->name) + " &middot; " + date(latest->releaseDate) + "</p>"
      "<div class=\"row\"><button class=\"primary\" data-app=\"31\" data-ids=\"" +
      idsOf(songsWhere(c, [&](const Song& s) { return s.albumId == latest->id; })) +
      "\">&#9654; 앨범 듣기</button><a class=\"button\" href=\"/pcplayer/album?id=" + latest->id +
      "\">앨범 보기</a></div></div></section>"
      "<h2>새로 나온 앨범</h2>" + albumCards(c, albums) +
      "<h2>인기 곡 <a class=\"more\" href=\"/pcplayer/chart\">차트 전체 &rsaquo;</a></h2>" + songTable(c, popular, true);
  if (!playerVersion.empty()) body += "<p class=\"note\">PC 플레이어 " + escape(playerVersion) + "</p>";
  return page("홈", "home", body);
}

// Builds the chart page: every song in byPopularity order, with one button that plays all playable
// ones.
std::string chartPage(const Catalogue& c) {
  auto songs = byPopularity(c);
  return page("차트", "chart",
              "<h1>실시간 차트</h1><p class=\"lead\">지금 제묘뮤직에서 가장 많이 듣는 곡입니다.</p>"
              "<div class=\"row\"><button class=\"primary\" data-app=\"31\" data-ids=\"" + idsOf(songs) +
                  "\">&#9654; 전체 듣기</button></div>" + songTable(c, songs, true));
}

// Builds the album page. Its header shows the song count and total time of all the album's songs,
// including ones that cannot be played, while its buttons carry only playable ids.
std::string albumPage(const Catalogue& c, const Album& a) {
  auto songs = songsWhere(c, [&](const Song& s) { return s.albumId == a.id; });
  const Artist* artist = c.artist(a.artistId);
  int total = 0;
  // For example, tracks of 200 and 245 seconds add up to 445, which duration shows as "7:25".
  for (const Song* s : songs) total += s->durationSeconds;
  return page(a.title, "",
              "<section class=\"head\">" + cover(a.id, 200, "cover") + "<div><p class=\"eyebrow\">앨범</p><h1>" +
                  escape(a.title) + "</h1><p><a href=\"/pcplayer/artist?id=" + a.artistId + "\">" +
                  escape(artist ? artist->name : "") + "</a></p><p class=\"meta\">발매일 " + date(a.releaseDate) +
                  " &middot; " + std::to_string(songs.size()) + "곡 &middot; " + duration(total) +
                  "</p><div class=\"row\"><button class=\"primary\" data-app=\"31\" data-ids=\"" + idsOf(songs) +
                  "\">&#9654; 앨범 듣기</button><button data-app=\"32\" data-ids=\"" + idsOf(songs) +
                  "\">&#43; 재생목록에 담기</button></div></div></section>" + songTable(c, songs, false, false));
}

// Builds the artist page: their albums as cards, and every song whose artist is them, whichever
// album it is on.
std::string artistPage(const Catalogue& c, const Artist& r) {
  std::vector<const Album*> albums;
  for (const auto& a : c.albums())
    if (a.artistId == r.id) albums.push_back(&a);
  auto songs = songsWhere(c, [&](const Song& s) { return s.artistId == r.id; });
  // The avatar shows the name's first character: three bytes, the UTF-8 length of a Hangul
  // syllable, when the first byte has its high bit set, and one byte otherwise.
  return page(r.name, "",
              "<section class=\"head\"><div class=\"avatar\">" + escape(r.name.substr(0, r.name[0] & 0x80 ? 3 : 1)) +
                  "</div><div><p class=\"eyebrow\">아티스트</p><h1>" + escape(r.name) + "</h1><p class=\"meta\">앨범 " +
                  std::to_string(albums.size()) + "장 &middot; " + std::to_string(songs.size()) +
                  "곡</p><div class=\"row\"><button class=\"primary\" data-app=\"31\" data-ids=\"" + idsOf(songs) +
                  "\">&#9654; 전체 듣기</button></div></div></section><h2>앨범</h2>" + albumCards(c, albums) +
                  "<h2>곡</h2>" + songTable(c, songs, false));
}

// Builds the song page. The lyric timestamps are ignored, and each line is escaped and ended with
// <br>.
std::string songPage(const Catalogue& c, const Song& s) {
  const Album* album = c.album(s.albumId);
  const Artist* artist = c.artist(s.artistId);
  std::string lyrics;
  // Buttons are added in a fixed order: play and add only when playable, the video buttons only
  // when there is a video, download only when downloadable, and share always.
  for (const auto& [ms, line] : s.lyrics) lyrics += escape(line) + "<br>";
  std::string buttons;
  if (playable(s)) {
    buttons += "<button class=\"primary\" data-app=\"31\" data-ids=\"" + s.id + "\">&#9654; 듣기</button>"
               "<button data-app=\"32\" data-ids=\"" + s.id + "\">&#43; 담기</button>";
  }
  if (s.hasVideo)
    buttons += "<button data-app=\"39\" data-ids=\"" + s.id + "\">뮤직비디오</button>"
               "<button data-app=\"202\" data-ids=\"" + s.id + "\">영상 담기</button>";
  if (s.downloadable) buttons += "<a class=\"button\" href=\"/pcplayer/purchase?ids=" + s.id + "\">&#8595; 다운로드</a>";
  // "%5E" is the percent-encoded "^", so the link sends d=S^<id>, which the share route expects.
  buttons += "<a class=\"button\" href=\"/pcplayer/share?d=S%5E" + s.id + "\">공유</a>";
  return page(s.title, "",
              "<section class=\"head\">" + cover(s.albumId, 200, "cover") + "<div><p class=\"eyebrow\">곡</p><h1>" +
                  escape(s.title) + badges(s) + "</h1><p><a href=\"/pcplayer/artist?id=" + s.artistId + "\">" +
                  escape(artist ? artist->name : "") + "</a> &middot; <a href=\"/pcplayer/album?id=" + s.albumId +
                  "\">" + escape(album ? album->title : "") + "</a></p><p class=\"meta\">" +
                  std::to_string(s.cd) + "번 CD " + std::to_string(s.track) + "번 트랙 &middot; " +
                  duration(s.durationSeconds) + "</p><div class=\"row\">" + buttons + "</div></div></section>" +
                  "<h2>가사</h2><p class=\"lyrics\">" + (lyrics.empty() ? "가사 정보가 없습니다." : lyrics) + "</p>");
}

// Searches artist names, album titles and song titles for the query. An album or song also matches
// when its artist's name matches.
std::string searchPage(const Catalogue& c, const std::string& query) {
  if (query.empty())
    return page("검색", "", "<h1>검색</h1><p class=\"empty\">검색어를 입력해 주세요.</p>");
  // Matching ignores case only for ASCII letters, because both sides go through lower().
  const std::string q = lower(query);
  auto has = [&](const std::string& text) { return lower(text).find(q) != std::string::npos; };
  std::vector<const Artist*> artists;
  for (const auto& r : c.artists())
    if (has(r.name)) artists.push_back(&r);
  std::vector<const Album*> albums;
  // An album whose artist's name matches is listed even if its title does not contain the query.
  for (const auto& a : c.albums())
    if (has(a.title) || has(c.artist(a.artistId)->name)) albums.push_back(&a);
  auto songs = songsWhere(c, [&](const Song& s) { return has(s.title) || has(c.artist(s.artistId)->name); });
  // The query is escaped before it is shown in the heading.
  std::string body = "<h1>&lsquo;" + escape(query) + "&rsquo; 검색 결과</h1>";
  if (artists.empty() && albums.empty() && songs.empty())
    return page("검색", "", body + "<p class=\"empty\">검색 결과가 없습니다. 다른 검색어로 찾아보세요.</p>");
  if (!artists.empty()) {
    body += "<h2>아티스트</h2><ul class=\"chips\">";
    for (const Artist* r : artists)
      body += "<li><a href=\"/pcplayer/artist?id=" + r->id + "\">" + escape(r->name) + "</a></li>";
    body += "</ul>";
  }
  if (!albums.empty()) body += "<h2>앨범</h2>" + albumCards(c, albums);
  if (!songs.empty()) body += "<h2>곡</h2>" + songTable(c, songs, false);
  return page("검색", "", body);
}

// Renders the sign-in form for one provider. Any provider other than "F", "T" or "O" falls back to
// "O", so the page always shows a known provider and data-provider is always one of the three
// codes.
std::string loginPage(const std::string& provider) {
  static const std::map<std::string, std::pair<std::string, std::string>> names = {
      {"F", {"페이스북", "facebook"}}, {"T", {"트위터", "twitter"}}, {"O", {"카카오톡", "talk"}}};
  auto it = names.find(provider);
  // p is the code that was actually used, and it goes into data-provider, so the form posts a code
  // that loginTicket accepts.
  const std::string p = it == names.end() ? "O" : provider;
  const auto& [name, cls] = names.at(p);
  return page("로그인", "",
              "<section class=\"panel narrow\"><div class=\"provider " + cls + "\">" + name +
                  "</div><h1>" + name + " 계정으로 로그인</h1>"
                  "<p class=\"lead\">" + name + " 계정으로 제묘뮤직에 로그인합니다.</p>"
                  "<form id=\"login\" data-provider=\"" + p + "\">"
                  "<label>아이디<input name=\"id\" autocomplete=\"username\" required></label>"
                  "<label>비밀번호<input name=\"password\" type=\"password\" autocomplete=\"current-password\" required></label>"
                  "<p class=\"error\" id=\"login-error\"></p>"
                  "<button class=\"primary wide\" type=\"submit\">로그인</button></form>"
                  "<p class=\"small\">다른 계정으로: <a href=\"/pcplayer/login?provider=F\">페이스북</a> &middot; "
                  "<a href=\"/pcplayer/login?provider=T\">트위터</a> &middot; <a href=\"/pcplayer/login?provider=O\">카카오톡</a></p>"
                  "</section>");
}

// Renders the check form. The challenge id is both the form's data attribute and the image query,
// so the picture and the answer refer to the same check.
std::string checkPage(const std::string& challenge, const std::string& count) {
  return page("보안 문자 확인", "",
              "<section class=\"panel narrow\"><h1>보안 문자 확인</h1><p class=\"lead\">오늘 " + escape(count) +
                  "곡 이상 들으셨습니다. 계속 들으시려면 아래 그림의 숫자를 입력해 주세요.</p>"
                  "<form id=\"check\" data-challenge=\"" + escape(challenge) + "\">"
                  "<img id=\"check-image\" src=\"/pcplayer/check/image?c=" + escape(challenge) +
                  "\" alt=\"보안 문자\" width=\"220\" height=\"70\">"
                  "<label>보안 문자<input name=\"answer\" inputmode=\"numeric\" autocomplete=\"off\" required></label>"
                  "<p class=\"error\" id=\"check-error\"></p>"
                  "<button class=\"primary wide\" type=\"submit\">확인</button></form>"
                  "<p class=\"small\">5회 틀리면 보안을 위해 로그아웃됩니다.</p></section>");
}

// Builds the cart from the given ids. Ids not found in the catalogue are dropped, and the order of
// the ids is kept.
std::string cartPage(const Catalogue& c, const std::vector<std::string>& ids) {
  std::vector<const Song*> songs;
  // Duplicate ids are kept, so a song listed twice appears twice.
  for (const auto& id : ids)
    if (const Song* s = c.song(id)) songs.push_back(s);
  std::string body = "<h1>장바구니</h1>";
  if (songs.empty()) return page("장바구니", "cart", body + "<p class=\"empty\" id=\"cart-empty\">장바구니가 비어 있습니다.</p>");
  std::string list;
  // The purchase link joins found ids with ',', which idList splits again because the list
  // contains no ';'.
  for (const Song* s : songs) list += (list.empty() ? "" : ",") + s->id;
  body += "<p class=\"lead\">담은 곡 " + std::to_string(songs.size()) +
          "곡</p><div class=\"row\"><a class=\"button primary\" href=\"/pcplayer/purchase?ids=" + list +
          "\">&#8595; 전체 구매/다운로드</a><button data-cart-clear=\"1\">장바구니 비우기</button></div>" +
          songTable(c, songs, false);
  return page("장바구니", "cart", body);
}

// Lists every found song for download. A song that cannot be bought is still shown, but its
// checkbox is disabled and it is marked as unavailable.
std::string purchasePage(const Catalogue& c, const std::vector<std::string>& ids) {
  std::string rows;
  int count = 0;
  for (const auto& id : ids) {
    const Song* s = c.song(id);
    if (!s) continue;
    // Buying requires a downloadable, licensed song that is not held back; unlike play, it does
    // not require streaming.
    const bool can = s->downloadable && s->licensed && !s->heldBack;
    rows += "<tr><td class=\"chk\"><input type=\"checkbox\" value=\"" + s->id + "\"" + (can ? " checked" : " disabled") +
            "></td><td class=\"title\">" + cover(s->albumId, 40, "thumb") + escape(s->title) + "</td><td>" +
            escape(c.artist(s->artistId)->name) + "</td><td>" + (can ? "구매 가능" : "<span class=\"badge off\">구매 불가</span>") +
            "</td></tr>";
    // count counts songs that were found, not songs that can be bought, so a list with only
    // unavailable songs still shows the form.
    ++count;
  }
  // The empty message appears only when none of the ids matched a song.
  if (!count) return page("구매", "", "<h1>구매 및 다운로드</h1><p class=\"empty\">다운로드할 곡이 없습니다.</p>");
  return page("구매", "",
              "<h1>구매 및 다운로드</h1><p class=\"lead\">이용권으로 곡을 내려받습니다. 음질을 고르고 다운로드를 누르세요.</p>"
              "<form id=\"purchase\"><div class=\"row\"><label class=\"inline\">음질 <select name=\"bit\">"
              "<option value=\"320\">MP3 320kbps</option><option value=\"192\">MP3 192kbps</option>"
              "<option value=\"FLAC\">FLAC 무손실</option></select></label>"
              "<button class=\"primary\" type=\"submit\">&#8595; 다운로드</button></div>"
              "<table class=\"songs\"><thead><tr><th class=\"chk\"></th><th>곡</th><th>아티스트</th><th>상태</th></tr></thead>"
              "<tbody>" + rows + "</tbody></table></form>");
}

// The help pages form a fixed table keyed by page number. An unknown number falls back to "11",
// and the chip bar links only five of them plus the terms.
std::string helpPage(const std::string& number) {
  static const std::map<std::string, std::pair<std::string, std::string>> pages = {
      {"3", {"이용권 구매", "<p>무제한 듣기 이용권으로 모든 곡을 끝까지 들을 수 있습니다.</p>"
                        "<ul><li>무제한 듣기 &middot; 월 7,900원</li><li>무제한 듣기 + 다운로드 30곡 &middot; 월 12,900원</li></ul>"
                        "<p>이용권은 제묘뮤직 웹사이트의 내 정보에서 구매하고 해지할 수 있습니다.</p>"}},
      {"4", {"회원가입", "<p>제묘뮤직 웹사이트에서 아이디와 비밀번호를 정해 가입하거나, 페이스북 &middot; 트위터 &middot; "
                     "카카오톡 계정으로 바로 로그인할 수 있습니다.</p>"
                     "<div class=\"row\"><a class=\"button\" href=\"/pcplayer/login?provider=O\">카카오톡으로 시작하기</a></div>"}},
      {"5", {"비밀번호 5회 오류", "<p>비밀번호를 5회 이상 잘못 입력하셨습니다. 개인정보 보호를 위해 잠시 후 다시 시도하시거나 "
                            "비밀번호를 재설정해 주세요.</p><div class=\"row\"><a class=\"button\" href=\"/pcplayer/help?page=6\">"
                            "비밀번호 재설정</a></div>"}},
      {"6", {"비밀번호 재설정", "<p>로그인에 10회 연속 실패하여 계정이 보호 중입니다. 가입할 때 등록한 이메일로 재설정 링크를 "
                           "보내 드립니다.</p><form class=\"panel narrow\" onsubmit=\"zemyo.toast('재설정 메일을 보냈습니다.');"
                           "return false\"><label>이메일<input type=\"email\" required></label>"
                           "<button class=\"primary wide\">재설정 메일 받기</button></form>"}},
      {"7", {"아이디/비밀번호 찾기", "<p>가입할 때 등록한 이메일 또는 휴대폰 번호로 아이디를 찾고 비밀번호를 재설정할 수 있습니다.</p>"
                              "<form class=\"panel narrow\" onsubmit=\"zemyo.toast('안내 메일을 보냈습니다.');return false\">"
                              "<label>이메일<input type=\"email\" required></label>"
                              "<button class=\"primary wide\">찾기</button></form>"}},
      {"10", {"플레이어 안내", "<ul><li>웹 페이지의 &#9654; 버튼은 곡을 재생목록에 담고 바로 재생합니다.</li>"
                          "<li>&#43; 버튼은 재생목록에 담기만 합니다.</li>"
                          "<li>Ctrl 키와 마우스 휠로 음량을 바꿀 수 있습니다.</li>"
                          "<li>환경설정에서 단축키와 음질을 바꿀 수 있습니다.</li></ul>"}},
      {"11", {"도움말", "<h2>자주 묻는 질문</h2><dl><dt>곡이 1분만 재생됩니다.</dt><dd>이용권이 없거나 로그인하지 않은 경우 "
                     "미리듣기로 재생됩니다.</dd><dt>재생이 멈추고 보안 문자가 나옵니다.</dt><dd>하루 재생 횟수가 많으면 "
                     "자동 재생을 막기 위해 보안 문자를 확인합니다.</dd><dt>내려받은 곡은 어디에 있나요?</dt><dd>메뉴의 "
                     "&lsquo;받은 폴더 열기&rsquo;에서 확인하세요.</dd></dl>"}},
      {"12", {"1:1 문의하기", "<form class=\"panel\" onsubmit=\"zemyo.toast('문의가 접수되었습니다.');this.reset();"
                          "return false\"><label>제목<input required></label><label>내용<textarea rows=\"6\" required>"
                          "</textarea></label><button class=\"primary\">문의하기</button></form>"}},
  };
  auto it = pages.find(number);
  // "11" is always in the table, so it is always valid here.
  if (it == pages.end()) it = pages.find("11");
  std::string nav = "<ul class=\"chips\">";
  // Pages 4, 5 and 6 are left out of this bar; they can be reached only by their number or by
  // links inside other pages.
  for (const char* n : {"10", "11", "12", "3", "7"})
    nav += std::string("<li><a href=\"/pcplayer/help?page=") + n + "\">" + pages.at(n).first + "</a></li>";
  nav += "<li><a href=\"/pcplayer/terms\">이용약관</a></li></ul>";
  return page(it->second.first, "help", nav + "<h1>" + it->second.first + "</h1>" + it->second.second);
}

std::string termsPage() {
  return page("이용약관", "help",
              "<h1>제묘 이용약관</h1><ol class=\"terms\">"
              "<li><b>목적</b> 이 약관은 제묘뮤직이 제공하는 음악 서비스의 이용 조건과 절차를 정합니다.</li>"
              "<li><b>이용권</b> 회원은 구매한 이용권의 범위에서 곡을 듣고 내려받을 수 있습니다.</li>"
              "<li><b>재생 기록</b> 서비스는 저작권료 정산을 위해 곡의 재생 기록을 수집합니다.</li>"
              "<li><b>계정 보호</b> 비정상적인 반복 재생이 확인되면 보안 문자 확인을 요청할 수 있습니다.</li>"
              "<li><b>개인정보</b> 회원의 개인정보는 개인정보 처리방침에 따라 보호됩니다.</li></ol>");
}

// With no song, this returns the not-found page. The route still sets the 404 status itself.
std::string sharePage(const Catalogue& c, const Song* s, const std::string& link) {
  // The link is escaped both in the input value and in the data-ids of the open button.
  if (!s) return notFoundPage("공유할 곡");
  return page("공유", "",
              "<section class=\"panel narrow\"><h1>곡 공유하기</h1><div class=\"shared\">" + cover(s->albumId, 64, "thumb") +
                  "<div><b>" + escape(s->title) + "</b><br>" + escape(c.artist(s->artistId)->name) +
                  "</div></div><label>공유 링크<input id=\"share-link\" readonly value=\"" + escape(link) +
                  "\"></label><div class=\"row\"><button class=\"primary\" data-copy=\"share-link\">링크 복사</button>"
                  "<button data-app=\"147\" data-ids=\"" + escape(link) + "\">브라우저에서 열기</button></div></section>");
}

// A fixed page: the confirm button sends data-app 209 with data-ids "Y", and cancel returns home.
std::string adultPage() {
  return page("성인 인증", "",
              "<section class=\"panel narrow\"><h1>성인 인증</h1><p class=\"lead\">청소년 이용제한 곡을 들으려면 본인 확인이 "
              "필요합니다. 만 19세 이상임을 확인합니다.</p><div class=\"row\">"
              "<button class=\"primary\" data-app=\"209\" data-ids=\"Y\">인증하기</button>"
              "<a class=\"button\" href=\"/pcplayer\">취소</a></div></section>");
}

// Builds the shared not-found page; what is escaped and goes into its heading.
std::string notFoundPage(const std::string& what) {
  return page("찾을 수 없음", "",
              "<section class=\"panel narrow\"><h1>" + escape(what) + "을(를) 찾을 수 없습니다</h1>"
              "<p class=\"lead\">주소가 바뀌었거나 삭제되었습니다.</p><a class=\"button primary\" href=\"/pcplayer\">홈으로</a>"
              "</section>");
}

// Draws the code as an SVG: six random curves, then one rotated glyph per character. The drawing
// depends only on code and seed, so the same inputs always give the same picture.
std::string checkPicture(const std::string& code, unsigned seed) {
  // This linear congruential step returns bits 16–30 of the new state, a value from 0 to 32767.
  // seed is captured by reference, so each call advances it.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"220\" height=\"70\" viewBox=\"0 0 220 70\">"
      "<rect width=\"220\" height=\"70\" rx=\"8\" fill=\"#f3f1fb\"/>";
  // Each curve starts at a point inside the 220×70 box and has a control point and an end point
  // inside it; the six curves use 36 draws.
  for (int i = 0; i < 6; ++i) {
    svg += "<path d=\"M" + std::to_string(next() % 220) + " " + std::to_string(next() % 70) + " Q" +
           std::to_string(next() % 220) + " " + std::to_string(next() % 70) + " " + std::to_string(next() % 220) + " " +
           std::to_string(next() % 70) + "\" stroke=\"#b9b0e8\" stroke-width=\"2\" fill=\"none\"/>";
  }
  // Characters are spaced 38 apart starting at x 28, so the five digits are centred at 28, 66,
  // 104, 142 and 180.
  for (std::size_t i = 0; i < code.size(); ++i) {
    // The baseline varies from 44 to 52, and the angle below ranges from −15 to 15 degrees,
    // turning around the glyph's own point.
    const int x = 28 + static_cast<int>(i) * 38, y = 48 + static_cast<int>(next() % 9) - 4;
    const int angle = static_cast<int>(next() % 31) - 15;
    svg += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" transform=\"rotate(" +
           std::to_string(angle) + " " + std::to_string(x) + " " + std::to_string(y) +
           ")\" font-family=\"sans-serif\" font-size=\"34\" font-weight=\"700\" fill=\"#3d2f9c\">" + code[i] + "</text>";
  }
  return svg + "</svg>";
}

}  // namespace service::web
