#pragma once
// The HTML of the web host's pages, made from the demo catalogue. Every text that comes from the
// catalogue or the request is escaped; pages load only this host's style sheet and script.
#include <string>
#include <vector>

namespace service {

class Catalogue;
struct Album;
struct Artist;
struct Song;

namespace web {

std::string escape(const std::string& text);
// Percent-encodes for a query value.
std::string queryValue(const std::string& text);

std::string homePage(const Catalogue& catalogue, const std::string& playerVersion);
std::string chartPage(const Catalogue& catalogue);
std::string albumPage(const Catalogue& catalogue, const Album& album);
std::string artistPage(const Catalogue& catalogue, const Artist& artist);
std::string songPage(const Catalogue& catalogue, const Song& song);
std::string searchPage(const Catalogue& catalogue, const std::string& query);
std::string loginPage(const std::string& provider);
std::string checkPage(const std::string& challenge, const std::string& count);
std::string cartPage(const Catalogue& catalogue, const std::vector<std::string>& ids);
std::string purchasePage(const Catalogue& catalogue, const std::vector<std::string>& ids);
std::string helpPage(const std::string& number);
std::string termsPage();
std::string sharePage(const Catalogue& catalogue, const Song* song, const std::string& link);
std::string adultPage();
std::string notFoundPage(const std::string& what);

// The SVG picture of a check code: digits with some noise a person reads easily.
std::string checkPicture(const std::string& code, unsigned seed);

extern const char* const kStyleSheet;
extern const char* const kScript;

}  // namespace web
}  // namespace service
