'use strict';
// The root server's fault switches: rules that make the matching requests fail. A rule is a JSON
// object {"path": "/exact/path", "listener": "rest" | "files", "method": "GET", "times": N, ...}
// with one or more faults of lib/delivery.js ("status", "stall", "truncate", ...). "path" is
// compared with the request's path (no query); "listener" and "method" match any when absent;
// "times" makes the rule apply to that many requests and then vanish. The first matching rule wins.
const { UsageError } = require('./options');
const { readFault } = require('./delivery');

const MATCH_MEMBERS = ['path', 'listener', 'method', 'times'];

function faultMembers(rule) {
  return Object.fromEntries(Object.entries(rule).filter(([name]) => !MATCH_MEMBERS.includes(name)));
}

function readRule(rule) {
  if (typeof rule !== 'object' || rule === null || Array.isArray(rule))
    throw new UsageError('a fault rule must be a JSON object');
  if (typeof rule.path !== 'string')
    throw new UsageError('a fault rule needs a "path" string');
  for (const name of ['listener', 'method']) {
    if (rule[name] !== undefined && typeof rule[name] !== 'string')
      throw new UsageError(`fault rule member "${name}" must be a string`);
  }
  if (rule.times !== undefined && !(Number.isSafeInteger(rule.times) && rule.times > 0))
    throw new UsageError('fault rule member "times" must be a positive whole number');
  const members = faultMembers(rule);
  if (Object.keys(readFault(members)).length !== Object.keys(members).length)
    throw new UsageError(`unknown member in fault rule ${JSON.stringify(rule)}`);
  return { ...rule };
}

class FaultRules {
  constructor() {
    this.rules = [];
  }

  // Throws UsageError, leaving the rules as they were, when any rule is malformed.
  static read(value) {
    return (Array.isArray(value) ? value : [value]).map(readRule);
  }

  replace(value) {
    this.rules = FaultRules.read(value);
  }

  append(value) {
    this.rules.push(...FaultRules.read(value));
  }

  // The fault for this request, used up by one when the rule counts its uses; null for none.
  take(listener, method, path) {
    const index = this.rules.findIndex((rule) =>
      rule.path === path &&
      (rule.listener ?? listener) === listener &&
      (rule.method ?? method) === method);
    if (index < 0)
      return null;
    const rule = this.rules[index];
    if (rule.times !== undefined && --rule.times === 0)
      this.rules.splice(index, 1);
    return readFault(faultMembers(rule));
  }
}

module.exports = { FaultRules };
