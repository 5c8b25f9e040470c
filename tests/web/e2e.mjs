// Drives the demo page in headless Chromium (through chromedriver) against a running bridge and
// checks what the page shows. Exit code 0 when every check passes, 1 otherwise.
//   node tests/web/e2e.mjs --bridge-port N --web-port M --demo-cert PEM --sigvale PATH
// PEM: the demo certificate the profile holds in "My"; the page's signature is checked with it.
// PATH: the sigvale tool, which revokes an approved origin while its page is open.
// Host names under .test resolve to 127.0.0.1 inside the browser, so that pages can come from
// foreign origins (and rebinding names) without leaving loopback.
import { spawnSync } from 'node:child_process';
import { serveWeb } from '../../web/serve.mjs';
import { checker, startBrowser } from './browser.mjs';
import { sm2Verifies } from './sm2-verify.mjs';

const argText = (name) => process.argv[process.argv.indexOf(name) + 1];
const arg = (name) => Number(argText(name));
const bridgePort = arg('--bridge-port');
const webPortWanted = arg('--web-port');
const demoCert = argText('--demo-cert');
const sigvaleTool = argText('--sigvale');
const demoSubject = 'C=CN, O=Sigvale Demo, CN=Sigvale Demo User';
let browser;
let web;
const { check, finish } = checker(() => [browser, web]);

// The page's signature over the text, checked with the demo certificate.
const sm2VerifiesDemo = (text, signatureB64) => sm2Verifies(demoCert, text, signatureB64);

const run = (...a) => browser.run(...a);
const runAsync = (...a) => browser.runAsync(...a);
const waitFor = (...a) => browser.waitFor(...a);

async function main() {
  web = await serveWeb(webPortWanted);
  const webPort = web.address().port;
  browser = await startBrowser();

  await browser.open(`http://127.0.0.1:${webPort}/demo/index.html?port=${bridgePort}`);
  const status = await waitFor(`document.getElementById('status').textContent === 'connected' && 'connected'`);
  check('the page reaches the bridge', status === 'connected', String(status));

  await run(`document.getElementById('randBtn').click();`);
  const rand = await waitFor(`document.getElementById('randOut').textContent`);
  check('random bytes from the core library are shown', /^[A-Za-z0-9+/]{22}==$/.test(rand || ''), rand);

  const certState = await waitFor(`(t => t !== 'loading…' && t)(document.getElementById('certState').textContent)`);
  check('the certificate list is shown', certState === '1 certificate(s) with a key', certState);
  const listed = await run(`return document.getElementById('certs').textContent;`);
  check('the demo certificate is listed by its subject', listed.includes(demoSubject), listed);

  // Signing a text (UTF-8, beyond ASCII) shows a signature that OpenSSL verifies with the certificate.
  const text = 'Demo text — 签名 ✓';
  await run(`const t = document.getElementById('signText'); t.value = arguments[0];
             document.getElementById('signBtn').click();`, [text]);
  const signature = await waitFor(`document.getElementById('signOut').textContent ||
    (e => e && 'error: ' + e)(document.getElementById('error').textContent)`);
  check('a signature is shown', /^[A-Za-z0-9+/]+=*$/.test(signature || ''), signature);
  check('the signature verifies with the demo certificate', sm2VerifiesDemo(text, signature || ''));
  check('the signature does not verify for another text', !sm2VerifiesDemo(text + '.', signature || ''));

  // Error information reaches the page through the client as an ObjectError.
  const err = await runAsync(`
    const done = arguments[arguments.length - 1];
    import('/sigvale-client.js').then(m => m.connectBridge({ port: ${bridgePort} }))
      .then(o => o.hdlReqU16('/dirirude/login', {}))
      .then(() => done('no error'), e => done([e.name, e.hresultText, e.source, e.iid, e.description].join('|')));`);
  check('a refused request rejects with the error information',
    err === 'ObjectError|0x80000003|{C453F411-C676-44B6-AD8C-18688BC5ECFC}|{771AAF91-3692-4752-BE4F-43DF74720DEF}|' +
      '0072:error in handleReq : 0x21010003:0x80000003(00000000)', err);

  // The one-shot form: the browser preflights the JSON POST, the server names this origin.
  const once = await runAsync(`
    const done = arguments[arguments.length - 1];
    import('/sigvale-client.js')
      .then(m => m.callOnce(m.BRIDGE_CLSID, 'hdlReqU16', ['/rand/rand', '{"byteLen":8}'], { port: ${bridgePort} }))
      .then(r => done(JSON.parse(r).retCode), e => done('error ' + e.description));`);
  check('a one-shot call passes the preflight and answers', once === 0, String(once));

  // Origins: one on the server's allow-list is served; a foreign one is not, nor another loopback
  // page (any local program can serve one), and nobody can be asked here.
  const openPage = async (name) => {
    await browser.open(`http://${name}:${webPort}/demo/index.html?port=${bridgePort}`);
    return waitFor(`(t => t !== 'connecting…' && t)(document.getElementById('status').textContent)`);
  };
  for (const [name, expected] of [['allowed.test', 'connected'], ['evil.test', 'not reachable'],
    ['localhost', 'not reachable']]) {
    const shown = await openPage(name);
    check(`a page from http://${name}:${webPort} is ${expected === 'connected' ? 'served' : 'refused'}`, shown === expected, shown);
  }

  // Revocation takes effect at once: the open page's next call is refused, and so is the page
  // when it comes back.
  check('the approved page is open again', await openPage('allowed.test') === 'connected');
  const revoked = spawnSync(sigvaleTool, ['origins', 'revoke', `http://allowed.test:${webPort}`], { encoding: 'utf8' });
  check('sigvale origins revoke succeeds', revoked.status === 0, revoked.stderr);
  await run(`document.getElementById('randBtn').click();`);
  const refusal = await waitFor(`document.getElementById('error').textContent`);
  check('the open page\'s next call is refused', /origin not allowed/.test(refusal || ''), refusal);
  check('the page is refused when it comes back', await openPage('allowed.test') === 'not reachable');

  // DNS rebinding: a name that resolves to loopback still is not the server's host.
  await browser.open(`http://evil.test:${bridgePort}/`);
  const rebound = await run(`return document.body ? document.body.textContent : '';`);
  check('a rebinding host name gets nothing from the server', rebound.includes('host not allowed'), rebound);

  await finish();
}

main().catch((e) => finish(e.message));
