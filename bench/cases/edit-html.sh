# Editing a generated 200 KB document: 2,000 characters typed one at a time with a paragraph
# break every 80 (ToHtml after every step), and 1,000 ranges made bold, against Chromium's
# contenteditable with execCommand('insertText') / ('insertParagraph') and execCommand('bold')
# at the same places, timed in the page (best of three each). The ratio is typing against
# Chromium; bold's ratio and typing without ToHtml are printed beside.
BENCH_NAME="typing with ToHtml vs Chromium execCommand"

bench_setup() {
  need_pkg chromium
}

bench_line() {
  local typing bold ctyping cbold bare
  read -r typing bold ctyping cbold bare < <("$BENCH_BIN/EditHtml")
  awk "BEGIN{printf \"%9s %9s %7.3f   (bold %ss vs %ss, %.3f x; typing without ToHtml %ss)\n\", \"$typing\", \"$ctyping\", $typing / $ctyping, \"$bold\", \"$cbold\", $bold / $cbold, \"$bare\"}"
}
