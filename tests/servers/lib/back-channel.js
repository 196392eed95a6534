'use strict';
// The back-channel listener: a hand-written HTTP/1.1 server, because the client sends its
// arrival-time records on the response's own connection while the body is still coming, which
// an ordinary HTTP server would read as a broken next request.
//
// Any GET is answered with a body made of the chunks that the query asks for
// (?chunks=16384,100, each sent after pauseMs milliseconds, default 50) and the head line that
// asks the client to open the channel (?header=..., default "x-zel-sendbackchannel: 1"). Every
// byte the client sends after its request head is recorded; the connection stays open until the
// client closes it.
const { log } = require('./lifecycle');
const { wholeNumber } = require('./options');
const { PATTERN_PERIOD, sleep } = require('./delivery');

const DEFAULT_HEADER = 'x-zel-sendbackchannel: 1';

function patternBytes(offset, size) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; ++i)
    bytes[i] = (offset + i) % PATTERN_PERIOD;
  return bytes;
}

// The records after the opening byte: {size, elapsedMicroseconds}, 8 big-endian bytes each.
function decode(received) {
  const records = [];
  let offset = 1;
  for (; offset + 8 <= received.length; offset += 8)
    records.push({
      size: received.readUInt32BE(offset),
      elapsedMicroseconds: received.readUInt32BE(offset + 4),
    });
  return {
    openingByte: received.length > 0 ? received[0] : null,
    records,
    trailingBytes: received.length > 0 ? received.length - offset : 0,
  };
}

class BackChannelServer {
  constructor() {
    this.connections = [];
    this.waiters = [];
  }

  serve(socket) {
    const connection = { request: null, received: Buffer.alloc(0), ended: false };
    this.connections.push(connection);
    let head = Buffer.alloc(0);
    socket.on('error', (error) => log(`backchannel: ${error.message}`));
    socket.on('close', () => {
      connection.ended = true;
      this.wake();
    });
    socket.on('data', (chunk) => {
      if (connection.request !== null) {
        connection.received = Buffer.concat([connection.received, chunk]);
        return;
      }
      head = Buffer.concat([head, chunk]);
      const end = head.indexOf('\r\n\r\n');
      if (end < 0) {
        if (head.length > 65536)
          socket.destroy();
        return;
      }
      connection.request = head.subarray(0, head.indexOf('\r\n')).toString('latin1');
      connection.received = head.subarray(end + 4);
      this.respond(socket, connection.request).catch((error) => {
        log(`backchannel: ${error.message}`);
        socket.end(`HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n`);
      });
    });
  }

  async respond(socket, requestLine) {
    const url = new URL(requestLine.split(' ')[1] ?? '/', 'http://backchannel');
    const chunks = url.searchParams.get('chunks') ?? '16384,100';
    const sizes = chunks.split(',').map((size) => wholeNumber(size, 'chunks'));
    const pauseMs = wholeNumber(url.searchParams.get('pauseMs') ?? '50', 'pauseMs');
    const header = url.searchParams.get('header') ?? DEFAULT_HEADER;
    const length = sizes.reduce((sum, size) => sum + size, 0);
    const head = ['HTTP/1.1 200 OK', 'Content-Type: application/octet-stream'];
    head.push(`Content-Length: ${length}`, header, '', '');
    socket.write(head.join('\r\n'));
    let offset = 0;
    for (const size of sizes) {
      await sleep(pauseMs);
      if (socket.destroyed)
        return;
      socket.write(patternBytes(offset, size));
      offset += size;
    }
  }

  wake() {
    const waiting = this.waiters;
    this.waiters = [];
    for (const waiter of waiting)
      waiter();
  }

  // Waits until `ended` connections have been closed by their clients, or `timeoutMs` passed.
  async report(ended, timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    while (this.connections.filter((c) => c.ended).length < ended && Date.now() < deadline) {
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, deadline - Date.now());
        this.waiters.push(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    }
    return this.connections.map((c) => ({
      request: c.request,
      ended: c.ended,
      received: c.received.toString('hex'),
      ...decode(c.received),
    }));
  }
}

module.exports = { BackChannelServer };
