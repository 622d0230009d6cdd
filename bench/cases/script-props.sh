# Property reads and writes on objects and arrays, our form script engine against mujs on the
# same text.
BENCH_NAME="script: property-heavy vs mujs"

bench_setup() {
  need_pkg mujs
  export BENCH_JS="$BENCH_OUT/script-props.js"
  cat > "$BENCH_JS" <<'JS'
var o = {a: 1, b: 2, c: 3, inner: {v: 0}};
var arr = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0];
for (var i = 0; i < 600000; i++) {
  o.a = (o.b + o.c) % 1000;
  o.b = o.a + 1;
  o.inner.v = o.inner.v + o['c'];
  arr[i % 10] = arr[(i + 1) % 10] + o.a;
}
o.a + o.inner.v + arr.length;
JS
}

bench_ours() { "$BENCH_BIN/RunScript" "$BENCH_JS"; }
bench_ref() { mujs "$BENCH_JS"; }
