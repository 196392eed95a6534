'use strict';
// The sites a root server offers, read from "sites.json" in its site folder together with the
// files it names. The description is read again whenever the file changes, so a test can
// publish a new version between two requests. Sizes and digests are computed from the files
// (once per file version) unless the description gives them, which lets a test make the server
// lie. See README.md for the format.
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const DESCRIPTION_FILE = 'sites.json';

class DescriptionError extends Error {}

function isObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function requireObject(value, where) {
  if (!isObject(value))
    throw new DescriptionError(`${where} must be a JSON object`);
  return value;
}

function optionalText(value, where) {
  if (value !== undefined && typeof value !== 'string')
    throw new DescriptionError(`${where} must be a string`);
  return value;
}

// The path part of a file's "url", as the server receives it.
function servedPath(url) {
  const pathPart = url.split('?')[0];
  return pathPart.startsWith('/') ? pathPart : `/${pathPart}`;
}

function readSite(site, index) {
  const where = `"sites"[${index}]`;
  requireObject(site, where);
  if (!('id' in site))
    throw new DescriptionError(`${where} needs an "id"`);
  const { files = [], manifestBody, ...listed } = site;
  if (!Array.isArray(files))
    throw new DescriptionError(`${where}.files must be an array`);
  optionalText(manifestBody, `${where}.manifestBody`);
  const key = String(site.id);
  return {
    key,
    listed: {
      id: site.id,
      name: site.name,
      version: site.version,
      url: `/api/nerio-sites/${key}`,
      ...listed,
    },
    manifestBody,
    files: files.map((file, fileIndex) => {
      const fileWhere = `${where}.files[${fileIndex}]`;
      requireObject(file, fileWhere);
      if (typeof file.name !== 'string')
        throw new DescriptionError(`${fileWhere} needs a "name" string`);
      const { path: contentPath = file.name, ...rest } = file;
      optionalText(contentPath, `${fileWhere}.path`);
      const url = rest.url ?? `/files/${encodeURIComponent(key)}/${encodeURIComponent(file.name)}`;
      return { given: rest, url, contentPath };
    }),
  };
}

function parseDescription(text) {
  let description;
  try {
    description = JSON.parse(text);
  } catch (error) {
    throw new DescriptionError(`${DESCRIPTION_FILE} is not JSON: ${error.message}`);
  }
  requireObject(description, DESCRIPTION_FILE);
  const { sites = [], usingLocalConfig = '0', siteListBody } = description;
  if (!Array.isArray(sites))
    throw new DescriptionError('"sites" must be an array');
  optionalText(usingLocalConfig, '"usingLocalConfig"');
  optionalText(siteListBody, '"siteListBody"');
  return { sites: sites.map(readSite), usingLocalConfig, siteListBody };
}

function digestFile(file) {
  return new Promise((resolve, reject) => {
    const hashes = ['sha1', 'sha256', 'sha512'].map((name) => [name, crypto.createHash(name)]);
    let size = 0;
    fs.createReadStream(file, { highWaterMark: 1 << 20 })
      .on('data', (chunk) => {
        size += chunk.length;
        for (const [, hash] of hashes)
          hash.update(chunk);
      })
      .on('error', reject)
      .on('end', () => {
        const digests = hashes.map(([name, hash]) => [name, hash.digest('hex')]);
        resolve({ size, hashes: Object.fromEntries(digests) });
      });
  });
}

function versionOf(stat) {
  return `${stat.dev}:${stat.ino}:${stat.size}:${stat.mtimeNs}`;
}

class SiteDescription {
  constructor(folder) {
    this.folder = folder;
    this.file = path.join(folder, DESCRIPTION_FILE);
    this.text = null;
    this.parsed = null;
    this.digests = new Map(); // content path -> {version, size, hashes}
  }

  // The description as the file now says (it is small: reading it is cheaper than trusting
  // coarse modification times); throws DescriptionError when it is unusable.
  read() {
    const text = fs.readFileSync(this.file, 'utf8');
    if (text !== this.text) {
      this.parsed = parseDescription(text);
      this.text = text;
    }
    return this.parsed;
  }

  contentFile(contentPath) {
    return path.resolve(this.folder, contentPath);
  }

  async digestsOf(contentPath) {
    const file = this.contentFile(contentPath);
    const version = versionOf(fs.statSync(file, { bigint: true }));
    const known = this.digests.get(file);
    if (known && known.version === version)
      return known;
    const computed = { version, ...(await digestFile(file)) };
    this.digests.set(file, computed);
    return computed;
  }

  usingLocalConfig() {
    return this.read().usingLocalConfig;
  }

  // The body of api/nerio-sites.
  siteListBody() {
    const description = this.read();
    return description.siteListBody ?? JSON.stringify(description.sites.map((site) => site.listed));
  }

  findSite(key) {
    return this.read().sites.find((site) => site.key === key) ?? null;
  }

  // The body of api/nerio-sites/<id>, or null for an unknown site.
  async manifestBody(key) {
    const site = this.findSite(key);
    if (!site)
      return null;
    if (site.manifestBody !== undefined)
      return site.manifestBody;
    const files = [];
    for (const file of site.files) {
      const computed = await this.digestsOf(file.contentPath);
      const { name, size = computed.size, hashes, url = file.url, ...others } = file.given;
      let reported = computed.hashes;
      if (hashes !== undefined)
        reported = isObject(hashes) ? { ...computed.hashes, ...hashes } : hashes;
      files.push({ name, size, hashes: reported, url, ...others });
    }
    return JSON.stringify({ files });
  }

  // The content file served at a request path, or null.
  fileAt(requestPath) {
    for (const site of this.read().sites) {
      for (const file of site.files) {
        if (servedPath(file.url) === requestPath)
          return this.contentFile(file.contentPath);
      }
    }
    return null;
  }
}

module.exports = { SiteDescription, DescriptionError, DESCRIPTION_FILE };
