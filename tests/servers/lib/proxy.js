'use strict';
// A forward proxy with Basic authentication: CONNECT tunnels, and plain-HTTP requests in absolute
// form. A request without the right Proxy-Authorization gets 407 and its connection is closed.
// Only targets on this machine are reached (tests never leave 127.0.0.1).
const http = require('http');
const net = require('net');
const { log } = require('./lifecycle');

const LOCAL_HOSTS = new Set(['127.0.0.1', 'localhost', '::1', '[::1]']);
const REALM = 'nerio-test';

function refusal(status, phrase, extra = '') {
  return `HTTP/1.1 ${status} ${phrase}\r\n${extra}Content-Length: 0\r\nConnection: close\r\n\r\n`;
}

const CHALLENGE = `Basic realm="${REALM}"`;
const PROXY_AUTHENTICATION_REQUIRED =
  refusal(407, 'Proxy Authentication Required', `Proxy-Authenticate: ${CHALLENGE}\r\n`);

// "host:port" or "[v6]:port".
function splitAuthority(authority) {
  const match = /^(\[[^\]]+\]|[^:]+):(\d+)$/.exec(authority);
  return match ? { host: match[1].replace(/^\[|\]$/g, ''), port: Number(match[2]) } : null;
}

function createProxyServer(credentials, requests) {
  const expected = `Basic ${Buffer.from(credentials, 'utf8').toString('base64')}`;
  const authorize = (req, listenerEntry) => {
    listenerEntry.authorized = req.headers['proxy-authorization'] === expected;
    return listenerEntry.authorized;
  };

  const server = http.createServer((req, res) => {
    const entry = requests.record('proxy', req);
    if (!authorize(req, entry)) {
      res.writeHead(407, { 'Proxy-Authenticate': CHALLENGE, 'Content-Length': 0, Connection: 'close' });
      res.end();
      return;
    }
    let target;
    try {
      target = new URL(req.url);
    } catch {
      target = null;
    }
    if (!target || target.protocol !== 'http:' || !LOCAL_HOSTS.has(target.hostname)) {
      res.writeHead(403, { 'Content-Length': 0, Connection: 'close' });
      res.end();
      return;
    }
    // Header names keep their case and order; repeated names keep every value.
    const headers = {};
    for (let i = 0; i + 1 < req.rawHeaders.length; i += 2) {
      const [name, value] = [req.rawHeaders[i], req.rawHeaders[i + 1]];
      if (!/^proxy-/i.test(name))
        headers[name] = name in headers ? [].concat(headers[name], value) : value;
    }
    const request = {
      host: target.hostname.replace(/^\[|\]$/g, ''),
      port: target.port || 80,
      method: req.method,
      path: target.pathname + target.search,
      headers,
    };
    const upstream = http.request(request, (answer) => {
      res.writeHead(answer.statusCode, answer.statusMessage, answer.rawHeaders);
      answer.pipe(res);
    });
    upstream.on('error', (error) => {
      log(`proxy: ${error.message}`);
      if (res.headersSent) {
        res.destroy();
      } else {
        res.writeHead(502, { 'Content-Length': 0, Connection: 'close' });
        res.end();
      }
    });
    req.pipe(upstream);
  });

  server.on('connect', (req, socket, head) => {
    const entry = requests.record('proxy', req);
    socket.on('error', (error) => log(`proxy: ${error.message}`));
    if (!authorize(req, entry)) {
      socket.end(PROXY_AUTHENTICATION_REQUIRED);
      return;
    }
    const target = splitAuthority(req.url);
    if (!target || !LOCAL_HOSTS.has(target.host)) {
      socket.end(refusal(403, 'Forbidden'));
      return;
    }
    let established = false;
    const upstream = net.connect(target.port, target.host, () => {
      established = true;
      socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      if (head.length > 0)
        upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    upstream.on('error', (error) => {
      log(`proxy: ${error.message}`);
      if (established)
        socket.destroy();
      else
        socket.end(refusal(502, 'Bad Gateway'));
    });
    socket.on('close', () => upstream.destroy());
  });
  return server;
}

module.exports = { createProxyServer };
