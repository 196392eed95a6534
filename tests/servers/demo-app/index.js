'use strict';
// Demo web application that NerioService runs as its child (`node .` in its service-app folder).
// It answers HTTP on 127.0.0.1:APP_PORT with a page of the configuration it was given and the
// version of its package.json (so a test can tell which deployment runs), and lets tests drive it:
//   GET /            the page (HTML); GET /env the same as JSON
//   GET /exit?code=N answers, then exits with code N
//   DEMO_FLOOD_BYTES=N write N bytes of text to standard output at start, as fast as the reader
//                      takes them, then go on
//   DEMO_EXIT_CODE=N   exit with code N at start, after the flood if any, without serving (a
//                      crash loop under the supervisor)
//   DEMO_WORKERS=N     start N worker processes that idle until they are killed, as a forking
//                      application does; GET /env lists their process ids as "workers"
//   DEMO_DETACHED_WORKERS=N  start N more such workers, each in a session of its own (setsid),
//                      listed after the others
//   DEMO_ORPHAN_WORKERS=N  start N more, each in a session of its own through a shell that ends
//                      at once (a daemon's double fork: nothing of the app is its parent any
//                      more), listed last
// At start it writes one line to standard error, then one line to standard output: the exit
// notice, or once it listens the JSON line {"app":PORT}. Keys and certificates are never shown,
// only whether they were given. Built-in modules only: the folder is the whole application.
const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const path = require('path');

const SHOWN = [
  'NODE_ENV', 'APP_PORT', 'PLATFORM_PORT', 'WORK_DIR', 'LOG_DIR', 'LOG_MAX_SIZE', 'DEBUG',
  'ETL_DELAY_SECONDS', 'ETL_STATISTICS_THRESHOLD', 'AUTH_SERIAL', 'REDIRECT_PORT', 'WEB_PORT',
  'WEB_STRICT_TRANSPORT_SECURITY', 'WEB_CIPHERS', 'WEB_KEY_FILE', 'WEB_CERT_FILE', 'WEB_DHPARAM_FILE',
  'USING_CUSTOM_MASTHEADS', 'PLATFORM_VERSION', 'PLATFORM_SCHEMA',
];
const PRESENCE_ONLY = ['AUTH_KEY', 'AUTH_CERT', 'APP_CA'];
const DEFAULT_PORT = '5000';
const VERSION = JSON.parse(fs.readFileSync(path.join(__dirname, 'package.json'), 'utf8')).version;
const workers = [];

function fail(message) {
  process.stderr.write(`demo-app: ${message}\n`);
  process.exit(1);
}

function wholeNumber(name, max) {
  const text = process.env[name];
  if (text === undefined || text === '')
    return null;
  if (!/^\d+$/.test(text) || Number(text) > max)
    fail(`${name} must be a whole number up to ${max}, not "${text}"`);
  return Number(text);
}

function configuration() {
  return {
    pid: process.pid,
    version: VERSION,
    variables: Object.fromEntries(
      SHOWN.filter((name) => name in process.env).map((name) => [name, process.env[name]])),
    present: Object.fromEntries(PRESENCE_ONLY.map((name) => [name, Boolean(process.env[name])])),
    ...(workers.length > 0 ? { workers: workers.map((worker) => worker.pid) } : {}),
  };
}

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function page() {
  const { pid, version, variables, present } = configuration();
  const row = (name, value) => `<tr><th>${name}</th><td>${escapeHtml(value)}</td></tr>`;
  const rows = Object.entries(variables).map(([name, value]) => row(name, value));
  const given = Object.entries(present).map(([name, yes]) => row(name, yes ? 'given' : 'not given'));
  return `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Nerio demo application</title></head>
<body><h1>Nerio demo application</h1><p>Version ${escapeHtml(version)}, process ${pid}</p>
<table>${rows.join('')}${given.join('')}</table></body></html>
`;
}

