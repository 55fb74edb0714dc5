// The page in headless Chromium, driven by puppeteer-core, against the native programs:
//   node web_page_test.js SITE/index.html NATIVE_BUILD_DIR [SCREENSHOT.png]
// The page is opened from the disk (file://) and used as a person would: it opens a QD image,
// an MZT tape, MZF files, RAM and ROM disks, a damaged recording and a BASIC text, all made by
// scripts/demo.sh; it packs a QD image with Pandrel, builds one with Drasil step by step,
// records a cassette and decodes it again, edits a BASIC listing and tokenizes it. Every file
// the page offers is saved through the browser's own downloads and compared byte for byte with
// what the native program writes for the same command line, and so are the printed text and
// the exit status; every zip holds the same files. The page must make no network request and
// meet no Content-Security-Policy violation or error. Then the same page once from a web
// server on 127.0.0.1. With SCREENSHOT.png, a picture of the page for the README.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [sitePage, nativeBuild, screenshot] = process.argv.slice(2).map((arg) => path.resolve(arg));
const sourceDir = path.resolve(__dirname, '..');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'mztools-page.'));
const demo = path.join(scratch, 'demo');
let passed = 0;
let failed = 0;

function Check(condition, what) {
  if (condition) {
    ++passed;
  } else {
    ++failed;
    console.log('FAILED: ' + what);
  }
}

function Same(actual, expected, what) {
  const equal = Buffer.isBuffer(actual) ? Buffer.compare(actual, expected) === 0 : actual === expected;
  Check(equal, what + (equal ? '' : `\n  page:   ${JSON.stringify(String(actual).slice(0, 400))}` +
    `\n  native: ${JSON.stringify(String(expected).slice(0, 400))}`));
}

// The files of a folder, name to bytes.
function Files(dir) {
  const files = new Map();
  for (const name of fs.readdirSync(dir)) {
    const file = path.join(dir, name);
    if (fs.statSync(file).isFile()) files.set(name, fs.readFileSync(file));
  }
  return files;
}

// The native program on the same command line, in a folder holding the run's inputs: what it
// printed, its status and every file it wrote or changed.
function RunNative(program, args, inputs) {
  const dir = fs.mkdtempSync(path.join(scratch, 'native.'));
  for (const [name, bytes] of inputs) fs.writeFileSync(path.join(dir, name), bytes);
  const before = Files(dir);
  const run = childProcess.spawnSync(path.join(nativeBuild, program), args, {cwd: dir});
  const written = new Map();
  for (const [name, bytes] of Files(dir)) {
    if (!before.has(name) || Buffer.compare(before.get(name), bytes) !== 0) written.set(name, bytes);
  }
  return {status: run.status, stdout: run.stdout.toString('utf8'), stderr: run.stderr.toString('utf8'),
          written};
}

// The entries of a zip the page made (stored, as the page stores them).
function Unzip(bytes) {
  const files = new Map();
  let at = 0;
  while (bytes.readUInt32LE(at) === 0x04034B50) {
    const size = bytes.readUInt32LE(at + 18);
    const nameLength = bytes.readUInt16LE(at + 26);
    const extra = bytes.readUInt16LE(at + 28);
    const name = bytes.toString('utf8', at + 30, at + 30 + nameLength);
    const start = at + 30 + nameLength + extra;
    files.set(name, bytes.subarray(start, start + size));
    at = start + size;
  }
  return files;
}

async function Main() {
  const made = childProcess.spawnSync('bash', [path.join(sourceDir, 'scripts/demo.sh'), nativeBuild, demo]);
  if (made.status !== 0) throw new Error('scripts/demo.sh failed: ' + made.stderr);
  const browser = await puppeteer.launch({
    executablePath: process.env.MZ_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run',
           '--user-data-dir=' + path.join(scratch, 'profile')],
  });
  try {
    await FromDisk(browser);
    await FromWebServer(browser);
    if (screenshot) await Screenshot(browser);
  } finally {
    await browser.close();
  }
}

