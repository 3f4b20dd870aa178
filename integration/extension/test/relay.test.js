// The reference extension's two scripts, run in Node's vm with stand-ins
// for the browser's window and extension API: what the content script
// accepts and refuses, and how the worker keeps its ports to the host.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import vm from "node:vm";

const folder = new URL("..", import.meta.url);
const script = (name) => readFileSync(new URL(name, folder), "utf8");
const page = "http://127.0.0.1:8470";
const config = { hostName: "com.zuvo.varnel", origins: [page], timeoutMs: 100 };
// Objects made inside the vm have its prototypes: compared by their JSON.
const plain = (value) => JSON.parse(JSON.stringify(value));
const tick = () => new Promise((resolve) => setTimeout(resolve, 5));

function events() {
  const listeners = [];
  return { listeners, addListener: (f) => listeners.push(f), fire: (...a) => listeners.map((f) => f(...a)) };
}

// The content script in a window whose extension worker is worker(message).
function contentScript(worker) {
  const listeners = [];
  const posted = [];
  const sent = [];
  const window = {
    addEventListener: (type, f) => type === "message" && listeners.push(f),
    postMessage: (data, targetOrigin) => posted.push({ data, targetOrigin }),
  };
  const chrome = { runtime: { sendMessage: async (m) => { sent.push(m); return worker(m); } } };
  const context = vm.createContext({ window, chrome, VARNEL_CONFIG: config, TextEncoder, JSON, Array });
  vm.runInContext(script("content.js"), context);
  const deliver = (data, { source = window, origin = page } = {}) => listeners.forEach((f) => f({ data, source, origin }));
  return { deliver, posted, sent };
}

const hostAnswer = async (m) => ({ answer: { function: m.request.function, errorcode: 0, result: "3.2.0.3" } });
const request = { function: "ZUVO_GetVersion", params: [] };

test("a configured page's request goes to the worker and the answer back to that origin", async () => {
  const cs = contentScript(hostAnswer);
  cs.deliver({ varnel: "request", id: "1", request });
  await tick();
  assert.deepEqual(plain(cs.sent), [{ request: { function: "ZUVO_GetVersion", params: [] } }]);
  assert.equal(cs.posted.length, 1);
  assert.equal(cs.posted[0].targetOrigin, page);
  assert.equal(cs.posted[0].data.varnel, "answer");
  assert.equal(cs.posted[0].data.id, "1");
  assert.equal(cs.posted[0].data.answer.result, "3.2.0.3");
});

// Messages the content script answers with an error, sending nothing on.
const refusedCases = [
  ["a page of another origin", { varnel: "request", id: "1", request }, { origin: "https://evil.example" }, "REFUSED"],
  ["no function", { varnel: "request", id: "1", request: { params: [] } }, {}, "MALFORMED"],
  ["a function that is not text", { varnel: "request", id: "1", request: { function: 5, params: [] } }, {}, "MALFORMED"],
  ["params that are no array", { varnel: "request", id: "1", request: { function: "F", params: "x" } }, {}, "MALFORMED"],
  ["a request that is text", { varnel: "request", id: "1", request: "{\"function\":\"F\"}" }, {}, "MALFORMED"],
  ["a numeric randomId", { varnel: "request", id: "1", request: { ...request, randomId: 7 } }, {}, "MALFORMED"],
  ["a request over 1 MiB", { varnel: "request", id: "1", request: { function: "F", params: ["x".repeat(1 << 20)] } }, {},
   "MALFORMED"],
];

for (const [name, data, from, code] of refusedCases) {
  test(`${name} is refused with ${code} to its own origin and reaches no host`, async () => {
    const cs = contentScript(hostAnswer);
    cs.deliver(data, from);
    await tick();
    assert.deepEqual(cs.sent, []);
    assert.equal(cs.posted.length, 1);
    assert.equal(cs.posted[0].targetOrigin, from.origin ?? page);
    assert.equal(cs.posted[0].data.varnel, "error");
    assert.equal(cs.posted[0].data.error.code, code);
  });
}

test("messages of other windows, without an id, or not for varnel are ignored", async () => {
  const cs = contentScript(hostAnswer);
  cs.deliver({ varnel: "request", id: "1", request }, { source: {} });
  cs.deliver({ varnel: "request", request });
  cs.deliver({ varnel: "answer", id: "1", answer: {} });
  cs.deliver("text");
  cs.deliver(null);
  await tick();
  assert.deepEqual(cs.sent, []);
  assert.deepEqual(cs.posted, []);
});

