// Break opportunities of npm linebreak (UAX #14) for each string of the JSON array on standard
// input: one JSON array of UTF-16 positions per line, the end of the text left out. The first argument
// is the global npm module folder.
const LineBreaker = require(require('path').join(process.argv[2], 'linebreak'));
const texts = JSON.parse(require('fs').readFileSync(0, 'utf8'));
for (const text of texts) {
  const breaker = new LineBreaker(text);
  const out = [];
  for (let b = breaker.nextBreak(); b; b = breaker.nextBreak()) {
    if (b.position < text.length) out.push(b.position);
  }
  console.log(JSON.stringify(out));
}
