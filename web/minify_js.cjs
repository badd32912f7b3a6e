// Shrinks the page's script in place with terser (Debian's node-terser): emscripten's own
// minifier only drops white space, terser also shortens local names and folds what it can
// (about 2 KB after gzip). Names the page itself uses (Module, window.flipwall) are global
// and stay as they are.
//
//   node web/minify_js.cjs FILE.js
"use strict";
const fs = require("fs");
const { minify } = require("terser");

const file = process.argv[2];
if (!file) {
  console.error("usage: node web/minify_js.cjs FILE.js");
  process.exit(2);
}
minify(fs.readFileSync(file, "utf8"), { compress: true, mangle: true })
  .then((out) => fs.writeFileSync(file, out.code))
  .catch((e) => {
    console.error(`minify_js: ${file}: ${e.message}`);
    process.exit(1);
  });
