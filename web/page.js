// The page: files in, the programs run on them in the worker, their outputs shown and offered.
// Everything a tool does here is the tool's own code (the toolbox, built from the same sources
// as the programs); the page only chooses the command line, as a person at a terminal would,
// and shows what the program printed and wrote.
'use strict';

(() => {

// ---------------------------------------------------------------------------------------------
// The forms mztape encode records, one entry each: what the page calls it and the switches that
// choose it. A form mztape learns is one more entry here.
const kTapeForms = [
  {label: 'the machine\'s own: every block twice', args: []},
  {label: 'fast: every block once', args: ['--fast']},
  {label: 'turbo, twice as fast: machine-code programs behind a small loader', args: ['--turbo', '2']},
  {label: 'turbo, three times as fast: machine-code programs behind a small loader', args: ['--turbo', '3']},
];
// Sample rates and sample sizes offered for a recording; the first is mztape's default, which
// the command line then leaves out.
const kTapeRates = [44100, 48000, 22050, 11025, 8000, 96000, 192000];
const kTapeBits = [16, 8];

const kShownOutputLimit = 256 * 1024;  // bytes of a program's printed text shown in the page
const kIdentifyWholeLimit = 16 * 1024 * 1024;  // larger files are identified by their start
const kCrLf = '\r\n';

// ---------------------------------------------------------------------------------------------
// The worker: one run at a time, in the order asked; Stop ends the run under way.

const workerUrl = URL.createObjectURL(
  new Blob([document.getElementById('worker-source').textContent], {type: 'text/javascript'}));
let worker = null;
let workerReady = null;
let queue = Promise.resolve();
let current = null;
let runCounter = 0;

function StartWorker() {
  worker = new Worker(workerUrl);
  workerReady = new Promise((resolve, reject) => {
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.type === 'ready') {
        resolve();
      } else if (message.type === 'failed') {
        reject(new Error(message.reason));
      } else if (message.type === 'progress') {
        if (current && current.id === message.id) current.onProgress(message);
      } else if (message.type === 'done') {
        if (current && current.id === message.id) current.finish(message);
      }
    };
    // A worker that fails while it runs a program (out of memory, say) ends that run and gives
    // way to a new one; one that cannot start at all leaves the page saying so.
    worker.onerror = (event) => {
      event.preventDefault();
      const reason = event.message || 'the worker stopped';
      reject(new Error(reason));
      if (current) {
        current.finish({failure: 'the page\'s worker stopped: ' + reason});
        StartWorker();
      }
    };
  });
  workerReady.catch(() => {});
  worker.postMessage({type: 'load'});
}

// Runs `program` with `args` on `inputs` ([{name, blob, inPlace}]); resolves to the worker's
// answer, {status, stdout, stderr, files} or {failure}.
function RunProgram(program, args, inputs, onProgress) {
  const job = queue.then(() => workerReady).then(() => new Promise((resolve) => {
    const id = ++runCounter;
    current = {
      id,
      onProgress,
      finish(answer) {
        current = null;
        resolve(answer);
      },
    };
    worker.postMessage({
      type: 'run', id, program, args,
      inputs: inputs.map((input) => ({name: input.name, data: input.blob, inPlace: !!input.inPlace})),
    });
  }), (reason) => ({failure: 'this browser cannot run the tools: ' + reason.message}));
  queue = job.then(() => {}, () => {});
  return job;
}

function StopRun() {
  if (!current) return;
  const stopped = current;
  worker.terminate();
  StartWorker();
  stopped.finish({failure: 'stopped'});
}

// ---------------------------------------------------------------------------------------------
// Small helpers.

function Element(tag, attributes, ...children) {
  const element = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (key === 'class') element.className = value;
    else if (key.startsWith('on')) element.addEventListener(key.slice(2), value);
    else element.setAttribute(key, value === true ? '' : value);
  }
  for (const child of children) {
    if (child === null || child === undefined) continue;
    element.append(child instanceof Node ? child : String(child));
  }
  return element;
}

