'use strict';
// Sends a response body the way a test asks: whole and well-formed, or with one fault. The same
// fault names serve as query parameters of the HTTP test server and as members of the root
// server's fault rules:
//   status, reason, body  answer this status (reason phrase, text body) instead of the content
//   delayMs               wait this long before answering
//   stall                 "headers": never answer; a number N: send the head and N body bytes,
//                         then nothing more (the connection stays open)
//   truncate              announce the whole length, send this many body bytes, then close
//   reset                 send the head and this many body bytes, then reset the connection
//   extra                 send this many bytes ("X") beyond the announced length, then close
//   corrupt               flip every bit of the body byte at this offset
//   endless               send the head and then body bytes without end (chunked), as fast as
//                         the client takes them
//   trickle               "head": send the status line, then one header line a second;
//                         "body": send the head, then one body byte a second. Each byte is
//                         activity, so the client's inactivity limit never ends the response;
//                         after a minute the server closes the connection
//   redirect              answer 302 with this Location (any URL: another scheme, port or host)
// Streams are pumped with back-pressure, so a large body never sits in memory.
const fs = require('fs');
const http = require('http');
const { UsageError, wholeNumber } = require('./options');
const { log } = require('./lifecycle');

// Deterministic content: byte i of a body is i mod 251. A prime period makes any misplaced or
// repeated chunk visible; the block is a whole number of periods, so it can be sent repeatedly.
const PATTERN_PERIOD = 251;
const PATTERN = Buffer.alloc(PATTERN_PERIOD * 4096, 0);
for (let i = 0; i < PATTERN.length; ++i)
  PATTERN[i] = i % PATTERN_PERIOD;

function* patternChunks(length) {
  for (let left = length; left > 0; left -= PATTERN.length)
    yield PATTERN.subarray(0, Math.min(left, PATTERN.length));
}

function patternSource(length) {
  return { length, open: () => patternChunks(length) };
}

function* endlessChunks() {
  for (;;)
    yield PATTERN;
}

function bufferSource(buffer) {
  return { length: buffer.length, open: () => [buffer] };
}

function fileSource(path, length) {
  return { length, open: () => fs.createReadStream(path, { highWaterMark: 1 << 20 }) };
}

const FAULT_NAMES = [
  'status', 'reason', 'body', 'delayMs', 'stall', 'truncate', 'reset', 'extra', 'corrupt',
  'endless', 'redirect', 'trickle',
];
const COUNT_FAULTS = ['delayMs', 'truncate', 'reset', 'extra', 'corrupt'];
// The faults that break HTTP framing, so that the response is written by hand.
const FRAMING_FAULTS = ['stall', 'truncate', 'reset', 'extra', 'trickle'];
// The pause between two pieces of a trickled response, and how many pieces are sent before the
// connection is closed (so that a client that never gives up is let go at last).
const TRICKLE_INTERVAL_MS = 1000;
const TRICKLE_PIECES = 60;

// Reads the fault members of `source` (a query's parameters as an object, or a rule); members
// of other names are not looked at.
function readFault(source) {
  const fault = {};
  for (const name of COUNT_FAULTS) {
    if (source[name] !== undefined)
      fault[name] = wholeNumber(source[name], `fault "${name}"`);
  }
  if (source.status !== undefined) {
    fault.status = wholeNumber(source.status, 'fault "status"');
    if (fault.status < 100 || fault.status > 999)
      throw new UsageError(`fault "status" must have three digits, not ${fault.status}`);
  }
  for (const name of ['reason', 'body', 'redirect']) {
    if (source[name] !== undefined)
      fault[name] = String(source[name]);
  }
  if (source.stall !== undefined)
    fault.stall = source.stall === 'headers' ? 'headers' : wholeNumber(source.stall, 'fault "stall"');
  if (source.endless !== undefined)
    fault.endless = true;
  if (source.trickle !== undefined) {
    if (source.trickle !== 'head' && source.trickle !== 'body')
      throw new UsageError(`fault "trickle" must be "head" or "body", not "${source.trickle}"`);
    fault.trickle = source.trickle;
  }
  return fault;
}

function faultFromQuery(searchParams) {
  const source = {};
  for (const name of FAULT_NAMES) {
    if (searchParams.has(name))
      source[name] = searchParams.get(name);
  }
  return readFault(source);
}

function waitForDrainOrClose(writable) {
  return new Promise((resolve) => {
    const done = () => {
      writable.off('drain', done);
      writable.off('close', done);
      resolve();
    };
    writable.on('drain', done);
    writable.on('close', done);
  });
}

function isGone(writable) {
  return writable.destroyed || (writable.socket && writable.socket.destroyed);
}

