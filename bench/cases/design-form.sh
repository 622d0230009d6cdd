# Creating 1,000 text fields with the form designer, importing an FDF for them and saving,
# against pdftk fill_form filling the same FDF into the same form made beforehand.
BENCH_NAME="create 1000 fields + import FDF + save vs pdftk fill_form"

bench_setup() {
  need_pkg pdftk-java
  export BENCH_IN="$BENCH_OUT/design-form.pdf" BENCH_FDF="$BENCH_OUT/design-form.fdf"
  "$BENCH_BIN/DesignForm" --make 1000 "$BENCH_IN" "$BENCH_FDF"
}

bench_ours() { "$BENCH_BIN/DesignForm" 1000 "$BENCH_FDF" "$BENCH_OUT/design-form-ours.pdf"; }

bench_ref() { pdftk "$BENCH_IN" fill_form "$BENCH_FDF" output "$BENCH_OUT/design-form-ref.pdf"; }
