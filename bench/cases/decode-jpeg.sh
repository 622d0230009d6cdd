# Decoding a large baseline 4:2:0 JPEG (the tiled test photo, 5448 × 3576 pixels, quality 90)
# to PPM: our decoder against djpeg (libjpeg-turbo, the fastest peer). Both write to /dev/null;
# ours streams the rows band by band as djpeg does. The note gives one more run of each under
# /usr/bin/time -v: elapsed time and maximum resident size, and both ratios.
BENCH_NAME="decode JPEG 5448x3576 vs djpeg"

bench_setup() {
  need_pkg libjpeg-turbo-progs
  export BENCH_IN="$BENCH_OUT/decode-jpeg-big.jpg"
  [[ -s "$BENCH_IN" ]] || cjpeg -quality 90 -outfile "$BENCH_IN" "$(photo_ppm)"
}

bench_ours() { "$BENCH_BIN/DecodeJpeg" "$BENCH_IN" /dev/null; }

bench_ref() { djpeg -pnm -outfile /dev/null "$BENCH_IN"; }

# time_v <command...>: "seconds kib" of one run, from /usr/bin/time -v.
time_v() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i] }
    /Maximum resident set size/ { m = $2 }
    END { print s, m }'
}

bench_note() {
  local os om rs rm
  read -r os om < <(time_v "$BENCH_BIN/DecodeJpeg" "$BENCH_IN" /dev/null)
  read -r rs rm < <(time_v djpeg -pnm -outfile /dev/null "$BENCH_IN")
  awk -v os="$os" -v om="$om" -v rs="$rs" -v rm="$rm" 'BEGIN {
    printf "time -v: %.2f s vs %.2f s (%.2f x), max resident %.1f MB vs %.1f MB (%.2f x)",
      os, rs, (rs > 0 ? os / rs : 0), om / 1024, rm / 1024, (rm > 0 ? om / rm : 0) }'
}
