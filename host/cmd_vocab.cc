// Handlers of the vocabulary commands: iscorrectstat,
// getstatcomment, iscorrectpriv. Each row takes one required word, so the
// runner has already answered RC_HALT for a missing name.
#include "host/command.h"
#include "host/handlers.h"
#include "vocab/privnames.h"
#include "vocab/statcatalogue.h"

// "1" for a catalogue name (`scores` and `k` included), else "0".
int RunIsCorrectStat(CommandCall& call) {
  return call.Int(IsCorrectStat(call.word[0]) ? 1 : 0);
}

// The name's Windows-1251 comment, or the empty text for a name without one.
int RunGetStatComment(CommandCall& call) {
  char comment[kStatCommentBufSize];
  return call.Text(StatComment(call.word[0], comment));
}

// "1" for one of the 30 privilege names, else "0".
int RunIsCorrectPriv(CommandCall& call) {
  return call.Int(IsCorrectPriv(call.word[0]) ? 1 : 0);
}
