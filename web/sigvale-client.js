// The client that pages use to reach the local object servers (the bridge and the legacy
// assistant) over loopback. An ES module; no build step.
//
//   import { connectBridge } from './sigvale-client.js';
//   const bridge = await connectBridge();                // one object, one WebSocket
//   const answer = JSON.parse(await bridge.hdlReqU16('/rand/rand', { byteLen: 16 }));
//
//   import { connectLegacy } from './sigvale-client.js';
//   const legacy = await connectLegacy();                // by ProgID; { classId: LEGACY_CLSID } too
//   const version = await legacy.ver;
//   const answer2 = JSON.parse(await legacy.reqHdl('/Server/version', { outType: 0 }));
//
// A failed call rejects with an ObjectError carrying the error information of the object:
// hresult (number), source, iid and description.

export const BRIDGE_CLSID = '{C453F411-C676-44B6-AD8C-18688BC5ECFC}';
export const BRIDGE_PORT = 51880;
export const LEGACY_CLSID = '{5B2F14E0-6ADF-486F-92BE-939D676F4EAF}';
export const LEGACY_PROGID = 'LumSigvale.LumSigvaleCtl';
export const LEGACY_PROGID_VERSIONED = 'LumSigvale.LumSigvaleCtl.1';
export const LEGACY_PORT = 51881;

const RPC_E_DISCONNECTED = 0x80010108;

export class ObjectError extends Error {
  constructor(info) {
    const hresult = info.hresult >>> 0;
    super(info.description || `call failed: 0x${hresult.toString(16).padStart(8, '0')}`);
    this.name = 'ObjectError';
    this.hresult = hresult;
    this.source = info.source || '';
    this.iid = info.iid || '';
    this.description = info.description || '';
  }

  get hresultText() {
    return '0x' + this.hresult.toString(16).toUpperCase().padStart(8, '0');
  }
}

function paramText(params) {
  return typeof params === 'string' ? params : JSON.stringify(params ?? {});
}

function serverUrl(scheme, host, port, classId) {
  return `${scheme}://${host}:${port}/${encodeURIComponent(classId)}`;
}

// One object of a local server, held by a WebSocket; closing releases it.
export class RemoteObject {
  #ws;
  #nextId = 1;
  #pending = new Map();

  constructor(ws) {
    this.#ws = ws;
    ws.addEventListener('message', (ev) => this.#answer(ev.data));
    ws.addEventListener('close', () => this.#failAll());
  }

  #answer(text) {
    let msg;
    try {
      msg = JSON.parse(text);
    } catch {
      return;
    }
    const waiter = this.#pending.get(msg.id);
    if (!waiter) return;
    this.#pending.delete(msg.id);
    if ('error' in msg) waiter.reject(new ObjectError(msg.error));
    else waiter.resolve(msg.result);
  }

  #failAll() {
    for (const waiter of this.#pending.values()) {
      waiter.reject(new ObjectError({ hresult: RPC_E_DISCONNECTED, description: 'the object server closed the connection' }));
    }
    this.#pending.clear();
  }

  #send(request) {
    return new Promise((resolve, reject) => {
      if (this.#ws.readyState !== WebSocket.OPEN) {
        reject(new ObjectError({ hresult: RPC_E_DISCONNECTED, description: 'the object has been released' }));
        return;
      }
      const id = this.#nextId++;
      this.#pending.set(id, { resolve, reject });
      this.#ws.send(JSON.stringify({ id, ...request }));
    });
  }

  // A method by name (names are matched without regard to case, as scripts expect).
  call(name, ...args) {
    return this.#send({ op: 'call', name, args });
  }

  // A method by DISPID.
  invoke(dispid, ...args) {
    return this.#send({ op: 'call', dispid, args });
  }

  // A property get.
  get(name) {
    return this.#send({ op: 'get', name });
  }

  // The bridge's request method; `params` may be an object or a JSON text.
  hdlReqU16(route, params) {
    return this.call('hdlReqU16', route, paramText(params));
  }

  // The legacy assistant's request method.
  reqHdl(route, params) {
    return this.call('reqHdl', route, paramText(params));
  }

  // The legacy assistant's version property.
  get ver() {
    return this.get('ver');
  }

  close() {
    this.#ws.close(1000);
  }
}

// Creates an object of the class, named by its CLSID or one of its ProgIDs, on the local server
// listening at `port`.
export function createObject(classId, { host = '127.0.0.1', port = BRIDGE_PORT, timeoutMs = 10000 } = {}) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(serverUrl('ws', host, port, classId));
    const timer = setTimeout(() => {
      ws.close();
      reject(new ObjectError({ hresult: RPC_E_DISCONNECTED, description: 'the object server did not answer' }));
    }, timeoutMs);
    ws.addEventListener('open', () => {
      clearTimeout(timer);
      resolve(new RemoteObject(ws));
    }, { once: true });
    ws.addEventListener('error', () => {
      clearTimeout(timer);
      reject(new ObjectError({
        hresult: RPC_E_DISCONNECTED,
        description: `cannot reach the object server at ${host}:${port} (not running, or this page is not allowed)`,
      }));
    }, { once: true });
  });
}

export function connectBridge(options = {}) {
  return createObject(BRIDGE_CLSID, options);
}

// An object of the legacy assistant, by its version-independent ProgID unless `classId` names
// the class otherwise (its CLSID or versioned ProgID).
export function connectLegacy({ classId = LEGACY_PROGID, port = LEGACY_PORT, ...options } = {}) {
  return createObject(classId, { port, ...options });
}

// One call without keeping an object: the server creates one, calls it and releases it.
export async function callOnce(classId, name, args, { host = '127.0.0.1', port = BRIDGE_PORT } = {}) {
  let res;
  try {
    res = await fetch(serverUrl('http', host, port, classId) + '/call', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ id: 1, op: 'call', name, args }),
    });
  } catch {
    throw new ObjectError({ hresult: RPC_E_DISCONNECTED, description: `cannot reach the object server at ${host}:${port}` });
  }
  const msg = await res.json().catch(() => ({}));
  if (msg.error && typeof msg.error === 'object') throw new ObjectError(msg.error);
  if (!res.ok || !('result' in msg)) {
    throw new ObjectError({ hresult: RPC_E_DISCONNECTED, description: `the object server refused the call (HTTP ${res.status})` });
  }
  return msg.result;
}
