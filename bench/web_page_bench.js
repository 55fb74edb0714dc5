// mztape decode in the page, in headless Chromium: the time from opening a recording to the end
// of its decoding, as a person would wait for it.
//   node web_page_bench.js SITE/index.html RECORDING SECONDS EXPECTED_OUTPUT
// RECORDING lasts SECONDS; EXPECTED_OUTPUT is what the native program printed for it, which the
// page must show.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [site, recording, seconds, expected] = process.argv.slice(2);

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'mztools-bench.'));
  const browser = await puppeteer.launch({
    executablePath: process.env.MZ_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run',
           '--user-data-dir=' + profile],
  });
  try {
    const page = await browser.newPage();
    page.setDefaultTimeout(1800000);
    await page.goto('file://' + path.resolve(site));
    const input = await page.$('#files');
    const started = Date.now();
    await input.uploadFile(path.resolve(recording));
    await page.waitForSelector('.run[data-state="done"]');
    const wall = (Date.now() - started) / 1000;
    const shown = await page.$eval('.run pre.out', (pre) => pre.textContent);
    if (shown !== fs.readFileSync(expected, 'utf8')) {
      console.log('FAIL: the page printed other lines than the native program');
      process.exitCode = 1;
    }
    const heap = await page.metrics();
    console.log(`mztape decode --report in the page (Chromium): wall time ${wall.toFixed(2)} s: ` +
                `${(seconds / wall).toFixed(0)} times real time; the page's JavaScript heap ` +
                `${(heap.JSHeapUsedSize / 1048576).toFixed(1)} MB`);
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
})();
