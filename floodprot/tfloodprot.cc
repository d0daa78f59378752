// TFloodProt: the nick flood list and the module's instance of it.
#include "floodprot/tfloodprot.h"

#include <unordered_map>

void TFloodProt::AddEntry(std::int32_t time, std::string_view nick) {
  events_.push_back(Event{time, std::string(nick)});
}

void TFloodProt::PurgeOlder(std::int32_t now, std::int32_t window) {
  // Times are arbitrary script numbers: in 32 bits now - time could wrap
  // and keep an ancient event or drop a fresh one.
  events_.remove_if([now, window](const Event& e) {
    return std::int64_t{now} - e.time > window;
  });
}

void TFloodProt::RemoveNick(std::string_view nick) {
  events_.remove_if(
      [nick](const Event& e) { return EqualsNoCase(e.nick, nick); });
}

std::string_view TFloodProt::FindFlooder(std::int32_t threshold) const {
  // Counting from each event to the end of the list gives a nick's largest
  // count at its oldest event, where it is the nick's total. So the first
  // event, oldest first, whose nick's total reaches the threshold is the
  // answer of the quadratic scan, found here in two linear passes.
  NickTable<std::int64_t> totals;
  for (const Event& e : events_) ++totals[e.nick];
  for (const Event& e : events_) {
    if (totals.find(e.nick)->second >= threshold) return e.nick;
  }
  return {};
}

TFloodProt& NickFloodList() {
  static TFloodProt list;
  return list;
}
