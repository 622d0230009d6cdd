// yoga-layout's time for the flex trees LayoutKernel.cpp builds (same shape, sizes and flex
// factors): one warm-up pass, then the best of three passes of RUNS fresh layouts in seconds.
// Arguments: the npm folder, ROWS, ITEMS, DEPTH, RUNS.
import { pathToFileURL } from 'node:url';

const [root, rows, items, depth, runs] = process.argv.slice(2);
const Y = (await import(pathToFileURL(`${root}/yoga-layout/dist/src/index.js`).href)).default;
const build = () => {
  let serial = 0;
  const container = (row) => {
    const c = Y.Node.create();
    c.setFlexDirection(row ? Y.FLEX_DIRECTION_ROW : Y.FLEX_DIRECTION_COLUMN);
    c.setFlexWrap(row ? Y.WRAP_WRAP : Y.WRAP_NO_WRAP);
    c.setGap(Y.GUTTER_ALL, 4);
    c.setFlexShrink(1);
    return c;
  };
  const fill = (parent, level) => {
    for (let i = 0; i < +items; ++i) {
      if (i === 0 && level < +depth) {
        const c = container(true);
        parent.insertChild(c, i);
        fill(c, level + 1);
        continue;
      }
      const s = serial++;
      const n = Y.Node.create();
      n.setWidth(20 + (s * 7) % 50);
      n.setHeight(10 + (s * 13) % 30);
      n.setFlexGrow(s % 3);
      n.setFlexShrink(1);
      parent.insertChild(n, i);
    }
  };
  const root = container(false);
  root.setWidth(1000);
  for (let r = 0; r < +rows; ++r) {
    const row = container(true);
    root.insertChild(row, r);
    fill(row, 0);
  }
  return root;
};
let sink = 0;
const run = () => {
  for (let k = 0; k < +runs; ++k) {
    const tree = build();
    tree.calculateLayout(undefined, undefined, Y.DIRECTION_LTR);
    sink += tree.getComputedHeight();
    tree.freeRecursive();
  }
};
run();
let best = Infinity;
for (let k = 0; k < 3; ++k) {
  const t0 = process.hrtime.bigint();
  run();
  best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e9);
}
console.log(`${best.toFixed(4)} ${sink}`);
