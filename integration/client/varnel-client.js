// The bank page's client for varnel: one promise per method of
// docs/page-api.md, carried by the varnel reference extension.
//
// The page and the extension's content script share the page's window:
// the page posts { varnel: "request", id, request } or { varnel: "ping", id }
// to its own origin, the content script answers { varnel: "answer", id,
// answer }, { varnel: "error", id, error: { code, message } } or
// { varnel: "pong", id } to the same origin. Messages from another window
// or origin are ignored.
import { messageFor } from "./messages.js";

export { languageOf, messageFor } from "./messages.js";

/** Codes of failures before or around the host; host failures carry its number. */
export const KitError = Object.freeze({
  NO_EXTENSION: "NO_EXTENSION",
  NO_HOST: "NO_HOST",
  HOST_EXITED: "HOST_EXITED",
  TIMEOUT: "TIMEOUT",
  REFUSED: "REFUSED",
  MALFORMED: "MALFORMED",
});

/** A failed call: the host's result code (a number) or a KitError code. */
export class VarnelError extends Error {
  constructor(code, method, description, language) {
    const text = messageFor(typeof code === "number" ? "HOST_ERROR" : code, language);
    super(typeof code === "number" ? `${text} (${method}: ${code}) ${description}`.trim() : text);
    this.name = "VarnelError";
    this.code = code;
    this.method = method;
    this.description = description;
  }
}

// The methods: the client's name, the request's "function", the parameters' types.
const methods = [
  ["getCSPInfo", "ZUVO_GetCSPInfo", []],
  ["getAllCertInfo", "ZUVO_GetAllCertInfo", []],
  ["setCSPInfo", "ZUVO_SetCSPInfo", ["number", "string"]],
  ["setKeyAlgorithm", "ZUVO_SetKeyAlgorithm", ["string"]],
  ["importEncryptCert", "ZUVO_ImportEncryptCert", ["string", "string", "string", "number"]],
  ["getContainer", "ZUVO_GetContainer", []],
  ["importSignCert", "ZUVO_ImportSignCert", ["number", "string", "string"]],
  ["pkcs10CertRequisition", "ZUVO_PKCS10CertRequisition", ["string", "number", "number"]],
  ["havePermissionToGenerateKeyPair", "ZUVO_HavePermissiontoGenerateKeyPair", []],
  ["pkcs10CertRequisitionWithMD5", "ZUVO_PKCS10CertRequisitionwithMD5", ["string", "number", "number"]],
  ["getVersion", "ZUVO_GetVersion", []],
  ["getLastErrorDesc", "GetLastErrorDesc", []],
];

/**
 * A client on the page's window.
 * @param {object} [options]
 * @param {Window} [options.window] the page's window (default: globalThis.window)
 * @param {number} [options.timeoutMs] how long one answer may take (default 130 s: key generation is slow, and
 *   the extension's own limit of 120 s, which also ends the host, should be the one that strikes)
 * @param {number} [options.detectMs] how long to wait for the extension to show itself (default 2 s)
 * @param {string} [options.language] a language tag for the customer's texts (default: the browser's)
 */