function send(res, status, type, body) {
  res.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

function handle(req, res) {
  const url = new URL(req.url, 'http://app');
  if (req.method !== 'GET')
    return send(res, 405, 'text/plain', 'GET only\n');
  if (url.pathname === '/')
    return send(res, 200, 'text/html; charset=utf-8', page());
  if (url.pathname === '/env')
    return send(res, 200, 'application/json', JSON.stringify(configuration()));
  if (url.pathname === '/exit') {
    const code = url.searchParams.get('code') ?? '0';
    if (!/^\d+$/.test(code) || Number(code) > 255)
      return send(res, 400, 'text/plain', 'code must be 0 to 255\n');
    res.on('finish', () => process.exit(Number(code)));
    return send(res, 200, 'text/plain', `exiting with code ${code}\n`);
  }
  return send(res, 404, 'text/plain', 'Not Found\n');
}

async function flood(bytes) {
  const line = Buffer.from('demo-app output flood: the quick brown fox jumps over the lazy dog\n');
  const block = Buffer.alloc(line.length * 16384);
  for (let offset = 0; offset < block.length; offset += line.length)
    line.copy(block, offset);
  for (let left = bytes; left > 0; left -= block.length) {
    if (!process.stdout.write(block.subarray(0, Math.min(left, block.length))))
      await new Promise((resolve) => process.stdout.once('drain', resolve));
  }
}

// The shell tells the worker's id and ends, leaving it to whoever adopts orphans.
function orphanWorker() {
  const shell = childProcess.spawn('/bin/sh', ['-c',
    'setsid "$0" -e "setInterval(() => {}, 1 << 30)" </dev/null >/dev/null 2>&1 & echo $!',
    process.execPath], { stdio: ['ignore', 'pipe', 'ignore'] });
  let told = '';
  shell.stdout.on('data', (data) => { told += data; });
  return new Promise((resolve) => shell.on('close', () => {
    if (!/^\d+\n$/.test(told))
      fail(`an orphan worker did not start: "${told}"`);
    resolve(Number(told));
  }));
}

// A test that started this app on a pipe ends it by closing the pipe (also when the test
// crashes); the service gives no standard input at all.
function exitWhenInputPipeCloses() {
  try {
    if (!fs.fstatSync(0).isFIFO())
      return;
  } catch {
    return;
  }
  process.stdin.on('data', () => {});
  process.stdin.on('end', () => process.exit(0));
}

async function main() {
  process.stderr.write(`demo-app: pid ${process.pid} starting in ${process.cwd()}\n`);
  const port = wholeNumber('APP_PORT', 65535) ?? Number(DEFAULT_PORT);
  const exitCode = wholeNumber('DEMO_EXIT_CODE', 255);
  const floodBytes = wholeNumber('DEMO_FLOOD_BYTES', Number.MAX_SAFE_INTEGER);
  if (floodBytes !== null)
    await flood(floodBytes);
  if (exitCode !== null) {
    process.stdout.write(`demo-app: exiting at start with code ${exitCode}\n`);
    process.exit(exitCode);
  }
  exitWhenInputPipeCloses();
  for (const [setting, detached] of [['DEMO_WORKERS', false], ['DEMO_DETACHED_WORKERS', true]]) {
    for (let count = wholeNumber(setting, 64) ?? 0; count > 0; --count) {
      workers.push(childProcess.spawn(process.execPath, ['-e', 'setInterval(() => {}, 1 << 30)'],
        { stdio: 'ignore', detached }));
    }
  }
  for (let count = wholeNumber('DEMO_ORPHAN_WORKERS', 64) ?? 0; count > 0; --count)
    workers.push({ pid: await orphanWorker() });
  const server = http.createServer(handle);
  server.on('error', (error) => fail(`cannot listen on 127.0.0.1:${port}: ${error.message}`));
  server.listen(port, '127.0.0.1', () => {
    process.stdout.write(`${JSON.stringify({ app: server.address().port })}\n`);
  });
}

main();
