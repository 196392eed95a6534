#!/usr/bin/env node
'use strict';
// HTTP test server for the HTTP client's tests: echo, chosen statuses, redirects, raw and faulty
// responses, large streamed bodies, TLS with and without client certificates, a TLS 1.1-only
// listener, the back channel and an authenticating proxy. See README.md for the routes.
const http = require('http');
const https = require('https');
const net = require('net');
const { parseOptions, wholeNumber, UsageError } = require('./lib/options');
const { runServer, listen, log } = require('./lib/lifecycle');
const { serverTlsOptions, logHandshakeFailures, describeTls } = require('./lib/tls-files');
const { RequestLog, readBody, createControlServer, headerPairs } = require('./lib/control');
const { deliver, faultFromQuery, patternSource, textResponse } = require('./lib/delivery');
const { BackChannelServer } = require('./lib/back-channel');
const { createProxyServer } = require('./lib/proxy');

const USAGE =
  'node http-test-server.js [--cert server.crt --key server.key [--client-ca ca.crt]] ' +
  '[--proxy-credentials user:password] [--config options.json]';

function echo(req, res, body) {
  const text = JSON.stringify({
    method: req.method,
    url: req.url,
    httpVersion: req.httpVersion,
    headers: headerPairs(req.rawHeaders),
    body: body.text,
    bodyLength: body.length,
    bodySha256: body.sha256,
    tls: describeTls(req.socket),
  });
  res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

// The head and body exactly as asked: any status line (?status=...), interim heads
// (?interim=...), header lines (?header=..., repeatable) and a text body; Content-Length and
// "Connection: close" are added unless a header line names them. The connection is then closed.
function respondRaw(res, query) {
  const headers = query.getAll('header');
  const body = Buffer.from(query.get('body') ?? '', 'utf8');
  const named = (name) => headers.some((line) => line.toLowerCase().startsWith(`${name}:`));
  const lines = [];
  for (const interim of query.getAll('interim'))
    lines.push(interim, '');
  lines.push(query.get('status') ?? 'HTTP/1.1 200 OK', ...headers);
  if (!named('content-length') && !named('transfer-encoding'))
    lines.push(`Content-Length: ${body.length}`);
  if (!named('connection'))
    lines.push('Connection: close');
  lines.push('', '');
  res.socket.end(Buffer.concat([Buffer.from(lines.join('\r\n'), 'utf8'), body]));
}

// /redirect/N answers 302 (or ?code=) towards /redirect/N-1 with the same query, and /redirect/1
// towards ?to= (default /echo); ?close=1 ends each connection, so the client reconnects.
function redirect(res, remaining, url) {
  const query = url.searchParams;
  const code = wholeNumber(query.get('code') ?? '302', 'code');
  const location =
    remaining > 1 ? `/redirect/${remaining - 1}${url.search}` : query.get('to') ?? '/echo';
  const headers = { Location: location, 'Content-Length': 0 };
  if (query.get('close') === '1')
    headers.Connection = 'close';
  res.writeHead(code, headers);
  res.end();
}

async function bytes(res, length, query) {
  const fault = faultFromQuery(query);
  const chunked = query.get('chunked') === '1';
  const framing = ['stall', 'truncate', 'reset', 'extra'].filter((name) => name in fault);
  if (chunked && framing.length > 0)
    throw new UsageError('chunked bodies take no framing faults');
  const source = patternSource(length);
  if (chunked)
    delete source.length;
  const headers = { 'Content-Type': 'application/octet-stream' };
  await deliver(res, { status: 200, headers, source }, fault);
}

function bigHeader(res, query) {
  const size = wholeNumber(query.get('bytes') ?? String(1 << 20), 'bytes');
  res.writeHead(200, { 'X-Big': 'a'.repeat(size), 'Content-Length': 2 });
  res.end('ok');
}

function status(res, code, query) {
  if (code < 100 || code > 999)
    throw new UsageError(`status must have three digits, not ${code}`);
  return deliver(res, textResponse(code, query.get('body') ?? '', query.get('reason') ?? undefined));
}

function handler(listener, requests) {
  return async (req, res) => {
    const entry = requests.record(listener, req);
    try {
      const body = await readBody(req);
      entry.bodyLength = body.length;
      const url = new URL(req.url, 'http://server');
      const query = url.searchParams;
      const [, route, argument] = url.pathname.split('/');
      if (route === 'status' && argument)
        await status(res, wholeNumber(argument, 'status'), query);
      else if (route === 'respond')
        respondRaw(res, query);
      else if (route === 'redirect' && argument)
        redirect(res, wholeNumber(argument, 'redirect count'), url);
      else if (route === 'bytes' && argument)
        await bytes(res, wholeNumber(argument, 'length'), query);
      else if (route === 'big-header')
        bigHeader(res, query);
      else
        echo(req, res, body);
    } catch (error) {
      if (!(error instanceof UsageError))
        log(`${listener} ${req.method} ${req.url}: ${error.stack || error}`);
      if (!res.headersSent && !res.destroyed) {
        const status = error instanceof UsageError ? 400 : 500;
        res.writeHead(status, { 'Content-Type': 'text/plain', Connection: 'close' });
        res.end(error.message);
      } else {
        res.destroy(); // the head is out: only ending the connection tells the client
      }
    }
  };
}

runServer('http-test-server', USAGE, async () => {
  const options = parseOptions(process.argv.slice(2), {
    cert: null,
    key: null,
    clientCa: null,
    proxyCredentials: 'proxy-user:proxy-password',
  });
  if ((options.cert === null) !== (options.key === null))
    throw new UsageError('--cert and --key go together');
  if (options.clientCa !== null && options.cert === null)
    throw new UsageError('--client-ca needs --cert and --key');

  const requests = new RequestLog();
  const backChannel = new BackChannelServer();
  const ports = {};
  ports.http = await listen(http.createServer(handler('http', requests)), 0);
  if (options.cert !== null) {
    const serverTls = serverTlsOptions({ cert: options.cert, key: options.key });
    const tlsListener = (name, tlsOptions) =>
      listen(logHandshakeFailures(https.createServer(tlsOptions, handler(name, requests)), name), 0);
    ports.https = await tlsListener('https', serverTls);
    if (options.clientCa !== null)
      ports.mtls = await tlsListener('mtls', serverTlsOptions(options));
    // TLS 1.1 signs with SHA-1, which OpenSSL 3 refuses above security level 0.
    ports.tls11 = await tlsListener('tls11', {
      ...serverTls,
      minVersion: 'TLSv1.1',
      maxVersion: 'TLSv1.1',
      ciphers: 'DEFAULT@SECLEVEL=0',
    });
  }
  ports.backchannel = await listen(net.createServer((socket) => backChannel.serve(socket)), 0);
  ports.proxy = await listen(createProxyServer(options.proxyCredentials, requests), 0);
  ports.control = await listen(
    createControlServer({
      'GET /requests': () => [200, { requests: requests.entries }],
      'DELETE /requests': () => {
        requests.entries = [];
        return [200, {}];
      },
      'GET /backchannel': async ({ url }) => {
        const ended = wholeNumber(url.searchParams.get('ended') ?? '0', 'ended');
        const timeoutMs = wholeNumber(url.searchParams.get('timeoutMs') ?? '5000', 'timeoutMs');
        return [200, { connections: await backChannel.report(ended, timeoutMs) }];
      },
    }),
    0);
  return ports;
});
