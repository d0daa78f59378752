// Every getter of the player database asked through the command runner,
// with the questions derived from the database's contents: each record by
// `getname`, each group by `getgroup`, each ranking position, each eaddress
// entry, and for each of them every statistic of the catalogue and every
// privilege, setting and lockset name. Two states answer alike exactly when
// their transcripts are equal. REQUIRES: the module is loaded.
#ifndef NICKSYS_FUZZ_GETTERS_H_
#define NICKSYS_FUZZ_GETTERS_H_

#include <string>

enum class GetterScope {
  kAll,     // everything the database answers
  kStored,  // without what the file does not keep: curnick, curaddress,
            // identify and the lookup by current nick that reads them
};

// How many of the catalogue's names each record and group is asked about.
enum class GetterNames {
  kEvery,    // every statistic, privilege, setting and lockset name
  kSampled,  // two names of each list (the profile texts too), the next two
             // for the next record or group: a few questions a record, for
             // a check that also compares the saved bytes, which hold every
             // value, so that the getters need only show that the values
             // are found by their names
};

// The transcript: one line "command data => code [answer]" per question.
std::string AskEveryGetter(GetterScope scope, GetterNames names = GetterNames::kEvery);

#endif  // NICKSYS_FUZZ_GETTERS_H_