export function createClient(options = {}) {
  const win = options.window ?? globalThis.window;
  const timeoutMs = options.timeoutMs ?? 130000;
  const detectMs = options.detectMs ?? 2000;
  const language = options.language ?? win?.navigator?.language;
  const origin = win.location.origin;
  const pending = new Map();
  let nextId = 1;
  let present = null;  // the promise of the extension's first pong
  let queue = Promise.resolve();

  win.addEventListener("message", (event) => {
    if (event.source !== win || event.origin !== origin) return;
    const data = event.data;
    if (!data || typeof data !== "object" || typeof data.id !== "string") return;
    const waiting = pending.get(data.id);
    if (!waiting || !["answer", "error", "pong"].includes(data.varnel)) return;
    pending.delete(data.id);
    clearTimeout(waiting.timer);
    waiting.settle(data);
  });

  // One message to the content script; resolves with its reply, or with
  // { varnel: "silence" } when none comes in time.
  function exchange(message, waitMs) {
    const id = `varnel-page-${nextId++}`;
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        pending.delete(id);
        resolve({ varnel: "silence" });
      }, waitMs);
      pending.set(id, { settle: resolve, timer });
      win.postMessage({ ...message, id }, origin);
    });
  }

  // The content script may start after the page's first script: ask again
  // every quarter second until detectMs have passed.
  async function ping() {
    const deadline = Date.now() + detectMs;
    do {
      const reply = await exchange({ varnel: "ping" }, Math.min(250, detectMs));
      if (reply.varnel === "pong") return true;
    } while (Date.now() < deadline);
    present = null;  // the extension may still arrive: the next call asks again
    return false;
  }

  function detect() {
    if (present === null) present = ping();
    return present;
  }

  async function callNow(method, name, params) {
    if (!(await detect())) throw new VarnelError(KitError.NO_EXTENSION, method, "", language);
    const reply = await exchange({ varnel: "request", request: { function: name, params } }, timeoutMs);
    if (reply.varnel === "silence") throw new VarnelError(KitError.TIMEOUT, method, "", language);
    if (reply.varnel === "error") {
      const code = Object.values(KitError).includes(reply.error?.code) ? reply.error.code : KitError.MALFORMED;
      throw new VarnelError(code, method, String(reply.error?.message ?? ""), language);
    }
    const answer = reply.answer;
    if (!answer || typeof answer.errorcode !== "number") throw new VarnelError(KitError.MALFORMED, method, "", language);
    if (answer.errorcode === 0) return answer.result;
    let description = "";
    if (name !== "GetLastErrorDesc") {
      const described = await exchange({ varnel: "request", request: { function: "GetLastErrorDesc", params: [] } },
                                       timeoutMs);
      if (described.varnel === "answer" && described.answer?.errorcode === 0) description = described.answer.result;
    }
    throw new VarnelError(answer.errorcode, method, description, language);
  }

  // One call at a time: a failure's description must be asked before the next call.
  function call(method, name, params) {
    const result = queue.then(() => callNow(method, name, params));
    queue = result.catch(() => {});
    return result;
  }

  const client = { extensionPresent: detect };
  for (const [method, name, types] of methods) {
    client[method] = (...args) => {
      if (args.length !== types.length || args.some((value, i) => typeof value !== types[i])) {
        return Promise.reject(new TypeError(`${method} takes (${types.join(", ")})`));
      }
      return call(method, name, args);
    };
  }

  /**
   * A double-request enrollment on one port: provider and algorithm, the
   * request, the authority's answer (issue), both installations.
   */
  client.enroll = async ({ provider, keyLength, algorithm, subject, issue, generateFlags = 1, importFlags = 1 }) => {
    await client.setCSPInfo(keyLength, provider);
    await client.setKeyAlgorithm(algorithm);
    const request = await client.pkcs10CertRequisition(subject, 2, generateFlags);
    const container = await client.getContainer();
    const issued = await issue(request);
    await client.importSignCert(2, issued.signCert, container);
    await client.importEncryptCert(issued.envelope, issued.encryptCert, container, importFlags);
    return { request, container };
  };
  return client;
}

/** The records of ZUVO_GetAllCertInfo's text. */
export function parseCertificates(text) {
  if (!text) return [];
  return text.split("||").map((record) => {
    // The subject is not escaped and may hold ";": the other four fields are the last ones.
    const fields = record.split(";");
    const [serial, validFrom, validTo, provider] = fields.splice(-4);
    return { subject: fields.join(";"), serial, validFrom, validTo, provider };
  });
}

/** The names of ZUVO_GetCSPInfo's text. */
export function parseProviders(text) {
  return text ? text.split("||") : [];
}