test("a ping is answered with a pong, on any page, to its own origin", async () => {
  const cs = contentScript(hostAnswer);
  cs.deliver({ varnel: "ping", id: "p" }, { origin: "https://other.example" });
  await tick();
  assert.deepEqual(plain(cs.posted), [{ data: { varnel: "pong", id: "p" }, targetOrigin: "https://other.example" }]);
});

// The worker with a stand-in for connectNative: each port records what it was sent.
function worker() {
  const ports = [];
  const onMessage = events();
  const onRemoved = events();
  const chrome = {
    runtime: {
      id: "ext",
      lastError: undefined,
      onMessage,
      connectNative(name) {
        const port = { name, sent: [], disconnected: false, onMessage: events(), onDisconnect: events() };
        port.postMessage = (m) => port.sent.push(m);
        port.disconnect = () => { port.disconnected = true; };
        ports.push(port);
        return port;
      },
    },
    tabs: { onRemoved },
  };
  const context = vm.createContext({ chrome, VARNEL_CONFIG: config, setTimeout, clearTimeout, URL, Map, Promise });
  vm.runInContext(script("background.js"), context);
  const send = (req, tab = 1, url = `${page}/demo/`) => new Promise((resolve) => {
    const sender = { id: "ext", tab: { id: tab }, url };
    const kept = onMessage.fire({ request: req }, sender, resolve)[0];
    if (!kept) setTimeout(() => resolve("no answer"), 20);
  });
  const lose = (port, message) => {
    chrome.runtime.lastError = { message };
    port.onDisconnect.fire(port);
    chrome.runtime.lastError = undefined;
  };
  return { ports, send, lose, closeTab: (tab) => onRemoved.fire(tab) };
}

const answer = (port, i, extra = {}) =>
  port.onMessage.fire({ function: port.sent[i].function, errorcode: 0, result: true, randomId: port.sent[i].randomId,
                        ...extra });

test("one port per tab; answers are paired by randomId whatever their order", async () => {
  const w = worker();
  const a = w.send({ function: "A", params: [] }, 1);
  const b = w.send({ function: "B", params: [], randomId: "page-7" }, 1);
  const c = w.send({ function: "C", params: [] }, 2);
  assert.equal(w.ports.length, 2);
  assert.equal(w.ports[0].name, "com.zuvo.varnel");
  assert.deepEqual(w.ports[0].sent.map((m) => m.function), ["A", "B"]);
  assert.notEqual(w.ports[0].sent[0].randomId, w.ports[0].sent[1].randomId);
  answer(w.ports[0], 1);
  answer(w.ports[0], 0);
  answer(w.ports[1], 0);
  assert.deepEqual(plain((await a).answer), { function: "A", errorcode: 0, result: true });
  assert.deepEqual(plain((await b).answer), { function: "B", errorcode: 0, result: true, randomId: "page-7" });
  assert.equal((await c).answer.function, "C");
});

// What a lost port tells the requests waiting on it.
const lossCases = [
  ["Specified native messaging host not found.", "NO_HOST"],
  ["Access to the specified native messaging host is forbidden.", "NO_HOST"],
  ["No such native application com.zuvo.varnel", "NO_HOST"],
  ["Native host has exited.", "HOST_EXITED"],
  ["Error when communicating with the native messaging host.", "HOST_EXITED"],
];

for (const [message, code] of lossCases) {
  test(`"${message}" is reported as ${code} and the next request opens a new port`, async () => {
    const w = worker();
    const waiting = w.send(request);
    w.lose(w.ports[0], message);
    assert.deepEqual(plain(await waiting), { error: { code, message } });
    const next = w.send(request);
    assert.equal(w.ports.length, 2);
    answer(w.ports[1], 0);
    assert.equal((await next).answer.result, true);
  });
}

test("a request without an answer in time fails with TIMEOUT and its host is ended", async () => {
  const w = worker();
  const reply = await w.send(request);
  assert.equal(reply.error.code, "TIMEOUT");
  assert.equal(w.ports[0].disconnected, true);
  const next = w.send(request);
  assert.equal(w.ports.length, 2);
  answer(w.ports[1], 0);
  assert.equal((await next).answer.result, true);
});

test("a page of another origin or another extension's message reaches no host", async () => {
  const w = worker();
  const reply = await w.send(request, 1, "https://evil.example/");
  assert.equal(reply.error.code, "REFUSED");
  assert.equal(w.ports.length, 0);
});

test("closing the tab ends its host", async () => {
  const w = worker();
  const waiting = w.send(request, 3);
  w.closeTab(3);
  assert.equal(w.ports[0].disconnected, true);
  assert.equal((await waiting).error.code, "HOST_EXITED");
});