// Opens the page with everything watched: requests, errors, policy violations, downloads.
async function OpenPage(browser, url, downloads) {
  const page = await browser.newPage();
  const watched = {requests: [], problems: []};
  page.on('request', (request) => watched.requests.push(request.url()));
  page.on('pageerror', (error) => watched.problems.push('page error: ' + error.message));
  page.on('console', (message) => {
    if (message.type() === 'error' || /Content.Security.Policy|Refused to/i.test(message.text())) {
      watched.problems.push('console: ' + message.text());
    }
  });
  await page.evaluateOnNewDocument(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error('Content-Security-Policy violation: ' + event.violatedDirective + ' ' + event.blockedURI);
    });
  });
  const cdp = await browser.target().createCDPSession();
  const names = new Map();
  const done = new Map();
  cdp.on('Browser.downloadWillBegin', (event) => names.set(event.guid, event.suggestedFilename));
  cdp.on('Browser.downloadProgress', (event) => {
    if (event.state === 'completed' && done.has(event.guid)) done.get(event.guid)();
    else if (event.state === 'completed') done.set(event.guid, null);
  });
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allowAndName', downloadPath: downloads,
                                                 eventsEnabled: true});
  page.setDefaultTimeout(120000);
  await page.goto(url);
  // Saves what a link offers, through the browser's downloads: the name it suggests and the bytes.
  watched.download = async (link) => {
    const name = await link.evaluate((a) => a.download);
    const known = new Set(names.keys());
    const began = () => [...names.keys()].find((key) => !known.has(key) && names.get(key) === name);
    let guid;
    // Focused and taken with Enter, as from the keyboard, a gesture of the user's. A browser
    // may hold back a page's downloads that follow each other closely: asked again after a while.
    for (let attempt = 0; attempt < 20 && !guid; ++attempt) {
      await new Promise((resolve) => setTimeout(resolve, attempt * 100));
      await link.focus();
      await page.keyboard.press('Enter');
      for (let i = 0; i < 40 && !(guid = began()); ++i) await new Promise((resolve) => setTimeout(resolve, 50));
    }
    if (!guid) throw new Error('no download began: ' + name);
    if (!done.has(guid) || done.get(guid) !== null) {
      await new Promise((resolve) => done.set(guid, resolve));
    }
    known.add(guid);
    return {name, bytes: fs.readFileSync(path.join(downloads, guid))};
  };
  return {page, watched};
}

// Waits until the page has run `count` programs in all and none runs.
async function Runs(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('.run').length >= n &&
    !document.querySelector('.run[data-state="running"]'), {}, count);
}

