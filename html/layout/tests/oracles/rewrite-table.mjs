// Reads a JSON array of {original, rewrite, marker}; for each prints one line: the number of
// top-level tables of the rewrite, whether the first carries the marker, and whether the
// rewrite keeps the words, links and images of the original's element with id "c".
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
const require = createRequire(process.argv[2] + '/');
const parse5 = require('parse5');
const cases = JSON.parse(readFileSync(process.argv[3], 'utf8'));
function walk(node, out) {
  if (node.nodeName === '#text') out.words.push(...node.value.split(/\s+/).filter(w => w));
  const attr = n => Object.fromEntries((node.attrs || []).map(a => [a.name, a.value]))[n];
  if (node.tagName === 'a' && attr('href')) out.links.push(attr('href'));
  if (node.tagName === 'img') out.images.push(attr('src'));
  for (const c of node.childNodes || []) walk(c, out);
  if (node.content) walk(node.content, out);
  return out;
}
function byId(node, id) {
  if ((node.attrs || []).some(a => a.name === 'id' && a.value === id)) return node;
  for (const c of node.childNodes || []) { const f = byId(c, id); if (f) return f; }
  return null;
}
for (const c of cases) {
  const frag = parse5.parseFragment(c.rewrite);
  const tops = frag.childNodes.filter(n => n.nodeName !== '#comment' && !(n.nodeName === '#text' && !n.value.trim()));
  const tables = tops.filter(n => n.tagName === 'table');
  const marked = c.marker === '' || (tables.length > 0 && tables[0].attrs.some(a => a.name === c.marker && a.value === '1'));
  const ours = walk(frag, { words: [], links: [], images: [] });
  const theirs = walk(byId(parse5.parse(c.original), 'c'), { words: [], links: [], images: [] });
  const same = JSON.stringify(ours) === JSON.stringify(theirs);
  console.log(`${tops.length}|${tables.length}|${marked}|${same ? 'same' : JSON.stringify(ours) + ' vs ' + JSON.stringify(theirs)}`);
}
