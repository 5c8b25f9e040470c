// Headless Chromium through chromedriver, for the browser tests: a session and its commands.
// Host names under .test resolve to 127.0.0.1 inside the browser, so that pages can come from
// foreign origins (and rebinding names) without leaving loopback.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function freePort() {
  return new Promise((resolve) => {
    const s = createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Starts chromedriver and one browser session. `close()` ends both and removes the profile.
export async function startBrowser() {
  const profileDir = mkdtempSync(join(tmpdir(), 'sigvale-chromium-'));
  const chromedriverPort = await freePort();
  const driverUrl = `http://127.0.0.1:${chromedriverPort}`;
  const driver = spawn('chromedriver', [`--port=${chromedriverPort}`], { stdio: 'ignore' });
  let session;

  async function wd(method, path, body) {
    const res = await fetch(`${driverUrl}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body ? JSON.stringify(body) : undefined,
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  const browser = {
    wd,
    open: (url) => wd('POST', `/session/${session}/url`, { url }),
    run: (script, args = []) => wd('POST', `/session/${session}/execute/sync`, { script, args }),
    runAsync: (script, args = []) => wd('POST', `/session/${session}/execute/async`, { script, args }),
    // Polls a page expression until it is truthy (or time runs out) and returns its last value.
    async waitFor(expression, ms = 20000) {
      const end = Date.now() + ms;
      let value;
      while (Date.now() < end) {
        value = await browser.run(`return ${expression};`);
        if (value) return value;
        await sleep(100);
      }
      return value;
    },
    async close() {
      try {
        if (session) await fetch(`${driverUrl}/session/${session}`, { method: 'DELETE' });
      } catch {}
      driver.kill('SIGKILL');
      rmSync(profileDir, { recursive: true, force: true });
    },
  };

  try {
    for (let i = 0; i < 100; ++i) {
      try {
        if ((await wd('GET', '/status')).ready) break;
      } catch {}
      await sleep(100);
    }
    const created = await wd('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          browserName: 'chrome',
          'goog:chromeOptions': {
            binary: '/usr/bin/chromium',
            args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
              '--disable-background-networking', '--disable-component-update', '--disable-sync',
              '--host-resolver-rules=MAP *.test 127.0.0.1', `--user-data-dir=${profileDir}`],
          },
          timeouts: { script: 20000, pageLoad: 20000 },
        },
      },
    });
    session = created.sessionId;
  } catch (e) {
    await browser.close();
    throw e;
  }
  return browser;
}

// Collects checks and ends the run, closing what `resources()` lists (a browser, a web server):
// exit code 0 when every check passed. A run not finished within `timeoutMs` fails.
export function checker(resources, timeoutMs = 120000) {
  const failures = [];
  const fail = (error) => {
    failures.push(error);
    console.log(`FAIL ${error}`);
  };
  const deadline = setTimeout(() => checks.finish('the browser test ran out of time'), timeoutMs);
  const checks = {
    check(what, ok, detail = '') {
      console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
      if (!ok) failures.push(what);
    },
    async finish(error) {
      if (error) fail(error);
      clearTimeout(deadline);
      for (const r of resources()) await r?.close();
      console.log(failures.length ? `${failures.length} check(s) failed` : 'all browser checks passed');
      process.exit(failures.length ? 1 : 0);
    },
  };
  return checks;
}
