# Relayout per edit in an editable viewer (offscreen) on a generated 1 MB document: characters
# typed one at a time at the end of a paragraph in the middle, applied in place (the partial
# relayout of the edited paragraph) against the full load of the new document a host would
# otherwise do (best of three). The ratio is in place against the full load (goal 0.1); the
# ratio against a relayout of the whole scene from the same blocks is printed beside.
BENCH_NAME="in-place edit relayout vs full load"

bench_line() {
  local inc load relayout rload rrelayout partial
  read -r inc load relayout rload rrelayout partial < <("$BENCH_BIN/EditViewer" 2>/dev/null)
  awk "BEGIN{printf \"%9s %9s %7.3f   (whole-scene relayout %ss, %.3f x; %s of the edits partial)\n\", \"$inc\", \"$load\", $inc / $load, \"$relayout\", $inc / $relayout, \"$partial\"}"
}