// Checks every run of the page not checked yet against the native program. `known` holds the
// bytes of every file the page has, by name, for the native runs' inputs.
async function CheckRuns(session, known, drasil) {
  const {page, watched} = session;
  for (const run of await page.$$('.run:not([data-checked])')) {
    const view = await run.evaluate((element) => {
      element.setAttribute('data-checked', '');
      const text = (selector) => (element.querySelector(selector) || {textContent: ''}).textContent;
      return {program: element.dataset.program, args: JSON.parse(element.dataset.args),
              command: text('.command'), out: text('pre.out'), err: text('pre.err'),
              outcome: text('.outcome')};
    });
    const what = view.command;
    const inputs = new Map();
    for (const arg of view.args) {
      const name = arg.startsWith('./') ? arg.slice(2) : arg;
      if (known.has(name)) inputs.set(name, known.get(name));
    }
    if (view.program === 'drasil' && drasil.image) inputs.set('MZ700.qd', drasil.image);
    const native = RunNative(view.program, view.args, inputs);
    Same(view.out, native.stdout, what + ': standard output');
    Same(view.err, native.stderr, what + ': standard error');
    Check(view.outcome.startsWith('Exit status ' + native.status + ','),
          what + `: exit status ${native.status}, the page says "${view.outcome}"`);
    const offered = new Map();
    let zip = null;
    for (const link of await run.$$('ul.files a[download]')) {
      const file = await watched.download(link);
      offered.set(file.name, file.bytes);
    }
    const zipLink = await run.$('a[download$=".zip"]');
    if (zipLink) zip = Unzip((await watched.download(zipLink)).bytes);
    Same([...offered.keys()].sort().join(' '), [...native.written.keys()].sort().join(' '),
         what + ': the files offered');
    for (const [name, bytes] of native.written) {
      if (offered.has(name)) Same(offered.get(name), bytes, what + ': ' + name);
    }
    if (offered.size > 1) {
      Check(zip !== null, what + ': a zip of every file');
      if (zip) {
        Same([...zip.keys()].sort().join(' '), [...offered.keys()].sort().join(' '), what + ': the zip');
        for (const [name, bytes] of zip) Same(bytes, offered.get(name), what + ': ' + name + ' in the zip');
      }
    }
    for (const [name, bytes] of offered) known.set(name, bytes);
    if (view.program === 'drasil' && offered.has('MZ700.qd')) drasil.image = offered.get('MZ700.qd');
  }
}

async function OpenFiles(page, files) {
  const input = await page.$('#files');
  await input.uploadFile(...files);
}

async function Click(page, selector) {
  await page.$eval(selector, (element) => element.click());
}

// Ticks exactly these files of "Your MZF files", in this order; returns their bytes by name.
async function Tick(session, known, names) {
  const {page, watched} = session;
  // The wanted files first, in their order, moved up with the list's own buttons.
  for (let at = 0; at < names.length; ++at) {
    for (;;) {
      const order = await page.$$eval('#mzf-list input[type="checkbox"]', (boxes) =>
        boxes.map((box) => box.dataset.name));
      if (order.indexOf(names[at]) <= at) break;
      await page.click(`#mzf-list button[aria-label="move ${names[at]} up"]`);
    }
  }
  await page.$$eval('#mzf-list input[type="checkbox"]', (boxes, wanted) => {
    for (const box of boxes) {
      if (box.checked !== wanted.includes(box.dataset.name)) box.click();
    }
  }, names);
  const listed = await page.$$eval('#mzf-list input[type="checkbox"]', (boxes) =>
    boxes.filter((box) => box.checked).map((box) => box.dataset.name));
  Same(listed.join(' '), names.join(' '), 'the files ticked');
  for (const name of names) {
    const file = await watched.download(await page.$(`#mzf-list a[download="${name}"]`));
    known.set(file.name, file.bytes);
  }
}

// Clicks the button among `selector` whose text, or label, is `name`.
async function ClickButton(page, selector, name) {
  await page.waitForFunction((all, wanted) => [...document.querySelectorAll(all)].some((button) =>
    button.textContent === wanted || button.getAttribute('aria-label') === wanted), {}, selector, name);
  await page.$$eval(selector, (buttons, wanted) => buttons.find((button) =>
    button.textContent === wanted || button.getAttribute('aria-label') === wanted).click(), name);
}

