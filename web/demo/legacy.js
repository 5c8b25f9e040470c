// The demo page's part for the legacy certificate assistant (LumSigvale): its version, the
// user's certificates with a key, and signing a text with the chosen one.
import { connectLegacy, LEGACY_PORT } from '../sigvale-client.js';

const $ = (id) => document.getElementById(id);

// Payload types: the data as text, UTF-8 (0x8) in and Base64 (0x2) out.
const IN_UTF8_TEXT = 0x00080001;
const OUT_B64_TEXT = 0x00020001;
// SM3 with the signer's identity digest for SM2 keys, SHA-256 for RSA keys.
const HASH_SM3_WITH_Z = 34;
const HASH_SHA256 = 50;
const ALG_SM2 = 17;

let legacy;
let certs = [];

function showError(what, e) {
  const code = e.hresultText ? ` (${e.hresultText})` : '';
  $('legacyError').textContent = `${what}: ${e.description || e.message}${code}`;
}

// Parses an answer; a non-zero retCode becomes an error.
function answerOf(text) {
  const a = JSON.parse(text);
  if (a.retCode !== 0) throw new Error(`retCode ${a.retCode}: ${a.retMsg}`);
  return a;
}

async function showVersion() {
  try {
    $('legacyVersion').textContent = answerOf(await legacy.reqHdl('/Server/version', { outType: 0 })).version;
  } catch (e) {
    showError('version', e);
  }
}

async function listCerts() {
  try {
    const a = answerOf(await legacy.reqHdl('/CertStore/listCerts', { certStoreName: 'My', needB64: false }));
    certs = a.certArr.filter((c) => c.keyStoreName !== '');
    $('legacyCerts').replaceChildren(...certs.map((c, i) => {
      const li = document.createElement('li');
      const label = document.createElement('label');
      const radio = document.createElement('input');
      radio.type = 'radio';
      radio.name = 'legacyCert';
      radio.value = String(i);
      radio.checked = i === 0;
      label.append(radio, ` ${c.subject.dn} (${c.keyStoreName})`);
      li.append(label);
      return li;
    }));
    $('legacyCertState').textContent = certs.length ? `${certs.length} certificate(s) with a key` : 'no certificate with a key';
    $('legacySignBtn').disabled = certs.length === 0;
  } catch (e) {
    $('legacyCertState').textContent = 'cannot list certificates';
    showError('listing certificates', e);
  }
}

async function sign() {
  const chosen = document.querySelector('input[name=legacyCert]:checked');
  if (!chosen) return;
  const c = certs[Number(chosen.value)];
  try {
    const a = answerOf(await legacy.reqHdl('/Sign/sign', {
      certStore: ['My'],
      certIDArr: [c.certID],
      hash: c.pubKeyAlg === ALG_SM2 ? HASH_SM3_WITH_Z : HASH_SHA256,
      bSignHash: false,
      bSignP7: false,
      bAttr: false,
      bIncCtx: false,
      bIncCert: false,
      inType: IN_UTF8_TEXT,
      inParam: $('legacySignText').value,
      outType: OUT_B64_TEXT,
      outParam: '',
    }));
    $('legacySignOut').textContent = a.result;
  } catch (e) {
    showError('signing', e);
  }
}

export async function startLegacy() {
  const port = Number(new URLSearchParams(location.search).get('legacyPort')) || LEGACY_PORT;
  try {
    legacy = await connectLegacy({ port });
  } catch (e) {
    $('legacyStatus').textContent = 'not reachable';
    showError('legacy assistant', e);
    return;
  }
  $('legacyStatus').textContent = 'connected';
  $('legacySignBtn').addEventListener('click', sign);
  await showVersion();
  await listCerts();
}
