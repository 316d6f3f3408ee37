// Serves a web build folder on 127.0.0.1 (the page, its .wasm as application/wasm, gzip
// when the browser asks for it) and logs nothing but errors.
//   node web/serve.mjs build-web [port]      (make web)
// The browser test imports serve() to run its own server on a free port.
import { createServer } from 'node:http';
import { readFile, readdir } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.txt': 'text/plain; charset=utf-8',
  '.json': 'application/json', '.png': 'image/png', '.ico': 'image/x-icon',
};

// onRequest(url) sees every request, for tests that check what the page asks for.
// `isolated` serves the pages cross-origin isolated, which gives them a 5 us clock
// (performance.now() is 100 us otherwise): for timing runs, whose pages load nothing
// from elsewhere.
export async function serve(root, port = 0, onRequest = () => {}, { isolated = false } = {}) {
  const base = resolve(root);
  const cache = new Map();
  const server = createServer(async (req, res) => {
    onRequest(req.url);
    let path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (path === '/') path = '/tints.html';
    const file = normalize(join(base, path));
    if (file !== base && !file.startsWith(base + sep)) { res.writeHead(403).end(); return; }
    try {
      let body = await readFile(file);
      const headers = { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
                        'Cache-Control': 'no-cache' };
      if (isolated) Object.assign(headers, { 'Cross-Origin-Opener-Policy': 'same-origin',
                                             'Cross-Origin-Embedder-Policy': 'require-corp' });
      if (/\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
        const key = file + ':' + body.length;
        if (!cache.has(key)) cache.set(key, gzipSync(body, { level: 9 }));
        body = cache.get(key);
        headers['Content-Encoding'] = 'gzip';
      }
      res.writeHead(200, headers).end(req.method === 'HEAD' ? undefined : body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    }
  });
  // The page's own files are compressed before the first visitor comes, as a static host
  // serves them: compressing the wasm on its first request held that visit up by 0.1 s.
  for (const name of await readdir(base).catch(() => [])) {
    if (!['.html', '.js', '.wasm', '.data'].includes(extname(name))) continue;
    const file = join(base, name);
    const body = await readFile(file).catch(() => null);
    if (body) cache.set(file + ':' + body.length, gzipSync(body, { level: 9 }));
  }
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => ok(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = process.argv[2] || 'build-web';
  const port = Number(process.argv[3] || 8080);
  serve(root, port).then((server) => {
    console.log(`Tints: http://127.0.0.1:${server.address().port}/  (Ctrl-C stops; open it on a phone via adb reverse or a tunnel)`);
  }, (err) => { console.error(`tints web: cannot serve on 127.0.0.1:${port}: ${err.message}`); process.exit(1); });
}