async function FromDisk(browser) {
  const downloads = fs.mkdtempSync(path.join(scratch, 'downloads.'));
  const session = await OpenPage(browser, 'file://' + path.resolve(sitePage), downloads);
  const {page, watched} = session;
  const known = new Map();
  const drasil = {image: null};
  let runs = 0;
  // Does in the page what `act` does, waits for the `count` runs it starts and checks them.
  const step = async (count, act) => {
    await act();
    runs += count;
    await Runs(page, runs);
    await CheckRuns(session, known, drasil);
  };
  const open = (file) => {
    known.set(path.basename(file), fs.readFileSync(file));
    return OpenFiles(page, [file]);
  };
  const demoFile = (name) => path.join(demo, name);

  // Each kind of file, read as soon as it is opened (an MZF file of BASIC also listed by mzbasic).
  for (const [name, count] of [['QDisk.mzq', 1], ['demo.mzt', 1], ['report/damaged.wav', 1],
      ['basictext/typed.txt', 1], ['mz700.mzf', 2], ['ram.bin', 1], ['rom.bin', 1],
      ['rombad.bin', 1], ['democode.mzf', 1], ['tape.mzf', 2], ['disk.mzf', 2], ['big.mzf', 1]]) {
    await step(count, () => open(demoFile(name)));
  }
  // The damaged recording once more as AIFF and as FLAC (converted by libsndfile's own tool).
  for (const name of ['damaged.aiff', 'damaged.flac']) {
    const converted = path.join(scratch, name);
    const conversion = childProcess.spawnSync('sndfile-convert', [demoFile('report/damaged.wav'), converted]);
    if (conversion.status !== 0) throw new Error('sndfile-convert failed: ' + conversion.stderr);
    await step(1, () => open(converted));
  }
  // A file of no kind the tools know: the page asks how to read it.
  const mystery = path.join(scratch, 'mystery.dat');
  fs.writeFileSync(mystery, Buffer.from('no medium of the MZ-700, only a few words'));
  await open(mystery);
  await step(1, () => ClickButton(page, '.card button', 'a ROM-disk image'));

  const commands = await page.$$eval('.run', (all) => all.map((run) => run.dataset.program + ' ' +
    JSON.parse(run.dataset.args).join(' ')));
  for (const expected of ['velkor -Q QDisk.mzq', 'velkor -T demo.mzt', 'velkor -v ram.bin',
    'velkor rom.bin', 'mztape decode --report damaged.html damaged.wav', 'mzbasic tokenize typed.txt',
    'velkor -T mz700.mzf', 'mzbasic list mz700.mzf', 'mztape decode --report damaged.html damaged.aiff',
    'mztape decode --report damaged.html damaged.flac', 'velkor mystery.dat']) {
    Check(commands.includes(expected), 'the page ran ' + expected);
  }
  Check(await page.$eval('iframe.report', (frame) => frame.srcdoc.includes('<svg')),
        'the report is shown in the page');

  // A damaged file kept with -k.
  await step(1, () => ClickButton(page, '.card button',
    'Decode again, keeping what was read of the damaged files (-k)'));

  // Pandrel packs the four small files, as in the README.
  await Tick(session, known, ['democode.mzf', 'tape.mzf', 'disk.mzf', 'mz700.mzf']);
  await step(1, () => Click(page, '#pandrel-pack'));

  // Drasil, one step at a time: format, add two files, list, a file too big.
  await step(1, () => Click(page, '#drasil-format'));
  await Tick(session, known, ['democode.mzf', 'mz700.mzf']);
  await step(2, () => Click(page, '#drasil-add'));
  await step(1, () => Click(page, '#drasil-dir'));
  await Tick(session, known, ['big.mzf']);
  await step(1, () => Click(page, '#drasil-add'));

  // mztape records two files in the fast form, and the recording is opened and decoded again;
  // then in the machine's own form, 8000 Hz, 8 bits, inverted.
  await Tick(session, known, ['democode.mzf', 'tape.mzf']);
  await page.select('#tape-form', '1');
  await page.$eval('#tape-name', (input) => { input.value = 'demo.wav'; });
  await step(1, () => Click(page, '#tape-record'));
  await step(1, () => ClickButton(page, '.run ul.files button', 'open demo.wav in the page'));
  // The turbo form refuses the BASIC program and writes nothing; the machine-code program alone
  // is recorded and decoded back to itself.
  await page.select('#tape-form', '3');
  await page.$eval('#tape-name', (input) => { input.value = 'turbo.wav'; });
  await step(1, () => Click(page, '#tape-record'));
  Check(!known.has('turbo.wav'), 'the turbo form writes nothing when a file is refused');
  await Tick(session, known, ['democode.mzf']);
  await step(1, () => Click(page, '#tape-record'));
  Check(known.has('turbo.wav'), 'the turbo recording is offered');
  await step(1, () => ClickButton(page, '.run ul.files button', 'open turbo.wav in the page'));
  await Tick(session, known, ['democode.mzf', 'tape.mzf']);
  await page.select('#tape-form', '0');
  await page.select('#tape-rate', '4');
  await page.select('#tape-bits', '1');
  await page.$eval('#tape-invert', (box) => box.click());
  await page.$eval('#tape-name', (input) => { input.value = ''; });
  await step(1, () => Click(page, '#tape-record'));

  // The exact listing of the MZ-700 program, changed in the editor and tokenized again.
  await ClickButton(page, 'ul.files button', 'edit mz-700_hello.txt in the BASIC editor');
  await page.waitForFunction(() => document.getElementById('basic-text').value.includes('Hello'));
  const edited = await page.$eval('#basic-text', (area) => {
    area.value = area.value.replace('"Hello"', '"Howdy"');
    return area.value;
  });
  known.set('mz-700_hello.txt', Buffer.from(edited.replace(/\r?\n/g, '\r\n')));
  await page.$eval('#basic-out', (input) => { input.value = 'howdy.mzf'; });
  await step(1, () => Click(page, '#basic-tokenize'));
  Check(known.has('howdy.mzf'), 'the edited program is tokenized');

  Same(watched.problems.join('\n'), '', 'no error and no policy violation');
  const pageUrl = 'file://' + path.resolve(sitePage);
  const elsewhere = watched.requests.filter((url) => url !== pageUrl && !url.startsWith('blob:') &&
                                                      !url.startsWith('data:'));
  Same(elsewhere.join(' '), '', 'no request but the page itself');
  await page.close();
}

