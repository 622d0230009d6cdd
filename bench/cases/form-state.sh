# A generated form of 2,000 controls (text with patterns and lengths, numbers, dates, e-mails,
# URLs, checkboxes, radios, selects, text areas, ranges): the form state loaded, every control's
# snapshot with its validity taken and the submission built, against npm jsdom building the
# document, reading every control's value, validity, message and willValidate, and making
# FormData and its URLSearchParams (both warm, best of three).
BENCH_NAME="form state: load, snapshots, submission vs jsdom"

bench_setup() {
  need_pkg nodejs
  export BENCH_NPM
  BENCH_NPM=$(npm root -g)
}

bench_line() {
  local ours ref page
  page="$BENCH_OUT/form-state.html"
  ours=$("$BENCH_BIN/FormState" "$page")
  ref=$(node "$ROOT/bench/jsdom-forms.mjs" "$BENCH_NPM" "$page" | awk '{print $1}')
  awk "BEGIN{printf \"%9s %9s %7.3f\n\", \"$ours\", \"$ref\", $ours / $ref}"
}