function Size(bytes) {
  if (bytes < 10000) return bytes + ' bytes';
  if (bytes < 1048576) return (bytes / 1024).toFixed(1) + ' KB';
  return (bytes / 1048576).toFixed(1) + ' MB';
}

function Extension(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

function Base(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// A file name as a program argument: one that begins with '-' would be taken for a switch.
function Argument(name) {
  return name.startsWith('-') ? './' + name : name;
}

function ShellWord(word) {
  return /^[A-Za-z0-9._\/=:+-]+$/.test(word) ? word : '\'' + word.replace(/'/g, '\'\\\'\'') + '\'';
}

const utf8 = new TextDecoder('utf-8');

function Text(bytes) {
  return utf8.decode(bytes);
}

async function SameBlobs(a, b) {
  if (a.size !== b.size) return false;
  const [x, y] = await Promise.all([a.arrayBuffer(), b.arrayBuffer()]);
  const u = new Uint8Array(x);
  const v = new Uint8Array(y);
  for (let i = 0; i < u.length; ++i) {
    if (u[i] !== v[i]) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// A zip of a run's files, stored as they are (no compression), names in UTF-8.

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function Crc32(bytes) {
  let crc = 0xFFFFFFFF;
  for (let i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >>> 8);
  return (crc ^ 0xFFFFFFFF) >>> 0;
}

function ZipBlob(files) {
  const encoder = new TextEncoder();
  const parts = [];
  const directory = [];
  let offset = 0;
  for (const file of files) {
    const name = encoder.encode(file.name);
    const crc = Crc32(file.bytes);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034B50, true);
    local.setUint16(4, 20, true);
    local.setUint16(6, 0x0800, true);  // names in UTF-8
    local.setUint16(8, 0, true);  // stored
    local.setUint16(10, 0, true);
    local.setUint16(12, 0x21, true);  // 1980-01-01
    local.setUint32(14, crc, true);
    local.setUint32(18, file.bytes.length, true);
    local.setUint32(22, file.bytes.length, true);
    local.setUint16(26, name.length, true);
    local.setUint16(28, 0, true);
    parts.push(local.buffer, name, file.bytes);
    const central = new DataView(new ArrayBuffer(46));
    central.setUint32(0, 0x02014B50, true);
    central.setUint16(4, 20, true);
    central.setUint16(6, 20, true);
    central.setUint16(8, 0x0800, true);
    central.setUint16(10, 0, true);
    central.setUint16(12, 0, true);
    central.setUint16(14, 0x21, true);
    central.setUint32(16, crc, true);
    central.setUint32(20, file.bytes.length, true);
    central.setUint32(24, file.bytes.length, true);
    central.setUint16(28, name.length, true);
    central.setUint32(42, offset, true);
    directory.push(central.buffer, name);
    offset += 30 + name.length + file.bytes.length;
  }
  const directorySize = directory.reduce((sum, part) => sum + part.byteLength, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054B50, true);
  end.setUint16(8, files.length, true);
  end.setUint16(10, files.length, true);
  end.setUint32(12, directorySize, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...directory, end.buffer], {type: 'application/zip'});
}

// ---------------------------------------------------------------------------------------------
// What a file is, so that the right program reads it, as a person would choose at a terminal.

const kAudioExtensions = new Set(['wav', 'wave', 'aif', 'aiff', 'aifc', 'flac', 'ogg', 'oga',
  'opus', 'au', 'snd', 'caf', 'w64', 'rf64', 'voc', 'iff', 'svx', 'paf', 'sf', 'wve', 'avr']);

function Ascii(bytes, at, text) {
  for (let i = 0; i < text.length; ++i) {
    if (bytes[at + i] !== text.charCodeAt(i)) return false;
  }
  return true;
}

function LooksLikeAudio(bytes) {
  return (Ascii(bytes, 0, 'RIFF') || Ascii(bytes, 0, 'RIFX') || Ascii(bytes, 0, 'RF64')) &&
           Ascii(bytes, 8, 'WAVE') ||
         Ascii(bytes, 0, 'FORM') && (Ascii(bytes, 8, 'AIFF') || Ascii(bytes, 8, 'AIFC') ||
           Ascii(bytes, 8, '8SVX')) ||
         Ascii(bytes, 0, 'fLaC') || Ascii(bytes, 0, 'OggS') || Ascii(bytes, 0, '.snd') ||
         Ascii(bytes, 0, 'caff') || Ascii(bytes, 0, 'riff') || Ascii(bytes, 0, 'Creative Voice');
}

// MZF files back to back: how many whole files, and whether they end exactly at the end.
function MzfChain(bytes, length) {
  let at = 0;
  let count = 0;
  while (at + 128 <= bytes.length) {
    const size = bytes[at + 18] | bytes[at + 19] << 8;
    if (at + 128 + size > length) break;
    at += 128 + size;
    ++count;
  }
  return {count, whole: count > 0 && at === length};
}

function LooksLikeBasicText(bytes) {
  for (const byte of bytes) {
    if (byte < 0x20 && byte !== 0x0A && byte !== 0x0D && byte !== 0x09 || byte === 0x7F) return false;
  }
  const first = Text(bytes).split(/\r?\n/).find((line) => line.trim() !== '');
  return first !== undefined && /^\s*(\d|#)/.test(first);
}

const kKinds = {
  qd: 'a QD (Quick Disk) image',
  mzt: 'an MZT tape: MZF files back to back',
  mzf: 'an MZF file',
  ram: 'a RAM-disk image',
  rom: 'a ROM-disk image',
  recording: 'a cassette recording',
  text: 'a BASIC program as text',
  btx: 'a BASIC program\'s bare bytes',
};

async function Identify(name, blob) {
  const whole = blob.size <= kIdentifyWholeLimit;
  const bytes = new Uint8Array(await (whole ? blob : blob.slice(0, 65536)).arrayBuffer());
  const extension = Extension(name);
  if (LooksLikeAudio(bytes)) return 'recording';
  if (bytes.length >= 4 && bytes[0] === 0 && bytes[1] === 0x16 && bytes[2] === 0x16 && bytes[3] === 0xA5) {
    return 'qd';
  }
  if (bytes.length >= 16 && [8, 9, 10, 11, 12, 13, 14, 15].every((v, i) => bytes[8 + i] === v)) {
    return 'ram';
  }
  if (extension === 'qd' || extension === 'mzq') return 'qd';
  if (kAudioExtensions.has(extension)) return 'recording';
  if (extension === 'btx') return 'btx';
  const chain = whole ? MzfChain(bytes, blob.size) : {count: 0, whole: false};
  if (chain.whole) return chain.count === 1 ? 'mzf' : 'mzt';
  if (extension === 'mzf' || extension === 'm12') return 'mzf';
  if (extension === 'mzt') return 'mzt';
  if (LooksLikeBasicText(bytes.subarray(0, 65536))) return 'text';
  // Velkor takes any other image for a ROM disk; the page does so for the names such images
  // have and for a file as long as the size in its head says.
  if (extension === 'rom' || extension === 'bin' ||
      bytes.length >= 9 && (bytes[0] | bytes[1] << 8) + 9 === blob.size) {
    return 'rom';
  }
  return null;
}

// ---------------------------------------------------------------------------------------------
// The MZF files the page holds: those opened and those the tools wrote.

const mzfFiles = [];
const mzfList = document.getElementById('mzf-list');

// A name of its own for a file that comes in beside one of the same name but other bytes:
// NAME-2.mzf, NAME-3.mzf, ...
function FreeName(name, taken) {
  if (!taken.has(name)) return name;
  const base = Base(name);
  const extension = name.slice(base.length);
  for (let n = 2; ; ++n) {
    const candidate = base + '-' + n + extension;
    if (!taken.has(candidate)) return candidate;
  }
}

async function KeepMzf(name, blob, ticked) {
  for (const file of mzfFiles) {
    if (file.name === name && await SameBlobs(file.blob, blob)) return file;
  }
  const file = {name: FreeName(name, new Set(mzfFiles.map((f) => f.name))), blob, ticked};
  mzfFiles.push(file);
  ShowMzfFiles();
  return file;
}

function ShowMzfFiles() {
  document.getElementById('mzf-empty').hidden = mzfFiles.length > 0;
  mzfList.replaceChildren(...mzfFiles.map((file, index) => {
    const box = Element('input', {type: 'checkbox', 'data-name': file.name, 'aria-label': 'use ' + file.name,
      onchange: (event) => {
        file.ticked = event.target.checked;
      }});
    box.checked = file.ticked;
    const move = (step) => () => {
      const to = index + step;
      if (to < 0 || to >= mzfFiles.length) return;
      mzfFiles.splice(index, 1);
      mzfFiles.splice(to, 0, file);
      ShowMzfFiles();
      mzfList.querySelectorAll('li')[to].querySelector('button').focus();
    };
    return Element('li', {},
      box, ' ',
      DownloadLink(file.name, file.blob), ' ', Element('span', {class: 'size'}, Size(file.blob.size)), ' ',
      Element('button', {type: 'button', class: 'quiet', 'aria-label': 'move ' + file.name + ' up', onclick: move(-1)}, '\u2191'),
      Element('button', {type: 'button', class: 'quiet', 'aria-label': 'move ' + file.name + ' down', onclick: move(1)}, '\u2193'),
      Element('button', {type: 'button', class: 'quiet', 'aria-label': 'remove ' + file.name + ' from the list',
        onclick: () => {
          mzfFiles.splice(mzfFiles.indexOf(file), 1);
          ShowMzfFiles();
        }}, '\u2715'));
  }));
}

function TickedMzf() {
  return mzfFiles.filter((file) => file.ticked);
}

// ---------------------------------------------------------------------------------------------
// Cards: one per file opened or action taken, each with the runs of the programs.

const resultList = document.getElementById('result-list');
const statusBox = document.getElementById('status');
const statusText = document.getElementById('status-text');
const statusProgress = document.getElementById('status-progress');
document.getElementById('stop').addEventListener('click', StopRun);

function Card(title, what) {
  const card = Element('article', {class: 'card', 'data-title': title},
    Element('h3', {}, title), what ? Element('p', {class: 'what'}, what) : null);
  resultList.prepend(card);
  return card;
}

function ShowProgress(command, progress) {
  statusBox.hidden = false;
  let text = command;
  if (progress && progress.total > 0 && progress.read > 0) {
    const share = Math.min(progress.read / progress.total, 1);
    text += ': ' + Math.round(share * 100) + ' % read';
    statusProgress.value = share;
  } else {
    statusProgress.removeAttribute('value');
  }
  if (progress && progress.written > 0) text += ', ' + Size(progress.written) + ' written';
  statusText.textContent = text;
}

// Runs a program in the card and shows what it did; resolves to the answer, with `files` as
// [{name, blob}].
async function RunIn(card, program, args, inputs) {
  const command = [program, ...args].map(ShellWord).join(' ');
  const view = Element('div', {class: 'run', 'data-program': program, 'data-state': 'running',
    'data-args': JSON.stringify(args)},
    Element('p', {class: 'command'}, '$ ' + command));
  const waiting = Element('p', {class: 'outcome'}, 'Working\u2026');
  view.append(waiting);
  card.append(view);
  ShowProgress(command, null);
  const started = performance.now();
  const answer = await RunProgram(program, args, inputs, (progress) => ShowProgress(command, progress));
  const seconds = (performance.now() - started) / 1000;
  if (!current) statusBox.hidden = true;
  waiting.remove();
  answer.files = (answer.files || []).map((file) => ({name: file.name, bytes: file.bytes,
    blob: new Blob([file.bytes])}));
  ShowAnswer(view, program, answer, seconds);
  view.setAttribute('data-state', 'done');
  return answer;
}

function Printed(bytes, className) {
  if (!bytes || bytes.length === 0) return null;
  let text = Text(bytes.subarray(0, kShownOutputLimit));
  if (bytes.length > kShownOutputLimit) text += '\n\u2026 (the first ' + Size(kShownOutputLimit) + ' shown)';
  return Element('pre', {class: className}, text);
}

function ShowAnswer(view, program, answer, seconds) {
  view.append(Printed(answer.stdout, 'out') || '', Printed(answer.stderr, 'err') || '');
  if (answer.failure) {
    view.append(Element('p', {class: 'outcome bad'}, answer.failure === 'stopped' ?
      'Stopped.' : 'The program could not finish: ' + answer.failure + '.'));
    return;
  }
  const written = answer.files.length === 0 ? 'no file written' :
    answer.files.length === 1 ? 'one file written' : answer.files.length + ' files written';
  view.append(Element('p', {class: answer.status === 0 ? 'outcome' : 'outcome warn'},
    'Exit status ' + answer.status + ', ' + written + ', in ' + seconds.toFixed(1) + ' s.'));
  if (answer.files.length > 0) view.append(FileList(program, answer.files));
}

function DownloadLink(name, blob) {
  return Element('a', {href: URL.createObjectURL(blob), download: name}, name);
}

function FileList(program, files) {
  const list = Element('ul', {class: 'files'});
  for (const file of files) {
    const extension = Extension(file.name);
    const item = Element('li', {}, DownloadLink(file.name, file.blob),
      Element('span', {class: 'size'}, Size(file.bytes.length)));
    if (extension !== 'html') {
      item.append(Element('button', {type: 'button', class: 'quiet',
        'aria-label': 'open ' + file.name + ' in the page',
        onclick: () => OpenFile(file.name, file.blob)}, 'Open'));
    }
    if (extension === 'txt' || extension === 'bas') {
      item.append(Element('button', {type: 'button', class: 'quiet',
        'aria-label': 'edit ' + file.name + ' in the BASIC editor',
        onclick: () => EditBasic(file.name, file.blob)}, 'Edit'));
    }
    list.append(item);
    const preview = Preview(file, extension);
    if (preview) list.append(Element('li', {}, preview));
    if (extension === 'mzf') KeepMzf(file.name, file.blob, false);
  }
  const all = Element('div', {});
  all.append(list);
  if (files.length > 1) {
    all.append(Element('p', {}, DownloadLink(program + '-files.zip', ZipBlob(files)),
      Element('span', {class: 'size'}, ' every file above in one zip')));
  }
  return all;
}

function Preview(file, extension) {
  if (extension === 'bas' || extension === 'txt') {
    return Element('details', {}, Element('summary', {}, 'Show ' + file.name),
      Element('pre', {}, Text(file.bytes.subarray(0, kShownOutputLimit))));
  }
  if (extension === 'html') {
    const frame = Element('iframe', {class: 'report', sandbox: '', title: 'the report ' + file.name});
    frame.srcdoc = Text(file.bytes);
    return Element('details', {open: true}, Element('summary', {}, 'The report ' + file.name), frame);
  }
  if (extension === 'wav') {
    return Element('div', {}, Element('audio', {controls: true, preload: 'metadata',
      src: URL.createObjectURL(file.blob), 'aria-label': 'play ' + file.name}), PlayHint());
  }
  return null;
}

function PlayHint() {
  return Element('p', {class: 'play-hint'},
    'To load it on a real machine: connect this device\'s headphone socket to the computer\'s ' +
    'tape input (where a cassette recorder\'s output would go) with a mono 3.5 mm cable. Set ' +
    'the volume high, about three quarters, with no sound effects or equaliser, and silence ' +
    'notifications. Start loading on the machine, then press play here. If it does not load, ' +
    'try a little louder or softer, or record again with every pulse low first.');
}

// ---------------------------------------------------------------------------------------------
// Opening files: each is read by the program that reads its kind.

const openedNames = new Set();

async function OpenFile(name, blob) {
  const kind = await Identify(name, blob);
  const own = FreeName(name, openedNames);
  openedNames.add(own);
  const card = Card(own, kind ? kKinds[kind] + ', ' + Size(blob.size) + '.' :
    Size(blob.size) + ': none of the kinds the tools read (MZF files, MZT tapes, QD, RAM-disk ' +
    'and ROM-disk images, recordings, BASIC text). Read it as:');
  if (!kind) {
    const choose = Element('div', {class: 'buttons'});
    for (const [each, what] of Object.entries(kKinds)) {
      choose.append(Element('button', {type: 'button', class: 'quiet', onclick: () => {
        choose.remove();
        ReadAs(card, each, own, blob);
      }}, what));
    }
    card.append(choose);
    return;
  }
  await ReadAs(card, kind, own, blob);
}

async function ReadAs(card, kind, name, blob) {
  const input = [{name, blob}];
  const file = Argument(name);
  switch (kind) {
    case 'qd': {
      await RunIn(card, 'velkor', ['-Q', file], input);
      card.append(Element('button', {type: 'button', class: 'quiet',
        onclick: () => UseDrasilImage(name, blob)}, 'Go on adding to this image with Drasil'));
      break;
    }
    case 'mzt':
      KeepMzf(name, blob, true);
      await RunIn(card, 'velkor', ['-T', file], input);
      break;
    case 'mzf': {
      KeepMzf(name, blob, true);
      const listed = await RunIn(card, 'velkor', ['-T', file], input);
      // A BASIC program: Velkor wrote its listing; mzbasic writes the exact one, to edit.
      if ((listed.files || []).some((f) => Extension(f.name) === 'bas')) {
        await RunIn(card, 'mzbasic', ['list', file], input);
      }
      break;
    }
    case 'ram':
      await RunIn(card, 'velkor', ['-v', file], input);
      break;
    case 'rom':
      await RunIn(card, 'velkor', [file], input);
      break;
    case 'recording':
      await Decode(card, name, blob, false);
      break;
    case 'text': {
      await EditBasic(name, blob, true);
      await RunIn(card, 'mzbasic', ['tokenize', file], input);
      break;
    }
    case 'btx':
      await RunIn(card, 'mzbasic', ['list', file], input);
      break;
  }
}

async function Decode(card, name, blob, keep) {
  const args = ['decode', ...(keep ? ['-k'] : []), '--report', Base(name) + '.html', Argument(name)];
  const answer = await RunIn(card, 'mztape', args, [{name, blob}]);
  if (!keep && answer.status === 2) {
    card.append(Element('button', {type: 'button', class: 'quiet', onclick: (event) => {
      event.target.remove();
      Decode(card, name, blob, true);
    }}, 'Decode again, keeping what was read of the damaged files (-k)'));
  }
}

async function OpenFiles(fileList) {
  for (const file of fileList) await OpenFile(file.name, file);
}

const picker = document.getElementById('files');
picker.addEventListener('change', () => {
  const chosen = Array.from(picker.files);
  picker.value = '';
  OpenFiles(chosen);
});
const drop = document.getElementById('drop');
for (const type of ['dragenter', 'dragover']) {
  drop.addEventListener(type, (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
}
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  OpenFiles(Array.from(event.dataTransfer.files));
});
// A file dropped beside the drop zone is not opened by the browser in place of the page.
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', (event) => event.preventDefault());

// ---------------------------------------------------------------------------------------------
// QD images: Pandrel packs the ticked files; Drasil keeps one image between its steps.

let drasilImage = null;  // {name, blob}
const kDrasilImageName = 'MZ700.qd';
const drasilState = document.getElementById('drasil-state');

function ShowDrasilImage(from) {
  drasilState.replaceChildren('The image: ', DownloadLink(drasilImage.name, drasilImage.blob),
    Element('span', {class: 'size'}, ' ' + Size(drasilImage.blob.size) + ', ' + from + '.'));
}

function UseDrasilImage(name, blob) {
  drasilImage = {name: kDrasilImageName, blob};
  ShowDrasilImage('taken from ' + name);
  document.getElementById('qd').scrollIntoView();
}

function NothingTicked(card) {
  card.append(Element('p', {class: 'outcome warn'},
    'No file is ticked: tick the files to use under "Your MZF files".'));
}

document.getElementById('pandrel-pack').addEventListener('click', async () => {
  const card = Card('Pandrel', 'A new QD image from the ticked files.');
  const files = TickedMzf();
  if (files.length === 0) return NothingTicked(card);
  await RunIn(card, 'pandrel', files.map((f) => Argument(f.name)), files);
});

async function RunDrasil(card, args, inputs) {
  const image = drasilImage ? [{name: drasilImage.name, blob: drasilImage.blob, inPlace: true}] : [];
  const answer = await RunIn(card, 'drasil', args, [...image, ...inputs]);
  const written = (answer.files || []).find((f) => f.name === kDrasilImageName);
  if (written) {
    drasilImage = {name: kDrasilImageName, blob: written.blob};
    ShowDrasilImage('written by drasil ' + args.join(' '));
  }
}

document.getElementById('drasil-format').addEventListener('click', () => {
  RunDrasil(Card('Drasil', 'A new, empty QD image.'), ['format'], []);
});
document.getElementById('drasil-add').addEventListener('click', async () => {
  const card = Card('Drasil', 'The ticked files added to the image, one run each.');
  const files = TickedMzf();
  if (files.length === 0) return NothingTicked(card);
  for (const file of files) await RunDrasil(card, ['add', Argument(file.name)], [file]);
});
document.getElementById('drasil-dir').addEventListener('click', () => {
  RunDrasil(Card('Drasil', 'The files on the image.'), ['dir'], []);
});

// ---------------------------------------------------------------------------------------------
// Cassettes: mztape records the ticked files.

function FillSelect(id, entries) {
  const select = document.getElementById(id);
  entries.forEach((entry, index) => select.append(Element('option', {value: String(index)}, entry)));
  return select;
}

const tapeForm = FillSelect('tape-form', kTapeForms.map((form) => form.label +
  (form.args.length ? ' (' + form.args.join(' ') + ')' : '')));
const tapeRate = FillSelect('tape-rate', kTapeRates.map((rate) => rate + ' Hz'));
const tapeBits = FillSelect('tape-bits', kTapeBits.map((bits) => bits + '-bit'));

document.getElementById('tape-record').addEventListener('click', async () => {
  const card = Card('mztape', 'A cassette recording of the ticked files.');
  const files = TickedMzf();
  if (files.length === 0) return NothingTicked(card);
  const args = ['encode', ...kTapeForms[tapeForm.selectedIndex].args];
  if (tapeRate.selectedIndex > 0) args.push('-r', String(kTapeRates[tapeRate.selectedIndex]));
  if (tapeBits.selectedIndex > 0) args.push('--bits', String(kTapeBits[tapeBits.selectedIndex]));
  if (document.getElementById('tape-invert').checked) args.push('--invert');
  const name = document.getElementById('tape-name').value.trim();
  if (name) args.push('-o', Argument(name));
  await RunIn(card, 'mztape', [...args, ...files.map((f) => Argument(f.name))], files);
});

// ---------------------------------------------------------------------------------------------
// BASIC: the editor holds a text; mzbasic tokenizes it.

const basicText = document.getElementById('basic-text');
const basicFile = document.getElementById('basic-file');
let basicOriginal = null;  // {text, blob}: the file as opened, sent as it was while unchanged

async function EditBasic(name, blob, quietly) {
  const text = Text(new Uint8Array(await blob.arrayBuffer()));
  basicText.value = text;
  basicFile.value = name;
  basicOriginal = {text: basicText.value, blob};
  if (!quietly) {
    document.getElementById('basic').scrollIntoView();
    basicText.focus();
  }
}

function BasicBlob() {
  if (basicOriginal && basicText.value === basicOriginal.text) return basicOriginal.blob;
  return new Blob([basicText.value.replace(/\r?\n/g, kCrLf)]);
}

document.getElementById('basic-tokenize').addEventListener('click', async () => {
  const name = basicFile.value.trim() || 'program.txt';
  const args = ['tokenize'];
  const option = (id, flag) => {
    const value = document.getElementById(id).value.trim();
    if (value) args.push(flag, value);
  };
  option('basic-dialect', '-d');
  option('basic-name', '-n');
  option('basic-out', '-o');
  option('basic-load', '--load');
  option('basic-exec', '--exec');
  option('basic-type', '--type');
  args.push(Argument(name));
  const card = Card('mzbasic', 'The text of the editor tokenized.');
  await RunIn(card, 'mzbasic', args, [{name, blob: BasicBlob()}]);
});

StartWorker();
})();
