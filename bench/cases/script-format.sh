# A form-formatting workload (number formatting, regular expressions, dates and string methods)
# run by our form script engine and by mujs on the same text.
BENCH_NAME="script: form formatting vs mujs"

bench_setup() {
  need_pkg mujs
  export BENCH_JS="$BENCH_OUT/script-format.js"
  cat > "$BENCH_JS" <<'JS'
var out = 0;
for (var i = 0; i < 40000; i++) {
  var v = (i * 1234.567).toFixed(2);
  var parts = v.split('.');
  var whole = parts[0].replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  var text = whole + ',' + parts[1] + ' EUR';
  if (/^\d{1,3}(\.\d{3})*,\d\d EUR$/.test(text)) out++;
  var d = new Date(2024, i % 12, 1 + i % 28);
  var s = ('0' + d.getDate()).slice(-2) + '.' + ('0' + (d.getMonth() + 1)).slice(-2) + '.' + d.getFullYear();
  out += s.length + text.toUpperCase().indexOf('EUR') + parseInt(s.substring(3, 5), 10);
}
out;
JS
}

bench_ours() { "$BENCH_BIN/RunScript" "$BENCH_JS"; }
bench_ref() { mujs "$BENCH_JS"; }