// Writes at most `limit` bytes of `chunks` into `writable`, flipping the byte at `corruptAt`.
async function pump(chunks, writable, limit, corruptAt) {
  let sent = 0;
  for await (let chunk of chunks) {
    if (isGone(writable) || sent >= limit)
      break;
    if (sent + chunk.length > limit)
      chunk = chunk.subarray(0, limit - sent);
    if (corruptAt !== undefined && corruptAt >= sent && corruptAt < sent + chunk.length) {
      chunk = Buffer.from(chunk);
      chunk[corruptAt - sent] ^= 0xff;
    }
    sent += chunk.length;
    if (!writable.write(chunk))
      await waitForDrainOrClose(writable);
  }
  return sent;
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function flushed(socket) {
  return new Promise((resolve) => socket.write('', () => resolve()));
}

// A TLS socket resets through the TCP socket it wraps.
function resetConnection(socket) {
  try {
    (socket._parent ?? socket).resetAndDestroy();
  } catch {
    socket.destroy();
  }
}

function textResponse(status, text, reason) {
  return {
    status,
    reason,
    headers: { 'Content-Type': 'text/plain; charset=utf-8' },
    source: bufferSource(Buffer.from(text, 'utf8')),
  };
}

// `response`: {status, reason (optional), headers: {name: value}, source}; a source without a
// length goes out chunked.
async function deliver(res, response, fault = {}) {
  if (fault.delayMs)
    await sleep(fault.delayMs);
  if (fault.stall === 'headers' || isGone(res))
    return;
  if (fault.status !== undefined)
    response = textResponse(fault.status, fault.body ?? '', fault.reason);
  if (fault.redirect !== undefined)
    response = { ...textResponse(302, ''), headers: { Location: fault.redirect } };
  if (fault.endless)
    response = { ...response, source: { length: undefined, open: endlessChunks } };
  const { status, headers, source } = response;
  const reason = response.reason ?? http.STATUS_CODES[status] ?? '';
  if (!FRAMING_FAULTS.some((name) => fault[name] !== undefined)) {
    const head = { ...headers };
    if (source.length !== undefined)
      head['Content-Length'] = source.length;
    res.writeHead(status, reason, head);
    await pump(source.open(), res, source.length ?? Infinity, fault.corrupt);
    res.end();
    return;
  }
  // The faults break HTTP framing, so this response is written to the connection by hand; once
  // bytes of it are out, a failure can only end the connection.
  try {
    await writeByHand(res.socket, { status, reason, headers, source }, fault);
  } catch (error) {
    log(`response by hand failed: ${error.message}`);
    res.socket.destroy();
  }
}

// Sends `pieces` one by one, each after a pause, until they or the connection end; the
// connection is closed after the last piece that may be sent.
async function trickle(socket, pieces) {
  let sent = 0;
  for await (const piece of pieces) {
    if (sent === TRICKLE_PIECES) {
      socket.destroy();
      return;
    }
    await sleep(TRICKLE_INTERVAL_MS);
    if (isGone(socket))
      return;
    socket.write(piece);
    ++sent;
  }
  socket.end();
}

function* headerLinesWithoutEnd() {
  for (let number = 0; ; ++number)
    yield `X-Trickle: ${number}\r\n`;
}

async function* singleBytes(chunks) {
  for await (const chunk of chunks) {
    for (let at = 0; at < chunk.length; ++at)
      yield chunk.subarray(at, at + 1);
  }
}

async function writeByHand(socket, { status, reason, headers, source }, fault) {
  if (fault.trickle === 'head') {
    socket.write(`HTTP/1.1 ${status} ${reason}\r\n`);
    await trickle(socket, headerLinesWithoutEnd());
    return;
  }
  const lines = [`HTTP/1.1 ${status} ${reason}`];
  for (const [name, value] of Object.entries(headers))
    lines.push(`${name}: ${value}`);
  lines.push(`Content-Length: ${source.length}`, 'Connection: close', '', '');
  socket.write(lines.join('\r\n'));
  if (fault.trickle === 'body') {
    await trickle(socket, singleBytes(source.open()));
    return;
  }
  const stallAfter = typeof fault.stall === 'number' ? fault.stall : undefined;
  const limit = fault.truncate ?? fault.reset ?? stallAfter ?? source.length;
  await pump(source.open(), socket, Math.min(limit, source.length), fault.corrupt);
  if (fault.stall !== undefined || isGone(socket))
    return;
  if (fault.reset !== undefined) {
    await flushed(socket);
    resetConnection(socket);
    return;
  }
  if (fault.extra)
    socket.write(Buffer.alloc(fault.extra, 'X'));
  socket.end();
}

module.exports = {
  PATTERN_PERIOD,
  patternSource,
  bufferSource,
  fileSource,
  textResponse,
  readFault,
  faultFromQuery,
  deliver,
  pump,
  sleep,
};
