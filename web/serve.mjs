// Serves the web client and the demo page on loopback, so that the page has a loopback origin
// that the object servers accept by default.
//   node web/serve.mjs [--port N] [--hold-bridge PORT]
//     --port         0 picks a free port; the address is printed
//     --hold-bridge  keep one object of the bridge listening on PORT for as long as this runs
import { randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { connect } from 'node:net';
import { realpathSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('.', import.meta.url));
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8' };

export function serveWeb(port = 0) {
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const path = decodeURIComponent(url.pathname);
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    const type = types[extname(file)];
    const head = req.method === 'HEAD';
    if (path === '/' && (req.method === 'GET' || head)) {
      // The site's root is the demo page (with the bridge port the address carries).
      res.writeHead(302, { Location: '/demo/' + url.search }).end();
      return;
    }
    if ((req.method !== 'GET' && !head) || !file.startsWith(root.endsWith(sep) ? root : root + sep) || !type) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': type, 'Content-Length': body.length, 'Cache-Control': 'no-store',
        'X-Content-Type-Options': 'nosniff' });
      res.end(head ? undefined : body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

// Holds one object of the bridge on `port`, as a page that stays open would: a local server
// ends when its last object is released, and the demo is to keep serving until it is stopped.
// The WebSocket is spoken by hand (node 20 has no client of its own). The server closes a
// connection that sends no message for a while (pings do not count), so a name lookup that
// calls nothing is sent now and then. Resolves once the object exists.
export function holdBridgeObject(port, { classId = '{C453F411-C676-44B6-AD8C-18688BC5ECFC}', keepAliveMs = 1000 } = {}) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1');
    let head = '';
    socket.once('error', reject);
    socket.once('connect', () => {
      socket.write(`GET /${encodeURIComponent(classId)} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n` +
        'Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n' +
        `Sec-WebSocket-Key: ${randomBytes(16).toString('base64')}\r\n\r\n`);
    });
    const onHandshake = (chunk) => {
      head += chunk.toString('latin1');
      if (!head.includes('\r\n\r\n')) return;
      socket.off('data', onHandshake);
      if (!head.startsWith('HTTP/1.1 101')) {
        socket.destroy();
        reject(new Error(`the bridge refused the object: ${head.split('\r\n')[0]}`));
        return;
      }
      let id = 0;
      const keepAlive = () => {
        const text = Buffer.from(JSON.stringify({ id: ++id, op: 'ids', name: 'hdlReqU16' }));
        const mask = randomBytes(4);  // a client masks every frame
        const body = text.map((byte, i) => byte ^ mask[i % 4]);
        socket.write(Buffer.concat([Buffer.from([0x81, 0x80 | text.length]), mask, body]));
      };
      const timer = setInterval(keepAlive, keepAliveMs);
      socket.on('data', () => {});
      socket.on('error', () => {});
      socket.once('close', () => clearInterval(timer));
      resolve(socket);
    };
    socket.on('data', onHandshake);
  });
}

// Run as a program (also through a symbolic link, which node resolves for the module's own URL).
if (process.argv[1] && realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const option = (name) => {
    const i = process.argv.indexOf(name);
    return i > 0 ? process.argv[i + 1] : undefined;
  };
  const held = option('--hold-bridge');
  if (held !== undefined) {
    const object = await holdBridgeObject(Number(held));
    object.once('close', () => {
      console.error('serve.mjs: the bridge closed the held object');
      process.exit(1);
    });
  }
  const server = await serveWeb(Number(option('--port') ?? 8080));
  console.log(`demo page: http://127.0.0.1:${server.address().port}/demo/`);
}
