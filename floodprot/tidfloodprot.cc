// TIdFloodProt: the id flood list and the module's instance of it.
#include "floodprot/tidfloodprot.h"

#include <unordered_map>

#include "floodprot/tfloodprot.h"   // NickTable
#include "util/asciifold.h"

void TIdFloodProt::AddEntry(std::int32_t time, std::string_view id,
                            std::string_view text) {
  messages_.push_back(Message{time, std::string(id), std::string(text)});
}

void TIdFloodProt::PurgeOlder(std::int32_t now, std::int32_t window) {
  // As in the nick list: exact in 64 bits, whatever the script's numbers.
  messages_.remove_if([now, window](const Message& m) {
    return std::int64_t{now} - m.time > window;
  });
}

void TIdFloodProt::RemoveId(std::string_view id) {
  messages_.remove_if(
      [id](const Message& m) { return EqualsNoCase(m.id, id); });
}

std::string_view TIdFloodProt::FindIdFlooder(std::int32_t threshold) const {
  // The scan from a message E to the end ends with the length of the id's
  // last run of equal texts from E on, less one, and asks for threshold - 1.
  // From the id's oldest message that run is the id's whole trailing run,
  // the longest any of its messages sees. So the answer of the quadratic
  // scan is the first message, oldest first, whose id's trailing run reaches
  // the threshold: two linear passes, compared in 64 bits so that no
  // threshold overflows.
  struct Run {
    std::string_view text;    // text of the id's newest message so far
    std::int64_t length = 0;  // equal texts in a row ending there
  };
  NickTable<Run> runs;
  for (const Message& m : messages_) {
    Run& run = runs[m.id];
    if (run.length > 0 && run.text == m.text) {
      ++run.length;
    } else {
      run.text = m.text;
      run.length = 1;
    }
  }
  for (const Message& m : messages_) {
    if (runs.find(m.id)->second.length >= threshold) return m.id;
  }
  return {};
}

TIdFloodProt& IdFloodList() {
  static TIdFloodProt list;
  return list;
}
