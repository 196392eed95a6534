'use strict';
// TLS material of the test servers, read from PEM files that the tests generate.
const fs = require('fs');
const { UsageError } = require('./options');
const { log } = require('./lifecycle');

function readPem(path, option) {
  try {
    return fs.readFileSync(path);
  } catch (error) {
    throw new UsageError(`--${option}: ${error.message}`);
  }
}

// Server certificate and key; with `clientCa`, clients must show a certificate issued by it.
function serverTlsOptions({ cert, key, clientCa }) {
  const options = { cert: readPem(cert, 'cert'), key: readPem(key, 'key') };
  if (clientCa) {
    options.ca = readPem(clientCa, 'client-ca');
    options.requestCert = true;
    options.rejectUnauthorized = true;
  }
  return options;
}

function logHandshakeFailures(server, listener) {
  server.on('tlsClientError', (error) => log(`${listener}: TLS handshake failed: ${error.message}`));
  return server;
}

// What a request's connection says about TLS, for the request records: null over plain TCP.
function describeTls(socket) {
  if (typeof socket.getPeerCertificate !== 'function')
    return null;
  const certificate = socket.getPeerCertificate();
  if (!certificate || !certificate.subject)
    return { protocol: socket.getProtocol(), clientCertificate: null };
  return {
    protocol: socket.getProtocol(),
    clientCertificate: {
      subject: certificate.subject.CN ?? '',
      issuer: certificate.issuer.CN ?? '',
      serialNumber: certificate.serialNumber,
    },
  };
}

module.exports = { serverTlsOptions, logHandshakeFailures, describeTls };
