// Checks SM2 signatures with OpenSSL as the independent peer, for the browser tests.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// The identifier SM2 signatures are made with (the GM/T 0009 default).
const DISTID = '1234567812345678';

// True when the DER signature (Base64) over the UTF-8 text verifies with the certificate's key.
export function sm2Verifies(certPem, text, signatureB64) {
  const dir = mkdtempSync(join(tmpdir(), 'sigvale-sig-'));
  try {
    const pub = spawnSync('openssl', ['x509', '-in', certPem, '-noout', '-pubkey'], { encoding: 'utf8' });
    writeFileSync(join(dir, 'pub.pem'), pub.stdout);
    writeFileSync(join(dir, 'data'), text, 'utf8');
    writeFileSync(join(dir, 'sig'), Buffer.from(signatureB64, 'base64'));
    const r = spawnSync('openssl', ['dgst', '-sm3', '-sigopt', `distid:${DISTID}`, '-verify',
      join(dir, 'pub.pem'), '-signature', join(dir, 'sig'), join(dir, 'data')], { encoding: 'utf8' });
    return pub.status === 0 && r.status === 0;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// r || s (two 32-byte big-endian integers) as the DER SEQUENCE { INTEGER r, INTEGER s }, Base64.
export function rawSm2ToDer(rawB64) {
  const raw = Buffer.from(rawB64, 'base64');
  if (raw.length !== 64) return '';
  const integer = (bytes) => {
    let i = 0;
    while (i < bytes.length - 1 && bytes[i] === 0) i++;
    let v = bytes.subarray(i);
    if (v[0] & 0x80) v = Buffer.concat([Buffer.from([0]), v]);
    return Buffer.concat([Buffer.from([0x02, v.length]), v]);
  };
  const body = Buffer.concat([integer(raw.subarray(0, 32)), integer(raw.subarray(32))]);
  return Buffer.concat([Buffer.from([0x30, body.length]), body]).toString('base64');
}
