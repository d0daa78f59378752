#!/bin/sh
# Opens a leaderboard page in headless Chromium, checks the rows it renders
# against the data, and saves a screenshot of it.
#   leaderboard_browser.sh TESTDATA SCREENSHOT PROGRAM...
# Exits 77 (skipped) when Chromium is not installed.
set -u
data=$1
shot=$2
shift 2
prog="$*"
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "SKIPPED: Chromium is not installed (Debian: apt-get install chromium)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# shellcheck disable=SC2086
$prog import "$data/players.json" --out db.dat || exit 1
# shellcheck disable=SC2086
$prog leaderboard db.dat --stat scores --mod --top 4 --html top.html || exit 1

# A profile of its own each time, nothing fetched or synced; the sandbox
# needs an unprivileged user, so root goes without it.
set -- --headless --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --hide-scrollbars \
  --user-data-dir="$work/profile"
[ "$(id -u)" -eq 0 ] && set -- "$@" --no-sandbox
url="file://$work/top.html"

"$browser" "$@" --dump-dom "$url" >dom.html 2>browser.log || {
  echo "FAIL: chromium could not render the page" >&2
  tail -5 browser.log >&2
  exit 1
}
# One line per rendered row: place, name, title, value, games.
sed -n 's|.*<tr class="row" data-place="\([0-9]*\)"><td class="place">[0-9]*</td><td class="name">\([^<]*\)</td><td class="title">\([^<]*\)</td><td class="value">\([^<]*\)</td><td class="games">\([^<]*\)</td></tr>.*|\1\|\2\|\3\|\4\|\5|p' \
  dom.html >rows
# Scores per game of the five players of players.json: Dan 40/2, Boris
# 95/5, Ann 120/14, Cid 120/30, Eve -10/1; Ann and Cid show their titles
# (Cid's from the group Staff).
cat >want <<'ROWS'
1|-=Dan=-||20.000|2
2|Борис||19.000|5
3|Ann|Мафиози|8.571|14
4|Cid|Админ|4.000|30
ROWS
if ! cmp -s rows want; then
  echo "FAIL: the rendered rows differ from the data" >&2
  diff want rows >&2
  exit 1
fi
bars=$(grep -c '<g class="bar"' dom.html)
if [ "$bars" -ne 4 ]; then
  echo "FAIL: $bars bars in the chart, expected 4" >&2
  exit 1
fi

"$browser" "$@" --window-size=800,560 --screenshot="$shot" "$url" >/dev/null 2>>browser.log
if [ ! -s "$shot" ]; then
  echo "FAIL: no screenshot" >&2
  exit 1
fi
echo "rendered 4 rows as the data has them; screenshot: $shot"
