// Assembles the page: build_site.js GLUE.js TOOLBOX.wasm SOURCE_DIR OUT_DIR VERSION
// writes OUT_DIR/index.html, one file that holds everything the page needs: its style, its
// script, and the worker's script (the toolbox's emscripten glue, the toolbox's code as base64
// and web/worker.js) as text that the page starts as a worker. Nothing else is loaded, so the
// page works opened from the disk (file://) as from any web host. The Content-Security-Policy
// lets the page run that one script of its own and the worker, compile the toolbox, show what
// the tools wrote; it forbids every fetch.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const [glueFile, wasmFile, sourceDir, outDir, version] = process.argv.slice(2);
const read = (name) => fs.readFileSync(path.join(sourceDir, name), 'utf8');

const worker = fs.readFileSync(glueFile, 'utf8') + '\n' +
  'var MzToolboxWasm = "' + fs.readFileSync(wasmFile).toString('base64') + '";\n' +
  read('worker.js');
const script = '\n' + read('page.js') + '\n';
// Text inside a script element ends at "</script"; "<!--" would change how it is read.
for (const [what, text] of [['worker', worker], ['page', script]]) {
  if (/<\/script|<!--/i.test(text)) throw new Error(`the ${what} script holds </script or <!--`);
}
const scriptHash = crypto.createHash('sha256').update(script, 'utf8').digest('base64');
const csp = [
  "default-src 'none'",
  `script-src 'sha256-${scriptHash}' 'wasm-unsafe-eval'`,
  "worker-src blob:",
  "child-src blob:",
  "style-src 'unsafe-inline'",
  "img-src data: blob:",
  "media-src blob:",
  "connect-src 'none'",
  "form-action 'none'",
  "base-uri 'none'",
].join('; ');

const fill = {CSP: csp, STYLE: '\n' + read('style.css'), WORKER: worker, SCRIPT: script, VERSION: version};
const page = read('index.html').replace(/@(CSP|STYLE|WORKER|SCRIPT|VERSION)@/g, (match, key) => fill[key]);
fs.mkdirSync(outDir, {recursive: true});
fs.writeFileSync(path.join(outDir, 'index.html'), page);
const gzip = require('zlib').gzipSync(page, {level: 9}).length;
const brotli = require('zlib').brotliCompressSync(page).length;
console.log(`${path.join(outDir, 'index.html')}: ${Buffer.byteLength(page)} bytes, ${gzip} with gzip -9, ` +
            `${brotli} with brotli`);
