#!/bin/sh
# Opens leaderboard pages in headless Chromium: checks the rows it renders
# against the data, that each page fits a window 1,280 and 375 pixels wide
# whatever the names, with the chart's labels readable and whole, that the
# chart is well-formed XML (python3's parser) with no control character in
# it, and that an empty database says so; saves a screenshot of the first.
#   leaderboard_browser.sh TESTDATA SCREENSHOT PROGRAM...
# Exits 77 (skipped) when Chromium or python3 is not installed.
set -u
data=$1
shot=$2
shift 2
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "SKIPPED: Chromium is not installed (Debian: apt-get install chromium)"
  exit 77
fi
if ! command -v python3 >/dev/null; then
  echo "SKIPPED: python3 is not installed (Debian: apt-get install python3)"
  exit 77
fi
. "$(dirname "$0")/../../tests/testlib.sh"

# shellcheck disable=SC2086
$prog import "$data/players.json" --out db.dat || exit 1
# shellcheck disable=SC2086
$prog leaderboard db.dat --stat scores --mod --top 4 --html top.html || exit 1
# Twelve players, among them a name and a title of 499 bytes, a name of 499
# Cyrillic letters, one with control bytes and one with markup.
# shellcheck disable=SC2086
$prog import "$data/leaderboard_names.json" --out names.dat || exit 1
# shellcheck disable=SC2086
$prog leaderboard names.dat --stat scores --top 12 --html names.html || exit 1
: >empty.dat
# shellcheck disable=SC2086
$prog leaderboard empty.dat --stat scores --html empty.html || exit 1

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
  fail "the rendered rows differ from the data"
  diff want rows >&2
fi
bars=$(grep -c '<g class="bar"' dom.html)
[ "$bars" -eq 4 ] || fail "$bars bars in the chart, expected 4"

# The chart of each page is XML; no text in it, or in the table, holds a
# control character (a byte that is one shows as U+FFFD, as in the CSV);
# the long names and titles are whole in their tooltips.
python3 - top.html names.html <<'PY' || failed=1
import re, sys, xml.etree.ElementTree as ET
ok = True
def fail(what):
    global ok
    print("FAIL: " + what, file=sys.stderr)
    ok = False
for page in sys.argv[1:]:
    text = open(page, encoding="utf-8").read()
    svg = re.search(r"<svg.*?</svg>", text, re.S)
    if not svg:
        fail(page + ": no chart")
        continue
    try:
        ET.fromstring(svg.group(0))
    except ET.ParseError as e:
        fail(page + ": the chart is not XML: " + str(e))
    if re.search("[\x00-\x08\x0b\x0c\x0e-\x1f\x7f-\x9f]", text):
        fail(page + ": a control character went into the page")
names = open("names.html", encoding="utf-8").read()
for whole in ("W" * 499, "T" * 499, "Ж" * 499):
    if names.count('title="%s"' % whole) != 1:
        fail("names.html: the whole %s... is not in a cell's tooltip" % whole[0])
    if names.count("<title>%s</title>" % whole) != (0 if whole[0] == "T" else 1):
        fail("names.html: the whole %s... is not in its bar's tooltip" % whole[0])
if "Ctl\ufffd\ufffd[31m\ufffdx" not in names:
    fail("names.html: the control bytes of a name do not show as U+FFFD")
if "&lt;b&gt;&amp;&quot;&#39;" not in names:
    fail("names.html: the markup of a name is not escaped")
sys.exit(0 if ok else 1)
PY

# Each page inside a frame of each width (a window cannot be made narrower
# than 500 pixels), measured by a script that the page's own policy would
# refuse, so it runs on a copy without it. One line each: the page's
# width, the right edge of its rightmost element, the smallest text of the
# chart in pixels, and the chart's texts that stick out of it or overlap.
cat >measure.js <<'JS'
(function () {
  var right = 0, font = 1e9, outside = 0, overlaps = 0;
  document.querySelectorAll('body *').forEach(function (e) {
    var r = e.getBoundingClientRect();
    if (r.width > 0 && r.right > right) right = r.right;
  });
  document.querySelectorAll('svg.chart').forEach(function (svg) {
    var box = svg.getBoundingClientRect();
    svg.querySelectorAll('g.bar').forEach(function (g) {
      var texts = g.querySelectorAll('text'), rects = [];
      texts.forEach(function (t) {
        font = Math.min(font, parseFloat(getComputedStyle(t).fontSize) * t.getScreenCTM().a);
        var r = t.getBoundingClientRect();
        if (r.left < box.left - 0.5 || r.right > box.right + 0.5) outside++;
        rects.push(r);
      });
      if (rects.length === 2 && rects[0].right > rects[1].left) overlaps++;
    });
  });
  parent.postMessage([window.innerWidth, document.documentElement.scrollWidth,
                      Math.ceil(right), font === 1e9 ? 0 : Math.floor(font),
                      outside, overlaps].join(' '), '*');
})();
JS
for page in top names empty; do
  sed -e '/Content-Security-Policy/d' -e 's|</body>|<script src="measure.js"></script></body>|' \
    "$page.html" >"measured-$page.html"
  for width in 1280 375; do
    cat >frame.html <<HTML
<!DOCTYPE html><html><body style="margin:0"><pre id="got">none</pre>
<script>addEventListener('message', function (e) { document.getElementById('got').textContent = e.data; });</script>
<iframe src="measured-$page.html" width="$width" height="900" style="border:0"></iframe></body></html>
HTML
    got=$("$browser" "$@" --window-size=1400,1000 --virtual-time-budget=5000 \
            --dump-dom "file://$work/frame.html" 2>>browser.log |
          sed -n 's|.*<pre id="got">\([^<]*\)</pre>.*|\1|p')
    read -r window wide right font outside overlaps <<GOT
$got
GOT
    echo "$page at $width: $got"
    if [ "$window" != "$width" ]; then
      fail "$page.html at $width px: not measured ($got)"
    else
      [ "$wide" -le "$width" ] || fail "$page.html at $width px: laid out $wide px wide"
      [ "$right" -le "$width" ] || fail "$page.html at $width px: content ends at $right px"
      if [ "$page" != empty ]; then
        [ "$font" -ge 11 ] || fail "$page.html at $width px: the chart's labels are $font px"
        [ "$outside" -eq 0 ] || fail "$page.html at $width px: $outside chart texts cut off"
        [ "$overlaps" -eq 0 ] || fail "$page.html at $width px: $overlaps labels overlap values"
      fi
    fi
  done
done
grep -q '<p class="empty">There are no players yet.</p>' empty.html ||
  fail "the page of an empty database does not say there are no players"

"$browser" "$@" --window-size=800,560 --screenshot="$shot" "$url" >/dev/null 2>>browser.log
[ -s "$shot" ] || fail "no screenshot"
[ "$failed" -eq 0 ] || exit 1
echo "rendered the rows as the data has them, every page fits 1280 and 375 px; screenshot: $shot"
