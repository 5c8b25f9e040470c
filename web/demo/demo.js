// The demo page: lists the certificates in the user's "My" store and signs a text with the
// chosen one, through the bridge on loopback; the legacy assistant's part is in legacy.js.
import { connectBridge, BRIDGE_PORT } from '../sigvale-client.js';
import { startLegacy } from './legacy.js';

const $ = (id) => document.getElementById(id);
const port = Number(new URLSearchParams(location.search).get('port')) || BRIDGE_PORT;

// Data type codes: carrier MSG (1) with UTF-8 text (0x0008) in, Base64 (0x0002) out.
const IN_UTF8_MSG = 0x00080001;
const OUT_B64_MSG = 0x00020001;
const HASH_SM3 = 0x21;
const HASH_SHA256 = 0x32;
const ALG_SM2 = 17;

let bridge;
let certs = [];

function showError(what, e) {
  const code = e.hresultText ? ` (${e.hresultText})` : '';
  $('error').textContent = `${what}: ${e.description || e.message}${code}`;
}

// Parses an answer and turns a non-zero retCode into an error.
function answerOf(text) {
  const a = JSON.parse(text);
  if (a.retCode !== 0) throw new Error(`retCode ${a.retCode}: ${a.retMsg}`);
  return a;
}

async function randomBytes() {
  try {
    const a = answerOf(await bridge.hdlReqU16('/rand/rand', { byteLen: 16 }));
    $('randOut').textContent = a.rand;
  } catch (e) {
    showError('random bytes', e);
  }
}

async function listCerts() {
  try {
    const a = answerOf(await bridge.hdlReqU16('/win/certStore/listCerts', { certStoreNames: ['My'], needB64: true }));
    certs = a.certArr.filter((c) => c.hasKey);
    $('certs').replaceChildren(...certs.map((c, i) => {
      const li = document.createElement('li');
      const label = document.createElement('label');
      const radio = document.createElement('input');
      radio.type = 'radio';
      radio.name = 'cert';
      radio.value = String(i);
      radio.checked = i === 0;
      label.append(radio, ` ${c.cert.subject.dn} (SN ${c.cert.SN})`);
      li.append(label);
      return li;
    }));
    $('certState').textContent = certs.length ? `${certs.length} certificate(s) with a key` : 'no certificate with a key';
    $('signBtn').disabled = certs.length === 0;
  } catch (e) {
    $('certState').textContent = 'cannot list certificates';
    showError('listing certificates', e);
  }
}

async function sign() {
  const chosen = document.querySelector('input[name=cert]:checked');
  if (!chosen) return;
  const c = certs[Number(chosen.value)].cert;
  try {
    const a = answerOf(await bridge.hdlReqU16('/win/sign/signRaw', {
      certStoreName: 'My',
      b64cert: c.b64,
      hashAlg: c.pubKeyAlg === ALG_SM2 ? HASH_SM3 : HASH_SHA256,
      inType: IN_UTF8_MSG,
      inParam: $('signText').value,
      outType: OUT_B64_MSG,
      outParam: '',
      plainIsHash: false,
    }));
    $('signOut').textContent = a.result;
  } catch (e) {
    showError('signing', e);
  }
}

async function start() {
  try {
    bridge = await connectBridge({ port });
  } catch (e) {
    $('status').textContent = 'not reachable';
    showError('bridge', e);
    return;
  }
  $('status').textContent = 'connected';
  $('randBtn').disabled = false;
  $('randBtn').addEventListener('click', randomBytes);
  $('signBtn').addEventListener('click', sign);
  await listCerts();
}

start();
startLegacy();
