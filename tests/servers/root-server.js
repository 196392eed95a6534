#!/usr/bin/env node
'use strict';
// A local root server for the site downloader: the REST port (client-certificate TLS, on the
// file port plus 4) answers the site list, manifests, the initial gather, the local-configuration
// question and the credential revocation; the file port (server TLS only) serves the files the
// manifests name; the plain port answers as the REST port does, over plain HTTP, as the place a
// redirect fault can send a client to. Sites come from a folder (sites.json and the files); fault
// rules and the request log are reached on a plain-HTTP control port. See README.md.
const fs = require('fs');
const http = require('http');
const https = require('https');
const { parseOptions, wholeNumber, UsageError } = require('./lib/options');
const { runServer, listen, listenPair, log } = require('./lib/lifecycle');
const { serverTlsOptions, logHandshakeFailures } = require('./lib/tls-files');
const { RequestLog, readBody, createControlServer } = require('./lib/control');
const { deliver, bufferSource, fileSource, textResponse } = require('./lib/delivery');
const { SiteDescription, DescriptionError } = require('./lib/site-description');
const { FaultRules } = require('./lib/fault-rules');

const USAGE =
  'node root-server.js --site-dir DIR --cert server.crt --key server.key --client-ca ca.crt ' +
  '[--port P] [--control-port C] [--faults rules.json] [--config options.json]';

// The REST port is the file port plus this.
const REST_PORT_OFFSET = 4;

function contentResponse(contentType, text) {
  const source = bufferSource(Buffer.from(text, 'utf8'));
  return { status: 200, headers: { 'Content-Type': contentType }, source };
}

function methodNotAllowed(allowed) {
  return { ...textResponse(405, ''), headers: { Allow: allowed } };
}

// path: the request path without its query.
async function restResponse(sites, method, path) {
  const segments = path.split('/');
  if (segments[0] !== '' || segments[1] !== 'api')
    return textResponse(404, 'Not Found');
  const [, , resource, id, ...rest] = segments;
  if (resource === 'nerio-sites' && id === undefined) {
    if (method !== 'GET')
      return methodNotAllowed('GET');
    return contentResponse('application/json', sites.siteListBody());
  }
  if (resource === 'nerio-sites' && rest.length === 0) {
    if (method === 'GET') {
      const manifest = await sites.manifestBody(id);
      if (manifest === null)
        return textResponse(404, 'Not Found');
      return contentResponse('application/json', manifest);
    }
    if (method === 'PUT')
      return sites.findSite(id) ? contentResponse('text/plain', '') : textResponse(404, 'Not Found');
    return methodNotAllowed('GET, PUT');
  }
  if (resource === 'nerio-using-local-config' && id === undefined) {
    if (method !== 'GET')
      return methodNotAllowed('GET');
    return contentResponse('text/plain', sites.usingLocalConfig());
  }
  if (resource === 'nerio-web-credentials' && id === undefined)
    return method === 'DELETE' ? contentResponse('text/plain', '') : methodNotAllowed('DELETE');
  return textResponse(404, 'Not Found');
}

function fileResponse(sites, method, path) {
  const file = sites.fileAt(path);
  if (file === null)
    return textResponse(404, 'Not Found');
  if (method !== 'GET')
    return methodNotAllowed('GET');
  let size;
  try {
    size = fs.statSync(file).size;
  } catch (error) {
    return textResponse(404, `Not Found: ${error.code}`);
  }
  const headers = { 'Content-Type': 'application/octet-stream' };
  return { status: 200, headers, source: fileSource(file, size) };
}

function handler(listener, { sites, faults, requests }) {
  return async (req, res) => {
    const entry = requests.record(listener, req);
    try {
      entry.bodyLength = (await readBody(req)).length;
      const path = req.url.split('?')[0];
      const fault = faults.take(listener, req.method, path) ?? {};
      if (Object.keys(fault).length > 0)
        entry.fault = fault;
      let response = null; // a status fault answers instead of the content
      if (fault.status === undefined && listener !== 'files')
        response = await restResponse(sites, req.method, path);
      else if (fault.status === undefined)
        response = fileResponse(sites, req.method, path);
      await deliver(res, response, fault);
    } catch (error) {
      if (!(error instanceof DescriptionError))
        log(`${listener} ${req.method} ${req.url}: ${error.stack || error}`);
      if (!res.headersSent && !res.destroyed) {
        res.writeHead(500, { 'Content-Type': 'text/plain', Connection: 'close' });
        res.end(error.message);
      } else {
        res.destroy(); // the head is out: only ending the connection tells the client
      }
    }
  };
}

function controlRoutes({ faults, requests }) {
  return {
    'GET /requests': () => [200, { requests: requests.entries }],
    'DELETE /requests': () => {
      requests.entries = [];
      return [200, {}];
    },
    'GET /faults': () => [200, { rules: faults.rules }],
    'PUT /faults': ({ json }) => {
      faults.replace(json ?? []);
      return [200, { rules: faults.rules }];
    },
    'POST /faults': ({ json }) => {
      faults.append(json ?? []);
      return [200, { rules: faults.rules }];
    },
    'DELETE /faults': () => {
      faults.replace([]);
      return [200, { rules: faults.rules }];
    },
  };
}

runServer('root-server', USAGE, async () => {
  const options = parseOptions(process.argv.slice(2), {
    siteDir: null,
    cert: null,
    key: null,
    clientCa: null,
    port: '0',
    controlPort: '0',
    faults: null,
  });
  for (const name of ['siteDir', 'cert', 'key', 'clientCa']) {
    if (options[name] === null)
      throw new UsageError(`--${name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)} is required`);
  }
  const base = wholeNumber(options.port, '--port', 65535 - REST_PORT_OFFSET);
  const state = {
    sites: new SiteDescription(options.siteDir),
    faults: new FaultRules(),
    requests: new RequestLog(),
  };
  state.sites.read(); // a broken description fails the start, not the first request
  if (options.faults !== null)
    state.faults.replace(JSON.parse(fs.readFileSync(options.faults, 'utf8')));

  const tlsListener = (name, tlsOptions) =>
    logHandshakeFailures(https.createServer(tlsOptions, handler(name, state)), name);
  const files = tlsListener('files', serverTlsOptions({ cert: options.cert, key: options.key }));
  const rest = tlsListener('rest', serverTlsOptions(options));
  const filesPort = await listenPair(files, rest, base, REST_PORT_OFFSET);
  const plain = await listen(http.createServer(handler('plain', state)), 0);
  const controlPort = wholeNumber(options.controlPort, '--control-port', 65535);
  const control = await listen(createControlServer(controlRoutes(state)), controlPort);
  return { files: filesPort, rest: filesPort + REST_PORT_OFFSET, plain, control };
});
