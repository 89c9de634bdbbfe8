/*
 * Implements the tool's window side by turning each call the engine makes on its window into one
 * flushed stdout line, printed under one shared lock through printLine. Dialog calls answer at
 * once with a fixed choice: a retry is refused, a confirmation is accepted and the sign-in notice
 * is cancelled. post both prints a message and hands it to the platform message loop, so a derived
 * window still receives it in handleMessage, while send only prints. Script data goes through
 * withoutSecrets before printing, which masks the string values of token-like keys.
 */
#include "tools/printing_window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>

#include "app/core/window_messages.h"
#include "store/play_item.h"

namespace tool {

void printLine(const char* fmt, const std::string& a, const std::string& b) {
  // A function-local static lock serialises every caller, so lines from engine threads do not
  // interleave.
  static std::mutex m;
  std::lock_guard lock(m);
  // fmt takes at most two %s, filled from a and b; unused arguments are ignored.
  std::printf(fmt, a.c_str(), b.c_str());
  std::fflush(stdout);
}

std::string oneLine(std::string text) {
  // Each newline becomes the two characters backslash and n; other control characters are kept.
  for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "\\n");
  return text;
}

void PrintingWindow::showMessage(const std::string& text) { printLine("message \"%s\"\n", oneLine(text)); }

bool PrintingWindow::showMessageWithRetry(const std::string& text, const std::string& button) {
  printLine("message \"%s\" [%s] -> not chosen\n", oneLine(text), button);
  return false;
}

bool PrintingWindow::confirm(const std::string& text, const std::string& ok, const std::string&) {
  printLine("confirm \"%s\" -> %s\n", oneLine(text), ok);
  return true;
}

void PrintingWindow::post(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) {
  printLine("post %s\n", describe(msg, w, l));
  // Also delivered to the loop, so handleMessage in a derived window sees it; send has no such
  // delivery.
  platform::postMessage(hwnd, msg, w, l);
}

void PrintingWindow::send(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) {
  printLine("send %s\n", describe(msg, w, l));
}

namespace {

// The end of the JSON string that starts at `open` (a quote): the index of its closing quote.
std::size_t stringEnd(const std::string& text, std::size_t open) {
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    // A backslash skips the character after it, so an escaped quote does not end the string; no
    // closing quote gives npos.
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return i;
  }
  return std::string::npos;
}

bool secretKey(std::string key) {
  // Lower-cased first, so "MemToken" and "PASSWORD" both match; a key containing any of the words
  // counts.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"token", "password", "uxslk", "secret"})
    if (key.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

std::string withoutSecrets(std::string json) {
  // "MemToken":"..." (the member's session token, in the sign-in data the page receives) and any
  // other token-like value: a terminal's scroll-back or a pasted log must not carry them.
  std::string out;
  std::size_t pos = 0;
  while (pos < json.size()) {
    const std::size_t open = json.find('"', pos);
    if (open == std::string::npos) break;
    const std::size_t close = stringEnd(json, open);
    if (close == std::string::npos) break;
    // Everything up to and including this string is copied as it is, whether the string is a key
    // or a value.
    out.append(json, pos, close + 1 - pos);
    pos = close + 1;
    // A key is followed by ':' and, for the values hidden here, a string.
    std::size_t colon = json.find_first_not_of(" \t\r\n", pos);
    // No ':' after it means the string was a value or an array item, so scanning goes on after it.
    if (colon == std::string::npos || json[colon] != ':') continue;
    std::size_t value = json.find_first_not_of(" \t\r\n", colon + 1);
    // A matching key whose value is a number, object or anything other than a string is left as it
    // is.
    if (value == std::string::npos || json[value] != '"' || !secretKey(json.substr(open + 1, close - open - 1))) continue;
    const std::size_t valueEnd = stringEnd(json, value);
    if (valueEnd == std::string::npos) break;
    // Keeps the colon and spacing, then writes the mask: {"MemToken" : "abc"} becomes {"MemToken"
    // : "***"}.
    out.append(json, pos, value - pos);
    out += "\"***\"";
    pos = valueEnd + 1;
  }
  // The text after the last string, or from an unterminated string on, is copied unchanged.
  out.append(json, std::min(pos, json.size()), std::string::npos);
  return out;
}

void PrintingWindow::callScript(const std::string& code, const std::string& data) {
  printLine("script fnGoMenu(\"%s\", \"%s\")\n", code, withoutSecrets(data));
}

void PrintingWindow::setWaitCursor(bool on) { printLine("wait-cursor %s\n", on ? "on" : "off"); }
void PrintingWindow::showLoginDialog() { printLine("sign-in dialog\n"); }
void PrintingWindow::closeLoginDialog() { printLine("sign-in dialog closed\n"); }
void PrintingWindow::focusLoginField(LoginField f) { printLine("focus %s\n", f == LoginField::Id ? "id" : "password"); }

core::DialogEnd PrintingWindow::showLoginNotice(bool& dontShowToday) {
  printLine("sign-in notice -> cancel\n");
  // The notice always ends as cancelled, with the don't-show-today box unticked.
  dontShowToday = false;
  return core::DialogEnd::Cancel;
}

void PrintingWindow::setLikeHint(const std::string& text) { printLine("like hint \"%s\"\n", text); }
void PrintingWindow::showStoppedState() { printLine("controls stopped\n"); }
void PrintingWindow::showSongStarted(PlayItem* item) { printLine("now playing %s %s\n", item->mediaId_, item->title_); }
void PrintingWindow::showSongNotification(PlayItem* item) {
  printLine("notification %s - %s\n", item->artist_, item->title_);
}
void PrintingWindow::showPreviewNotice() { printLine("preview notice\n"); }
void PrintingWindow::notifyDeskBand(bool playing) { printLine("desk band %s\n", playing ? "playing" : "paused"); }

std::string PrintingWindow::describe(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) {
  char text[96];
  // Item pointers are not shown: they differ from run to run.
  std::snprintf(text, sizeof text, "0x%X wParam=%lu lParam=%ld", msg, static_cast<unsigned long>(w),
                msg == core::UM_PLAY_ITEM || msg == core::UM_LYRICS_READY ? 0L : static_cast<long>(l));
  return text;
}

}  // namespace tool
