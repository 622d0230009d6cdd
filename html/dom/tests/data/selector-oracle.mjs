// For the page FILE and each selector of SELECTORS (one a line): the paths of the elements npm
// css-select matches on parse5's tree (scripting off) and npm specificity's value, as
// "selector<TAB>a*10000+b*100+c<TAB>path path ...". Paths name each element from the root with
// its position among its element siblings: /html[1]/body[2]/p[3].
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [root, file, selectors] = process.argv.slice(2);
const load = (p) => import(pathToFileURL(`${root}/${p}`).href);
const { parse } = await load('parse5/dist/index.js');
const { adapter } = await load('parse5-htmlparser2-tree-adapter/dist/index.js');
const { selectAll } = await load('css-select/dist/index.js');
const { calculate } = await load('specificity/dist/esm/index.js');

const doc = parse(readFileSync(file, 'utf8'), { treeAdapter: adapter, scriptingEnabled: false });
const path = (el) => {
  let p = '';
  for (let n = el; n && n.type !== 'root'; n = n.parent) {
    const sibs = n.parent.children.filter((c) => c.type === 'tag' || c.type === 'script' || c.type === 'style');
    p = `/${n.name}[${sibs.indexOf(n) + 1}]` + p;
  }
  return p;
};
for (const s of readFileSync(selectors, 'utf8').split('\n').filter((l) => l.length)) {
  const s0 = calculate(s);
  const value = s0.A * 10000 + s0.B * 100 + s0.C;
  const found = selectAll(s, doc).map(path);
  console.log(`${s}\t${value}\t${found.join(' ')}`);
}
