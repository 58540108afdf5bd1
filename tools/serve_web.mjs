// A small static web server for the pages in build-web/site, on 127.0.0.1
// only. Run as a program it serves until stopped and prints the address;
// the browser tests import serve() and stop it themselves.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// api(req, res), when given, answers first and says whether it did (the
// browser tests' stand-in for the server's API); rewrite(path, body), when
// given, gives each file as it is to be served (the browser tests add a
// script of their own to the pages this way).
export function serve(root, port = 0, { api = null, rewrite = null } = {}) {
  const base = resolve(root);
  const server = createServer(async (req, res) => {
    if (api && (await api(req, res))) return;
    try {
      let path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      if (path.endsWith('/')) path += 'index.html';
      const file = normalize(join(base, path));
      if (file !== base && !file.startsWith(base + sep)) throw new Error('outside');
      let body = await readFile(file);
      if (rewrite) body = rewrite(path, body);
      res.writeHead(200, {
        'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      res.end(body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found\n');
    }
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => ok(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = process.argv[2];
  const port = Number(process.argv[3] || 0);
  if (!root) {
    console.error('usage: node serve_web.mjs FOLDER [PORT]');
    process.exit(2);
  }
  const server = await serve(root, port);
  const url = `http://127.0.0.1:${server.address().port}/`;
  console.log(`BLOKZAP is served from ${root}`);
  console.log(`  the game:            ${url}`);
  console.log(`  the zone editor:     ${url}editor.html`);
  console.log('Open one of them in a browser; Ctrl+C stops the server.');
}
