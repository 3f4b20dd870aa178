// The demo server: what it serves, and which posts it refuses.
import assert from "node:assert/strict";
import { request as httpRequest } from "node:http";
import { after, before, test } from "node:test";

import { startDemoServer } from "../server.js";

let server;
let port;
const issued = [];
const reports = [];
const authority = { issue: async (asked) => { issued.push(asked); return { signCert: "S", encryptCert: "E", envelope: "V" }; } };

before(async () => {
  // Port 0: any free port; the server checks the Host header against the port it was given.
  server = await startDemoServer({ port: 0, authority, onReport: (r) => reports.push(r) });
  port = server.address().port;
});
after(() => server.close());

function call(method, path, { body = "", headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = httpRequest({ host: "127.0.0.1", port, method, path, headers }, (res) => {
      let text = "";
      res.setEncoding("utf8");
      res.on("data", (chunk) => { text += chunk; });
      res.on("end", () => resolve({ status: res.statusCode, type: res.headers["content-type"], text }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

const json = { "content-type": "application/json" };

test("the page, its script and the client module are served", async () => {
  for (const path of ["/", "/demo.js", "/client/varnel-client.js", "/client/messages.js"]) {
    const reply = await call("GET", path);
    assert.equal(reply.status, 200, path);
  }
  assert.equal((await call("GET", "/../server.js")).status, 404);
});

test("the authority answers the demo page's request", async () => {
  const asked = { request: "MIIB", subject: "CN=A", bits: 2048 };
  const reply = await call("POST", "/issue", { body: JSON.stringify(asked), headers: { ...json, host: `127.0.0.1:${port}` } });
  assert.equal(reply.status, 200);
  assert.deepEqual(JSON.parse(reply.text), { signCert: "S", encryptCert: "E", envelope: "V" });
  assert.deepEqual(issued.at(-1), asked);
});

// Posts another site's page could make through the customer's browser.
const refusedPosts = [
  ["without a JSON body type", "/issue", { host: "127.0.0.1:PORT" }],
  ["as a form", "/issue", { host: "127.0.0.1:PORT", "content-type": "application/x-www-form-urlencoded" }],
  ["to another name resolving to loopback", "/issue", { ...json, host: "bank.example.invalid:PORT" }],
  ["a report without a JSON body type", "/report", { host: "localhost:PORT", "content-type": "text/plain" }],
];

for (const [name, path, headers] of refusedPosts) {
  test(`a post ${name} is refused`, async () => {
    const count = issued.length + reports.length;
    const withPort = Object.fromEntries(Object.entries(headers).map(([k, v]) => [k, v.replace("PORT", String(port))]));
    const reply = await call("POST", path, { body: "{}", headers: withPort });
    assert.equal(reply.status, 403);
    assert.equal(issued.length + reports.length, count);
  });
}