// The picture in the README: the page after a QD image was opened.
async function Screenshot(browser) {
  const downloads = fs.mkdtempSync(path.join(scratch, 'downloads.'));
  const {page} = await OpenPage(browser, 'file://' + path.resolve(sitePage), downloads);
  await page.setViewport({width: 960, height: 1280});
  await OpenFiles(page, [path.join(demo, 'QDisk.mzq')]);
  await Runs(page, 1);
  await page.$eval('details', (details) => { details.open = true; });
  await page.screenshot({path: screenshot});
  await page.close();
}

// The same page from a web server on this machine: it loads nothing but itself there too.
async function FromWebServer(browser) {
  const site = fs.readFileSync(sitePage);
  const server = http.createServer((request, response) => {
    if (request.url === '/' || request.url === '/index.html') {
      response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'});
      response.end(site);
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/`;
  try {
    const downloads = fs.mkdtempSync(path.join(scratch, 'downloads.'));
    const session = await OpenPage(browser, url, downloads);
    await OpenFiles(session.page, [path.join(demo, 'QDisk.mzq')]);
    await Runs(session.page, 1);
    await CheckRuns(session, new Map([['QDisk.mzq', fs.readFileSync(path.join(demo, 'QDisk.mzq'))]]),
                    {image: null});
    Same(session.watched.problems.join('\n'), '', 'from a web server: no error and no policy violation');
    Same(session.watched.requests.filter((u) => u !== url && !u.startsWith('blob:')).join(' '), '',
         'from a web server: no request but the page itself');
    await session.page.close();
  } finally {
    server.close();
  }
}

const started = Date.now();
Main().then(() => {
  fs.rmSync(scratch, {recursive: true, force: true});
  console.log(`the page's test took ${((Date.now() - started) / 1000).toFixed(0)} s`);
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}, (error) => {
  console.log(error.stack || String(error));
  console.log(`${passed} passed, ${failed + 1} failed`);
  process.exit(1);
});
