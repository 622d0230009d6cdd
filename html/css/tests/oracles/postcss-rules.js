// The rules postcss reads from each style text of npm postcss-parser-tests: per case file, each
// rule's selectors and the at-rules and rules around it. Output: {"<case>": [{selectors, within, empty}]}.
const fs = require('fs');
const path = require('path');
const postcss = require('postcss');
const dir = path.join(process.argv[2], 'postcss-parser-tests', 'cases');
const out = {};
for (const file of fs.readdirSync(dir).filter(f => f.endsWith('.css')).sort()) {
  const css = fs.readFileSync(path.join(dir, file), 'utf8');
  const rules = [];
  postcss.parse(css).walkRules(rule => {
    const within = [];
    for (let p = rule.parent; p && p.type !== 'root'; p = p.parent)
      within.unshift(p.type === 'atrule' ? '@' + p.name.toLowerCase() + ' ' + p.params : 'rule');
    rules.push({selectors: rule.selectors, within, empty: rule.nodes.every(n => n.type === 'comment')});
  });
  out[file] = {css, rules};
}
console.log(JSON.stringify(out));
