# The same photo as decode-jpeg.sh coded progressively: both decoders keep the coefficients of
# the whole frame, neither the whole image.
BENCH_NAME="decode progressive JPEG 5448x3576 vs djpeg"

bench_setup() {
  need_pkg libjpeg-turbo-progs
  export BENCH_IN="$BENCH_OUT/decode-jpeg-big-progressive.jpg"
  [[ -s "$BENCH_IN" ]] || cjpeg -quality 90 -progressive -outfile "$BENCH_IN" "$(photo_ppm)"
}

bench_ours() { "$BENCH_BIN/DecodeJpeg" "$BENCH_IN" /dev/null; }

bench_ref() { djpeg -pnm -outfile /dev/null "$BENCH_IN"; }
