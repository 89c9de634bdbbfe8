/*
 * Turns the fault keys of a query string into a FaultPlan and writes a plan back in the same query
 * form. parse reads the query through FormFields without CP949 conversion and skips every key
 * isFaultKey rejects. It fails on the first fault key whose value does not parse. describe emits
 * only the faults that are actually set.
 */
#include "service/fault_plan.h"

#include <charconv>
#include <cstdio>

#include "service/form.h"

namespace service {

namespace {

// Parses the whole string or nothing: "12" passes, while "", "12x" and " 12" fail, and so does
// "-1" for an unsigned type.
template <class T>
bool parseNumber(const std::string& text, T& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Accepts up to 20 characters that strtod consumes entirely, with a result within 0..3600 seconds,
// so "1.5" passes and "7200" fails.
bool parseSeconds(const std::string& text, double& out) {
  if (text.empty() || text.size() > 20) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && out >= 0 && out <= 3600;
}

}  // namespace

bool FaultPlan::isFaultKey(std::string_view key) {
  return key == "drop" || key == "short" || key == "stall" || key == "stall_at" || key == "status" ||
         key == "times" || key == "ranged";
}

std::optional<FaultPlan> FaultPlan::parse(std::string_view query, std::string& error) {
  FaultPlan plan;
  auto form = FormFields::parse(query, false);
  if (!form.valid()) {
    error = form.error();
    return std::nullopt;
  }
  // A fault key given twice is applied twice, so the later value wins.
  for (const auto& [key, value] : form.items()) {
    if (!isFaultKey(key)) continue;
    bool ok = true;
    if (key == "drop") {
      std::uint64_t n = 0;
      ok = parseNumber(value, n);
      plan.dropAfter = n;
    } else if (key == "short") {
      std::uint64_t n = 0;
      ok = parseNumber(value, n);
      plan.shortAfter = n;
    } else if (key == "stall") {
      ok = parseSeconds(value, plan.stallSeconds);
    } else if (key == "stall_at") {
      std::uint64_t n = 0;
      ok = parseNumber(value, n);
      plan.stallAt = n;
    } else if (key == "status") {
      int code = 0;
      // Only 100..599 is accepted; a rejected code is stored but discarded with the plan by the
      // error return.
      ok = parseNumber(value, code) && code >= 100 && code <= 599;
      plan.status = code;
    } else if (key == "ranged") {
      ok = value == "1" || value == "0";
      // Any value other than "1" or "0" is an error rather than false.
      plan.rangedOnly = value == "1";
    } else if (key == "times") {
      int n = 0;
      ok = parseNumber(value, n) && n >= 0;
      plan.times = n;
    }
    if (!ok) {
      error = "bad value for fault '" + key + "': '" + value + "'";
      return std::nullopt;
    }
  }
  return plan;
}

std::string FaultPlan::describe() const {
  std::string out;
  auto add = [&](const std::string& item) {
    if (!out.empty()) out += '&';
    out += item;
  };
  if (status) add("status=" + std::to_string(*status));
  if (dropAfter) add("drop=" + std::to_string(*dropAfter));
  if (shortAfter) add("short=" + std::to_string(*shortAfter));
  // stall_at is only written alongside a stall; %g prints 1.5 as "1.5" and 2.0 as "2".
  if (stallSeconds > 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", stallSeconds);
    add(std::string("stall=") + buf);
    if (stallAt) add("stall_at=" + std::to_string(*stallAt));
  }
  // times and ranged only qualify a fault, so they are written only after one; a plan holding only
  // times=2 describes as "".
  if (times && !out.empty()) add("times=" + std::to_string(*times));
  if (rangedOnly && !out.empty()) add("ranged=1");
  return out;
}

}  // namespace service
