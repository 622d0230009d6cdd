# Filling 200 text fields of a 8-page form from an FDF file and saving, against pdftk fill_form
# with the same FDF (both build appearances for the new values).
BENCH_NAME="fill 200 fields + save vs pdftk fill_form"

bench_setup() {
  need_pkg pdftk-java
  export BENCH_IN="$BENCH_OUT/fill-form.pdf" BENCH_FDF="$BENCH_OUT/fill-form.fdf"
  "$BENCH_BIN/FillForm" --make 200 "$BENCH_IN" "$BENCH_FDF"
}

bench_ours() { "$BENCH_BIN/FillForm" "$BENCH_IN" "$BENCH_FDF" "$BENCH_OUT/fill-form-ours.pdf"; }

bench_ref() { pdftk "$BENCH_IN" fill_form "$BENCH_FDF" output "$BENCH_OUT/fill-form-ref.pdf"; }
