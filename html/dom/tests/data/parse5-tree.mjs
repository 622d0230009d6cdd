// Prints parse5's tree of each file named on the command line in html5lib's tree format,
// each followed by a line "#end". The npm folder is the first argument.
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [root, ...files] = process.argv.slice(2);
const { parse } = await import(pathToFileURL(`${root}/parse5/dist/index.js`).href);
const NS = { 'http://www.w3.org/2000/svg': 'svg ', 'http://www.w3.org/1998/Math/MathML': 'math ' };

function print(node, depth, out) {
  const pad = '| ' + '  '.repeat(depth);
  for (const c of node.childNodes || []) {
    if (c.nodeName === '#text') out.push(`${pad}"${c.value}"`);
    else if (c.nodeName === '#comment') out.push(`${pad}<!-- ${c.data} -->`);
    else if (c.nodeName === '#documentType') {
      const ids = c.publicId || c.systemId ? ` "${c.publicId}" "${c.systemId}"` : '';
      out.push(`${pad}<!DOCTYPE ${c.name}${ids}>`);
    } else {
      out.push(`${pad}<${NS[c.namespaceURI] || ''}${c.tagName}>`);
      const attrs = c.attrs.map((a) => [(a.prefix ? a.prefix + ' ' : '') + a.name, a.value]);
      attrs.sort((x, y) => (x[0] < y[0] ? -1 : x[0] > y[0] ? 1 : 0));
      for (const [n, v] of attrs) out.push(`${pad}  ${n}="${v}"`);
      if (c.content) {
        out.push(`${pad}  content`);
        print(c.content, depth + 2, out);
      }
      print(c, depth + 1, out);
    }
  }
}

for (const f of files) {
  const out = [];
  // Scripting off, as the engine parses.
  print(parse(readFileSync(f, 'utf8'), { scriptingEnabled: false }), 0, out);
  process.stdout.write(out.join('\n') + '\n#end\n');
}
