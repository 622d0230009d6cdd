# A counting loop with arithmetic and a string built up, run by our form script engine and by
# mujs (the small embeddable interpreter a user would otherwise pick) on the same text.
BENCH_NAME="script: loop-heavy vs mujs"

bench_setup() {
  need_pkg mujs
  export BENCH_JS="$BENCH_OUT/script-loop.js"
  cat > "$BENCH_JS" <<'JS'
var s = 0, t = '';
for (var i = 0; i < 3000000; i++) {
  s = (s + i * 7) % 1000003;
  if ((i & 1023) == 0) t = t + (s & 7);
}
s + ':' + t.length;
JS
}

bench_ours() { "$BENCH_BIN/RunScript" "$BENCH_JS"; }
bench_ref() { mujs "$BENCH_JS"; }
