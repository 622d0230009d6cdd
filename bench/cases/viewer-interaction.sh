# The HTML viewer in use, offscreen, on a generated 1 MB document in an 800 x 600 viewer against
# headless Chromium on the same page in an 800 x 600 frame (timed in the page): select-all and
# copy (selectAllChildren(body), toString()), the link under every point of a 4 px grid
# (elementFromPoint().closest('a')), 20 drags across the visible band (caretRangeFromPoint,
# setBaseAndExtent, toString()) and 20 copies of that selection (toString(), cloneContents()
# serialised); and scrolling a 30,000 px page by 100 painted steps against QTextBrowser, time
# per frame. The ratio is select-all and copy against Chromium; the others are printed beside.
BENCH_NAME="viewer select-all and copy vs Chromium"

bench_setup() {
  need_pkg chromium
}

bench_line() {
  local hit chit all call drag cdrag copy ccopy frame qframe
  read -r hit chit all call drag cdrag copy ccopy frame qframe < <("$BENCH_BIN/ViewerInteraction")
  awk "BEGIN{printf \"%9s %9s %7.2f   (hit tests %ss vs %ss, %.2f x; drags %ss vs %ss, %.2f x; copies %ss vs %ss, %.2f x; scroll frame %ss vs QTextBrowser %ss, %.2f x)\n\", \"$all\", \"$call\", $all / $call, \"$hit\", \"$chit\", $hit / $chit, \"$drag\", \"$cdrag\", $drag / $cdrag, \"$copy\", \"$ccopy\", $copy / $ccopy, \"$frame\", \"$qframe\", $frame / $qframe}"
}
