'use strict';
// How every test server starts and ends: it listens on 127.0.0.1 only, reports its ports as one
// JSON line on standard output, logs to standard error, and exits with code 0 on SIGTERM or
// SIGINT, or when its standard input is a pipe that closes (the test that started it has ended,
// even by a crash). Standard input that is not a pipe (a terminal, /dev/null) is left alone, so a
// server started in the background of a shell keeps running.
const fs = require('fs');
const { UsageError } = require('./options');

const HOST = '127.0.0.1';
let programName = 'server';

function log(message) {
  process.stderr.write(`${programName}: ${message}\n`);
}

function stop(reason) {
  log(`stopping (${reason})`);
  process.exit(0);
}

function watchStandardInput() {
  let stat;
  try {
    stat = fs.fstatSync(0);
  } catch {
    return;
  }
  if (!stat.isFIFO() && !stat.isSocket())
    return;
  process.stdin.on('data', () => {});
  process.stdin.on('end', () => stop('standard input closed'));
  process.stdin.on('error', () => stop('standard input failed'));
}

// Runs `main`, which starts the listeners and returns the ports to report ({name: port}).
function runServer(name, usage, main) {
  programName = name;
  process.on('SIGTERM', () => stop('SIGTERM'));
  process.on('SIGINT', () => stop('SIGINT'));
  // A fault in one connection must not end the server under the other tests' feet.
  process.on('uncaughtException', (error) => log(`uncaught: ${error.stack || error}`));
  process.on('unhandledRejection', (error) => log(`unhandled: ${error.stack || error}`));
  watchStandardInput();
  Promise.resolve()
    .then(main)
    .then((ports) => process.stdout.write(JSON.stringify(ports) + '\n'))
    .catch((error) => {
      if (error instanceof UsageError) {
        log(`${error.message}\nusage: ${usage}`);
        process.exit(2);
      }
      log(`cannot start: ${error.stack || error}`);
      process.exit(1);
    });
}

function listen(server, port) {
  return new Promise((resolve, reject) => {
    const failed = (error) => reject(error);
    server.once('error', failed);
    server.listen(port, HOST, () => {
      server.off('error', failed);
      if (server.listenerCount('error') === 0)
        server.on('error', (error) => log(`listener error: ${error.message}`));
      resolve(server.address().port);
    });
  });
}

function close(server) {
  return new Promise((resolve) => server.close(() => resolve()));
}

// Listens on `base` and `base + offset`; with base 0, on the first free pair found.
async function listenPair(first, second, base, offset) {
  if (base !== 0) {
    await listen(first, base);
    await listen(second, base + offset);
    return base;
  }
  for (let attempt = 0; attempt < 100; ++attempt) {
    const port = await listen(first, 0);
    if (port + offset <= 65535) {
      try {
        await listen(second, port + offset);
        return port;
      } catch (error) {
        if (error.code !== 'EADDRINUSE')
          throw error;
      }
    }
    await close(first);
  }
  throw new Error(`no free pair of ports ${offset} apart`);
}

module.exports = { HOST, log, runServer, listen, listenPair };
