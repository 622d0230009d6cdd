// Decides media query lists as npm css-mediaquery does, for the viewer's screen at each width.
// Input (stdin): {"widths": [...], "queries": [...]}; output: {"<query>": [bool per width]}.
const mq = require('css-mediaquery');
const input = JSON.parse(require('fs').readFileSync(0, 'utf8'));
const out = {};
for (const q of input.queries) {
  out[q] = input.widths.map(w => mq.match(q, {
    type: 'screen', width: w, height: 768, 'device-width': w, orientation: w >= 768 ? 'landscape' : 'portrait',
    'aspect-ratio': w / 768, resolution: '1dppx', 'prefers-color-scheme': 'light', hover: 'none', pointer: 'fine',
  }));
}
console.log(JSON.stringify(out));
