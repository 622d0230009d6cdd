// Judges declarations with npm css-tree's lexer. Input (stdin): one "name: value" a line;
// output: {"<line>": true when the value is valid for the property, else the lexer's message}.
const csstree = require('css-tree');
const out = {};
for (const line of require('fs').readFileSync(0, 'utf8').split('\n').filter(Boolean)) {
  const colon = line.indexOf(':');
  const name = line.slice(0, colon).trim().toLowerCase();
  const value = line.slice(colon + 1).trim();
  try {
    const ast = csstree.parse(value, {context: 'value'});
    const m = csstree.lexer.matchProperty(name, ast);
    out[line] = m.error ? String(m.error.message).split('\n')[0] : true;
  } catch (e) {
    out[line] = String(e.message).split('\n')[0];
  }
}
console.log(JSON.stringify(out));
