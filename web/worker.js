// The page's worker, behind the toolbox's emscripten glue (MzToolbox) in one script: it runs the
// programs, one run at a time, each run in a fresh instance of the toolbox as each run of a
// program on a desktop is a fresh process. The code is compiled once and kept.
//
// A run: {type: 'run', id, program, args, inputs: [{name, data: Blob, inPlace}]}. Every input
// lies in the run's empty working directory under its name: read in place from the page's Blob
// (a recording of any length costs no copy), or, with inPlace, as a file of its own that the
// program may replace (Drasil's image). The answer: {type: 'done', id, status, stdout, stderr,
// files: [{name, bytes}]} with every file the run wrote or changed, in the order it finished
// them, or {type: 'done', id, failure} when the program could not run to its end. Meanwhile
// {type: 'progress', id, read, total, written} about four times a second.
'use strict';

let compiledToolbox = null;
const kWorkingDirectory = '/work';
const kInputDirectory = '/in';
const kProgressMs = 250;
const kReadAhead = 1 << 20;

self.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'load') {
    WebAssembly.compile(DecodeBase64(MzToolboxWasm)).then((compiled) => {
      compiledToolbox = compiled;
      self.postMessage({type: 'ready'});
    }, (reason) => self.postMessage({type: 'failed', reason: String(reason)}));
  } else if (message.type === 'run') {
    Run(message).catch((reason) => ({type: 'done', id: message.id, failure: Failure(reason)}))
      .then((answer) => self.postMessage(answer, Transferables(answer)));
  }
};

function DecodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Bytes as they come, one at a time from the program's standard output or error.
function ByteSink() {
  let bytes = new Uint8Array(4096);
  let length = 0;
  return {
    push(byte) {
      if (length === bytes.length) {
        const larger = new Uint8Array(bytes.length * 2);
        larger.set(bytes);
        bytes = larger;
      }
      bytes[length++] = byte;
    },
    take() {
      return bytes.slice(0, length);
    },
  };
}

function Transferables(answer) {
  const list = [];
  if (answer.stdout) list.push(answer.stdout.buffer, answer.stderr.buffer);
  for (const file of answer.files || []) list.push(file.bytes.buffer);
  return list;
}

// The bytes of the inputs that go in as files of their own, read before the run starts.
async function InPlaceCopies(inputs) {
  const copies = new Map();
  for (const input of inputs) {
    if (input.inPlace) copies.set(input.name, new Uint8Array(await input.data.arrayBuffer()));
  }
  return copies;
}

function SameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) {
    if (a[i] !== b[i]) return false;
  }
  return true;
}

async function Run(request) {
  const stdout = ByteSink();
  const stderr = ByteSink();
  const copies = await InPlaceCopies(request.inputs);
  const progress = {id: request.id, read: 0, written: 0, total: 0, last: Date.now()};
  for (const input of request.inputs) progress.total += input.inPlace ? 0 : input.data.size;
  let toolbox = null;
  let status = null;
  try {
    toolbox = await MzToolbox({
      thisProgram: request.program,
      noInitialRun: true,
      instantiateWasm(imports, receive) {
        receive(new WebAssembly.Instance(compiledToolbox, imports));
        return {};
      },
      stdout: (byte) => stdout.push(byte),
      stderr: (byte) => stderr.push(byte),
      print: () => {},
      printErr: () => {},
      preRun: [(module) => LayInputs(module.FS, request.inputs, copies, progress)],
      onExit: (code) => {
        status = code;
      },
    });
    const returned = toolbox.callMain(request.args);
    if (status === null) status = returned;
  } catch (reason) {
    return {type: 'done', id: request.id, failure: Failure(reason), stdout: stdout.take(),
            stderr: stderr.take(), files: []};
  }
  return {type: 'done', id: request.id, status, stdout: stdout.take(), stderr: stderr.take(),
          files: WrittenFiles(toolbox.FS, copies)};
}

function Failure(reason) {
  let text = String(reason && reason.message ? reason.message : reason);
  if (reason && reason.errno !== undefined) text = 'a file could not be handled (error ' + reason.errno + ')';
  if (/memory|OOM|allocat/i.test(text)) return 'the program ran out of memory';
  return 'the program stopped: ' + text;
}

// Before main: the inputs in the working directory, and the counters of bytes read and written.
function LayInputs(FS, inputs, copies, progress) {
  const workerfs = FS.filesystems.WORKERFS;
  const memfs = FS.filesystems.MEMFS;
  const blobs = inputs.filter((input) => !input.inPlace)
    .map((input, index) => ({name: String(index), data: input.data}));
  FS.mkdir(kInputDirectory);
  FS.mount(workerfs, {blobs}, kInputDirectory);
  FS.mkdir(kWorkingDirectory);
  FS.chdir(kWorkingDirectory);
  let index = 0;
  for (const input of inputs) {
    if (input.inPlace) {
      FS.writeFile(input.name, copies.get(input.name));
    } else {
      FS.symlink(kInputDirectory + '/' + index++, input.name);
    }
  }
  // Reads of the page's files go through a window of kReadAhead bytes: each read of a Blob
  // costs far more than a copy, and the programs read their inputs in small pieces.
  workerfs.stream_ops.read = (stream, buffer, offset, length, position) => {
    const node = stream.node;
    const count = Math.max(0, Math.min(length, node.size - position));
    let window = node.readWindow;
    if (count > 0 && (!window || position < window.start ||
                      position + count > window.start + window.bytes.length)) {
      const end = Math.min(node.size, position + Math.max(count, kReadAhead));
      const bytes = new Uint8Array(workerfs.reader.readAsArrayBuffer(node.contents.slice(position, end)));
      window = node.readWindow = {start: position, bytes};
    }
    if (count > 0) buffer.set(window.bytes.subarray(position - window.start, position - window.start + count), offset);
    progress.read += count;
    Report(progress);
    return count;
  };
  const write = memfs.stream_ops.write;
  memfs.stream_ops.write = function(stream, buffer, offset, length, position, canOwn) {
    const count = write.call(this, stream, buffer, offset, length, position, canOwn);
    progress.written += count;
    Report(progress);
    return count;
  };
}

function Report(progress) {
  const now = Date.now();
  if (now - progress.last < kProgressMs) return;
  progress.last = now;
  self.postMessage({type: 'progress', id: progress.id, read: progress.read,
                    total: progress.total, written: progress.written});
}

// Every regular file of the working directory that the run made or changed, in the order the
// program finished them (a file is renamed into place once it is whole).
function WrittenFiles(FS, copies) {
  FS.ignorePermissions = true;  // the page reads what the program wrote, whatever its mode
  const files = [];
  for (const name of FS.readdir(kWorkingDirectory)) {
    if (name === '.' || name === '..') continue;
    const path = kWorkingDirectory + '/' + name;
    const node = FS.lstat(path);
    if (!FS.isFile(node.mode)) continue;
    const bytes = FS.readFile(path);
    if (copies.has(name) && SameBytes(copies.get(name), bytes)) continue;
    files.push({name, bytes});
  }
  return files;
}
