// The demo page's legacy part in headless Chromium against a running LumSigvale, on a profile
// that holds the demo certificate in "My": the version, the certificate list and a signature that
// OpenSSL verifies with the certificate. Exit code 0 when every check passes, 1 otherwise.
//   node tests/web/legacy-demo-e2e.mjs --legacy-port N --version 3.6.0.2 --demo-cert PEM --sigvale PATH
// PATH: the sigvale tool, which approves the page's origin once the page server has its port.
import { spawnSync } from 'node:child_process';
import { serveWeb } from '../../web/serve.mjs';
import { checker, startBrowser } from './browser.mjs';
import { rawSm2ToDer, sm2Verifies } from './sm2-verify.mjs';

const argText = (name) => process.argv[process.argv.indexOf(name) + 1];
const legacyPort = Number(argText('--legacy-port'));
const version = argText('--version');
const demoCert = argText('--demo-cert');
const sigvaleTool = argText('--sigvale');
const demoSubject = 'C=CN, O=Sigvale Demo, CN=Sigvale Demo User';
let browser;
let web;
const { check, finish } = checker(() => [browser, web]);

async function main() {
  web = await serveWeb(0);
  const approved = spawnSync(sigvaleTool, ['origins', 'allow', `http://127.0.0.1:${web.address().port}`], { encoding: 'utf8' });
  check('the page\'s origin is approved', approved.status === 0, approved.stderr);
  browser = await startBrowser();
  // No bridge on this port: the page's bridge part fails on its own, the legacy part goes on.
  await browser.open(`http://127.0.0.1:${web.address().port}/demo/index.html?port=1&legacyPort=${legacyPort}`);
  const shownVersion = await browser.waitFor(`(t => t !== '…' && t)(document.getElementById('legacyVersion').textContent)
    || document.getElementById('legacyError').textContent`);
  check('the legacy assistant\'s version is shown', shownVersion === version, shownVersion);

  const certState = await browser.waitFor(`(t => t !== 'loading…' && t)(document.getElementById('legacyCertState').textContent)`);
  check('the certificate list is shown', certState === '1 certificate(s) with a key', certState);
  const listed = await browser.run(`return document.getElementById('legacyCerts').textContent;`);
  check('the demo certificate is listed by its subject', listed.includes(demoSubject), listed);

  const text = 'Legacy demo text — 签名 ✓';
  await browser.run(`document.getElementById('legacySignText').value = arguments[0];
                     document.getElementById('legacySignBtn').click();`, [text]);
  const signature = await browser.waitFor(`document.getElementById('legacySignOut').textContent ||
    (e => e && 'error: ' + e)(document.getElementById('legacyError').textContent)`);
  check('a signature is shown', /^[A-Za-z0-9+/]+=*$/.test(signature || ''), signature);
  const der = rawSm2ToDer(signature || '');
  check('the signature verifies with the demo certificate', sm2Verifies(demoCert, text, der), signature);
  check('the signature does not verify for another text', !sm2Verifies(demoCert, text + '.', der));
  await finish();
}

main().catch((e) => finish(e.message));
