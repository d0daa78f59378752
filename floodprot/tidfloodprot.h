// TIdFloodProt: the id flood list, recent messages of the scripts' senders
// (an id and a text each) in the order recorded, and the module-level list
// behind the commands.
#ifndef NICKSYS_FLOODPROT_TIDFLOODPROT_H_
#define NICKSYS_FLOODPROT_TIDFLOODPROT_H_

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>

// Invariants: messages_ holds the recorded messages from the oldest (front)
// to the youngest (back), each with its own copies of the id and the text
// as sent; only PurgeOlder and RemoveId take messages out. Ids compare with
// the ASCII letters folded, texts byte for byte. An allocation failure
// throws std::bad_alloc and leaves the list as it was.
class TIdFloodProt {
 public:
  TIdFloodProt() = default;                     // empty
  TIdFloodProt(const TIdFloodProt&) = delete;
  TIdFloodProt& operator=(const TIdFloodProt&) = delete;

  std::size_t Size() const { return messages_.size(); }
  // Forgets every event (for a fresh start within one process, as tests
  // and the fuzzers need).
  void Clear() { messages_.clear(); }

  // Appends a message of `id` with `text` at `time` as the youngest.
  void AddEntry(std::int32_t time, std::string_view id, std::string_view text);

  // Removes every message, of any id, with now - time > window, the
  // difference taken exactly (64 bits); a message exactly `window` old stays.
  void PurgeOlder(std::int32_t now, std::int32_t window);

  // Removes every message whose id equals `id`, ASCII letters folded.
  void RemoveId(std::string_view id);

  // Among the ids whose newest messages, at least `threshold` of them in a
  // row (other ids' messages between them do not count), carry one text,
  // the id whose oldest message is the oldest, spelled as in that message;
  // the empty text when there is none. A threshold of 1 or less answers the
  // oldest message's id of a non-empty list. The view stays valid until the
  // list changes.
  std::string_view FindIdFlooder(std::int32_t threshold) const;

 private:
  struct Message {
    std::int32_t time;     // as the script sent it
    std::string id;        // as the script spelled it
    std::string text;      // the whole rest of the line, spaces included
  };

  std::list<Message> messages_;   // oldest first
};

// The module's id flood list: empty when the module is loaded, never
// emptied by UnloadDll, released when the module leaves the process.
TIdFloodProt& IdFloodList();

#endif  // NICKSYS_FLOODPROT_TIDFLOODPROT_H_
