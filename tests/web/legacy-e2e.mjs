// The legacy assistant from a page in headless Chromium, through web/sigvale-client.js: objects
// by ProgID and by CLSID, ver, reqHdl, and the error information of a refused request.
// Exit code 0 when every check passes, 1 otherwise.
//   node tests/web/legacy-e2e.mjs --legacy-port N --version 3.6.0.2 --sigvale PATH
// PATH: the sigvale tool, which approves the page's origin once the page server has its port.
import { spawnSync } from 'node:child_process';
import { serveWeb } from '../../web/serve.mjs';
import { checker, startBrowser } from './browser.mjs';

const argText = (name) => process.argv[process.argv.indexOf(name) + 1];
const legacyPort = Number(argText('--legacy-port'));
const version = argText('--version');
const sigvaleTool = argText('--sigvale');
let browser;
let web;
const { check, finish } = checker(() => [browser, web]);

// Runs `body` in the page with the client module as `m`; its value (or the error's fields) returns.
function inPage(body) {
  return browser.runAsync(`
    const done = arguments[arguments.length - 1];
    import('/sigvale-client.js').then(async (m) => { ${body} })
      .then((v) => done(v), (e) => done([e.name, e.hresultText, e.source, e.iid, e.description].join('|')));`);
}

async function main() {
  web = await serveWeb(0);
  const approved = spawnSync(sigvaleTool, ['origins', 'allow', `http://127.0.0.1:${web.address().port}`], { encoding: 'utf8' });
  check('the page\'s origin is approved', approved.status === 0, approved.stderr);
  browser = await startBrowser();
  await browser.open(`http://127.0.0.1:${web.address().port}/demo/index.html`);

  for (const classId of ['LumSigvale.LumSigvaleCtl', 'LumSigvale.LumSigvaleCtl.1', '{5B2F14E0-6ADF-486F-92BE-939D676F4EAF}']) {
    const got = await inPage(`
      const o = await m.connectLegacy({ classId: ${JSON.stringify(classId)}, port: ${legacyPort} });
      const v = await o.ver;
      const a = await o.reqHdl('/Server/version', { outType: 0 });
      o.close();
      return v + ' ' + a;`);
    check(`ver and reqHdl through an object made by ${classId}`,
      got === `${version} {"retCode":0,"retMsg":"Success","version":"${version}"}`, got);
  }

  const refused = await inPage(`
    const o = await m.connectLegacy({ port: ${legacyPort} });
    try { return 'answered ' + await o.reqHdl('/sign/sign', {}); } finally { o.close(); }`);
  check('a route that is not there rejects with the error information of site 65',
    refused === 'ObjectError|0x80000002|LumSigvale.LumSigvaleCtl.1|{FE6302E2-5B6E-4386-914B-EAE555149320}|' +
      '0065:bad reqOpt or reqParams:0x80000002(00000000)', refused);

  const once = await inPage(`
    return m.callOnce(m.LEGACY_PROGID, 'reqHdl', ['/Server/version', '{"outType":0}'], { port: ${legacyPort} });`);
  check('a one-shot call by ProgID answers', once === `{"retCode":0,"retMsg":"Success","version":"${version}"}`, once);
  await finish();
}

main().catch((e) => finish(e.message));
