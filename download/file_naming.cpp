#include "download/file_naming.h"

#include <array>
#include <cctype>

#include "settings/global.h"

NamingOptions NamingOptions::fromSettings() {
  const auto& g = Global::instance();
  return {g.useAlbumNameAsFileName_, g.useCDNoAsFileName_, g.useArtistNameAsFileName_, g.useTrackNoAsFileName_,
          g.createArtistFolder_};
}

namespace {

bool forbidden(unsigned char c) {
  // Separators and the characters other systems reserve in names, and every control byte.
  return c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
         c == '<' || c == '>' || c == '|';
}

// Length of the valid UTF-8 sequence at `s[i]`, 0 when it is not one.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are not characters.
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  // C1 controls are control bytes too.
  if (cp >= 0x80 && cp < 0xA0) return 0;
  return n;
}

bool isDeviceName(std::string_view stem) {
  std::string upper;
  for (char c : stem) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  static constexpr std::array<std::string_view, 4> plain{"CON", "PRN", "AUX", "NUL"};
  for (auto d : plain)
    if (upper == d) return true;
  return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

std::string safeNameComponent(std::string_view text, bool allowEmpty) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (!forbidden(c)) out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const std::size_t n = utf8Length(text, i);
    if (n == 0) {
      out.push_back('_');
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  // Cut on a character boundary: a continuation byte never starts the cut-off part.
  if (out.size() > kMaxNameBytes) {
    std::size_t cut = kMaxNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  auto trimBack = [&] {
    while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  };
  trimBack();
  std::size_t lead = 0;
  while (lead < out.size() && out[lead] == ' ') ++lead;
  out.erase(0, lead);
  // A leading dot hides the file, and "." and ".." name folders: the dots become "_".
  for (std::size_t i = 0; i < out.size() && out[i] == '.'; ++i) out[i] = '_';
  if (out.empty()) return allowEmpty ? out : std::string("_");
  const auto dot = out.find('.');
  if (isDeviceName(std::string_view(out).substr(0, dot))) out.insert(0, "_");
  return out;
}

std::string safeExtension(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) out.push_back(c);
    if (out.size() == 10) break;
  }
  return out;
}

ComposedName composeFileName(const std::string& songName, const FileInformation& info, const NamingOptions& options) {
  std::string stem = songName;
  auto prepend = [&](bool on, const std::string& part) {
    if (on && !part.empty()) stem = part + "_" + stem;
  };
  prepend(options.trackNumber, info.albumTrack);
  prepend(options.artistName, info.artistTitle);
  prepend(options.cdNumber, info.cdNumber);
  prepend(options.albumName, info.albumTitle);

  ComposedName out;
  const std::string extension = safeExtension(info.fileType);
  // The stem is made safe on its own so a cut for length never eats the extension.
  std::string safeStem = safeNameComponent(stem);
  if (extension.empty()) {
    out.fileName = safeStem;
  } else {
    // A name like "." would end as "_.mp3" anyway; trailing dots of the stem are already gone.
    out.fileName = safeStem + "." + extension;
  }

  if (options.artistFolder) {
    std::string folder = info.artistTitle;
    if (!info.albumTitle.empty()) folder += (folder.empty() ? "" : "_") + info.albumTitle;
    out.subFolder = safeNameComponent(folder, true);
  }
  return out;
}

std::string exampleFileName(const NamingOptions& options) {
  std::string example = "곡명";
  if (options.trackNumber) example = "트랙번호_" + example;
  if (options.artistName) example = "아티스트명_" + example;
  if (options.cdNumber) example = "CD번호_" + example;
  if (options.albumName) example = "앨범명_" + example;
  return example;
}

std::string numberedName(const std::string& fileName, int n) {
  if (n <= 0) return fileName;
  const auto dot = fileName.rfind('.');
  const std::string suffix = " (" + std::to_string(n) + ")";
  if (dot == std::string::npos || dot == 0) return fileName + suffix;
  return fileName.substr(0, dot) + suffix + fileName.substr(dot);
}
