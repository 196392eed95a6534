'use strict';
// What the test servers share for being watched and steered: the log of the requests they got,
// request bodies read with bounded memory, and a plain-HTTP control listener with JSON answers.
const crypto = require('crypto');
const http = require('http');
const { UsageError } = require('./options');
const { log } = require('./lifecycle');
const { describeTls } = require('./tls-files');

function headerPairs(rawHeaders) {
  const pairs = [];
  for (let i = 0; i + 1 < rawHeaders.length; i += 2)
    pairs.push([rawHeaders[i], rawHeaders[i + 1]]);
  return pairs;
}

class RequestLog {
  constructor() {
    this.entries = [];
  }

  // The entry is logged when the request arrives; the body's length is added once it is read.
  record(listener, req) {
    const entry = {
      listener,
      method: req.method,
      url: req.url,
      headers: headerPairs(req.rawHeaders),
      bodyLength: null,
      tls: describeTls(req.socket),
    };
    this.entries.push(entry);
    return entry;
  }
}

// The whole body is hashed and counted; only its first `keep` bytes are kept as text.
function readBody(req, keep = 1 << 20) {
  return new Promise((resolve, reject) => {
    const hash = crypto.createHash('sha256');
    const kept = [];
    let length = 0;
    req.on('data', (chunk) => {
      hash.update(chunk);
      if (length < keep)
        kept.push(chunk.subarray(0, keep - length));
      length += chunk.length;
    });
    req.on('end', () => {
      resolve({ length, text: Buffer.concat(kept).toString('utf8'), sha256: hash.digest('hex') });
    });
    req.on('error', reject);
    // After 'end' this changes nothing; before it, the client went away mid-body.
    req.on('close', () => reject(new Error('request aborted')));
  });
}

function sendJson(res, status, value) {
  const text = JSON.stringify(value);
  const headers = { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) };
  res.writeHead(status, headers);
  res.end(text);
}

// `routes` maps "METHOD /path" to a function ({url, json}) returning [status, value] or a promise
// of it; `json` is the parsed request body (undefined when empty).
function createControlServer(routes) {
  return http.createServer(async (req, res) => {
    try {
      const url = new URL(req.url, 'http://control');
      const route = routes[`${req.method} ${url.pathname}`];
      const body = await readBody(req);
      if (!route) {
        sendJson(res, 404, { error: `no control route ${req.method} ${url.pathname}` });
        return;
      }
      let json;
      if (body.length > 0) {
        try {
          json = JSON.parse(body.text);
        } catch (error) {
          throw new UsageError(`request body is not JSON: ${error.message}`);
        }
      }
      const [status, value] = await route({ url, json });
      sendJson(res, status, value);
    } catch (error) {
      if (!(error instanceof UsageError))
        log(`control: ${error.stack || error}`);
      if (!res.headersSent && !res.destroyed)
        sendJson(res, error instanceof UsageError ? 400 : 500, { error: error.message });
    }
  });
}

module.exports = { RequestLog, readBody, sendJson, createControlServer, headerPairs };
