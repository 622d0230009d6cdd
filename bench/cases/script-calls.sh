# Recursive and nested function calls with closures, our form script engine against mujs on
# the same text.
BENCH_NAME="script: call-heavy vs mujs"

bench_setup() {
  need_pkg mujs
  export BENCH_JS="$BENCH_OUT/script-calls.js"
  cat > "$BENCH_JS" <<'JS'
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
function adder(k) { return function (x) { return x + k; }; }
var add3 = adder(3), total = 0;
for (var i = 0; i < 300000; i++) total = add3(total) % 65521;
fib(25) + total;
JS
}

bench_ours() { "$BENCH_BIN/RunScript" "$BENCH_JS"; }
bench_ref() { mujs "$BENCH_JS"; }
