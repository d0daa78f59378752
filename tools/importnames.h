// The checks of names that a load makes, applied to the file import has
// built: unique record and group names, and a ranking that holds every
// record's name once, byte for byte.
#ifndef NICKSYS_TOOLS_IMPORTNAMES_H_
#define NICKSYS_TOOLS_IMPORTNAMES_H_

#include "tools/cp1251.h"
#include "tools/importfields.h"
#include "tools/importimage.h"

// Adds a problem for each name the loader would refuse; `encoding` is the
// one the names were read in, for showing them.
void CheckNames(const ImportImage& img, TextEncoding encoding, Problems& problems);

#endif  // NICKSYS_TOOLS_IMPORTNAMES_H_
