'use strict';
// Command-line options of the test servers: "--name value" or "--name=value", plus
// "--config file.json" whose members (named like the options, in camelCase) are read first,
// so that what the command line says wins.
const fs = require('fs');

class UsageError extends Error {}

function camelCase(name) {
  return name.replace(/-([a-z])/g, (_, letter) => letter.toUpperCase());
}

// `defaults` names every option the program takes, with its value when not given.
function parseOptions(argv, defaults) {
  const given = {};
  let config = null;
  for (let i = 0; i < argv.length; ++i) {
    const match = /^--([a-z][a-z0-9-]*)(?:=(.*))?$/s.exec(argv[i]);
    if (!match)
      throw new UsageError(`unexpected argument "${argv[i]}"`);
    let value = match[2];
    if (value === undefined) {
      if (i + 1 >= argv.length)
        throw new UsageError(`option --${match[1]} needs a value`);
      value = argv[++i];
    }
    const name = camelCase(match[1]);
    if (name === 'config')
      config = value;
    else
      given[name] = value;
  }
  let fromFile = {};
  if (config !== null) {
    fromFile = JSON.parse(fs.readFileSync(config, 'utf8'));
    if (typeof fromFile !== 'object' || fromFile === null || Array.isArray(fromFile))
      throw new UsageError(`${config} does not hold a JSON object`);
  }
  const options = { ...defaults };
  for (const [name, value] of Object.entries({ ...fromFile, ...given })) {
    if (!(name in defaults))
      throw new UsageError(`unknown option "${name}"`);
    options[name] = value;
  }
  return options;
}

// A count or port, given as a number or as decimal text, in [0, max].
function wholeNumber(value, name, max = Number.MAX_SAFE_INTEGER) {
  const number = typeof value === 'number' ? value : /^\d+$/.test(String(value)) ? Number(value) : NaN;
  if (!Number.isSafeInteger(number) || number < 0 || number > max) {
    const range = max === Number.MAX_SAFE_INTEGER ? '' : ` up to ${max}`;
    throw new UsageError(`${name} must be a whole number${range}, not ${JSON.stringify(value)}`);
  }
  return number;
}

module.exports = { UsageError, parseOptions, wholeNumber };
