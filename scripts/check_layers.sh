#!/bin/sh
# The includes point one way: util/ and include/ at the bottom, then vocab/
# (which may also take the stat constants of nicksys/statvalue.h), the units
# (nicksys/, inttable/, floodprot/, random/), and host/ above them; no unit,
# no tool and not the command-line host includes host/.
# Usage: check_layers.sh [SOURCE_DIR]. Prints every include that breaks
# this, and exits 1 when there is one.
cd "${1:-.}" || exit 2
# Each rule prints its offending lines, marked with the rule.
hits=$(
  grep -rnE '^#include "[a-z_]+/' util include | grep -v '#include "util/' |
    sed 's|$|    <- util/ and include/ include nothing of the project above them|'
  grep -rnE '^#include "(nicksys|inttable|floodprot|random|host|tools|cli)/' vocab |
    grep -v '#include "nicksys/statvalue.h"' |
    sed 's|$|    <- vocab/ includes util/ and the stat constants only|'
  grep -rnE '^#include "(vocab|host|tools|cli)/' nicksys inttable floodprot random |
    sed 's|$|    <- the units include no layer above them|'
  grep -rnE '^#include "host/' tools cli |
    sed 's|$|    <- the tools and the command-line host do not include host/|'
)
[ -z "$hits" ] && exit 0
printf '%s\n' "$hits"
exit 1
