import assert from "node:assert/strict";
import { test } from "node:test";

import { createClient, KitError, parseCertificates, parseProviders, VarnelError } from "../varnel-client.js";
import { answering, FakeWindow, installExtension, pageOrigin } from "./fake-page.js";

const fast = { detectMs: 50, timeoutMs: 200 };

function setUp(host, language) {
  const win = new FakeWindow(language);
  if (host) installExtension(win, host);
  return { win, client: createClient({ window: win, ...fast }) };
}

// Each method: its arguments, the request it sends, and what it resolves to.
const methodCases = [
  ["getCSPInfo", [], "ZUVO_GetCSPInfo", "A||B"],
  ["getAllCertInfo", [], "ZUVO_GetAllCertInfo", ""],
  ["setCSPInfo", [2048, "Microsoft Enhanced Cryptographic Provider v1.0"], "ZUVO_SetCSPInfo", true],
  ["setKeyAlgorithm", ["SM2"], "ZUVO_SetKeyAlgorithm", true],
  ["importEncryptCert", ["ENV", "CERT", "{C}", 1], "ZUVO_ImportEncryptCert", true],
  ["getContainer", [], "ZUVO_GetContainer", "{C}"],
  ["importSignCert", [2, "CERT", "{C}"], "ZUVO_ImportSignCert", true],
  ["pkcs10CertRequisition", ["CN=A,C=CN", 2, 1], "ZUVO_PKCS10CertRequisition", "MIIB\r\n"],
  ["havePermissionToGenerateKeyPair", [], "ZUVO_HavePermissiontoGenerateKeyPair", true],
  ["pkcs10CertRequisitionWithMD5", ["CN=A,C=CN", 1, 0], "ZUVO_PKCS10CertRequisitionwithMD5", "MIIC\r\n"],
  ["getVersion", [], "ZUVO_GetVersion", "3.2.0.3"],
  ["getLastErrorDesc", [], "GetLastErrorDesc", "text\n(0x00000000)"],
];

for (const [method, args, name, result] of methodCases) {
  test(`${method} sends ${name} with its parameters in order`, async () => {
    const { win, client } = setUp(answering({ [name]: result }));
    assert.deepEqual(await client[method](...args), result);
    assert.deepEqual(win.requests(), [{ function: name, params: args }]);
  });
}

test("a failure carries the code, the method and the host's description", async () => {
  const { win, client } = setUp((request) =>
    request.function === "GetLastErrorDesc"
      ? { function: "ZUVO_GetLastErrorDesc", errorcode: 0, result: "Key length is not supported.\n(0xa0072400)" }
      : { function: request.function, errorcode: -1610144768, result: false });
  const error = await client.setCSPInfo(2048, "Microsoft Base Cryptographic Provider v1.0").catch((e) => e);
  assert.ok(error instanceof VarnelError);
  assert.equal(error.code, -1610144768);
  assert.equal(error.method, "setCSPInfo");
  assert.equal(error.description, "Key length is not supported.\n(0xa0072400)");
  assert.deepEqual(win.requests().map((r) => r.function), ["ZUVO_SetCSPInfo", "GetLastErrorDesc"]);
});

// What the customer reads when something around the host fails, by language.
const kitCases = [
  [KitError.NO_EXTENSION, null, "en-US", /extension is not installed/],
  [KitError.NO_EXTENSION, null, "zh-CN", /未安装或未启用银行安全扩展/],
  [KitError.NO_HOST, { error: { code: "NO_HOST", message: "Specified native messaging host not found." } }, "en-GB",
   /component is not installed on this computer/],
  [KitError.NO_HOST, { error: { code: "NO_HOST", message: "x" } }, "zh", /此计算机未安装银行安全组件/],
  [KitError.HOST_EXITED, { error: { code: "HOST_EXITED", message: "Native host has exited." } }, "en",
   /stopped unexpectedly/],
  [KitError.TIMEOUT, { error: { code: "TIMEOUT", message: "" } }, "en", /did not answer in time/],
  [KitError.REFUSED, { error: { code: "REFUSED", message: "" } }, "zh-CN", /此页面无权使用银行安全组件/],
  [KitError.MALFORMED, { error: { code: "SOMETHING_ELSE", message: "" } }, "en", /cannot read/],
  [KitError.TIMEOUT, undefined, "en", /did not answer in time/],  // the extension never answers
];

for (const [code, reply, language, text] of kitCases) {
  test(`${code} in ${language} from ${reply === null ? "no extension" : JSON.stringify(reply)}`, async () => {
    const { client } = setUp(reply === null ? null : () => reply, language);
    const error = await client.getVersion().catch((e) => e);
    assert.ok(error instanceof VarnelError);
    assert.equal(error.code, code);
    assert.equal(error.method, "getVersion");
    assert.match(error.message, text);
  });
}

test("no message is ever posted to any origin but the page's own", async () => {
  const { win, client } = setUp(answering({}));
  await client.getVersion();
  await client.setKeyAlgorithm("RSA");
  assert.ok(win.posted.length > 0);
  for (const { targetOrigin } of win.posted) assert.equal(targetOrigin, pageOrigin);
});

test("answers from another window or another origin are ignored", async () => {
  const win = new FakeWindow();
  installExtension(win, (request) => {
    const id = win.posted.at(-1).data.id;
    const forged = { varnel: "answer", id, answer: { function: request.function, errorcode: 0, result: "forged" } };
    win.deliver(forged, {}, pageOrigin);
    win.deliver(forged, win, "https://evil.example");
    return { function: request.function, errorcode: 0, result: "3.2.0.3" };
  });
  const client = createClient({ window: win, ...fast });
  assert.equal(await client.getVersion(), "3.2.0.3");
});

test("arguments of the wrong count or type are refused before anything is sent", async () => {
  const { win, client } = setUp(answering({}));
  await assert.rejects(client.setCSPInfo("Microsoft Enhanced Cryptographic Provider v1.0", 2048), TypeError);
  await assert.rejects(client.setKeyAlgorithm(), TypeError);
  await assert.rejects(client.getVersion(1), TypeError);
  assert.deepEqual(win.requests(), []);
});

test("calls go one at a time, so a description belongs to its failure", async () => {
  const order = [];
  const { client } = setUp((request) => {
    order.push(request.function);
    if (request.function === "GetLastErrorDesc") return { function: "ZUVO_GetLastErrorDesc", errorcode: 0, result: "d" };
    return { function: request.function, errorcode: request.function === "ZUVO_SetKeyAlgorithm" ? -1 : 0, result: true };
  });
  const failing = client.setKeyAlgorithm("SM3").catch((e) => e);
  const next = client.getVersion();
  assert.equal((await failing).description, "d");
  await next;
  assert.deepEqual(order, ["ZUVO_SetKeyAlgorithm", "GetLastErrorDesc", "ZUVO_GetVersion"]);
});

test("enroll runs the double request and both installations with the container", async () => {
  const { win, client } = setUp(answering({ ZUVO_PKCS10CertRequisition: "REQ", ZUVO_GetContainer: "{C}" }));
  const issuedFor = [];
  const done = await client.enroll({
    provider: "Varnel SM2 Software Cryptographic Provider", keyLength: 256, algorithm: "SM2",
    subject: "CN=A,O=Bank,C=CN",
    issue: async (request) => {
      issuedFor.push(request);
      return { signCert: "SIGN", encryptCert: "ENC", envelope: "ENV" };
    },
  });
  assert.deepEqual(done, { request: "REQ", container: "{C}" });
  assert.deepEqual(issuedFor, ["REQ"]);
  assert.deepEqual(win.requests(), [
    { function: "ZUVO_SetCSPInfo", params: [256, "Varnel SM2 Software Cryptographic Provider"] },
    { function: "ZUVO_SetKeyAlgorithm", params: ["SM2"] },
    { function: "ZUVO_PKCS10CertRequisition", params: ["CN=A,O=Bank,C=CN", 2, 1] },
    { function: "ZUVO_GetContainer", params: [] },
    { function: "ZUVO_ImportSignCert", params: [2, "SIGN", "{C}"] },
    { function: "ZUVO_ImportEncryptCert", params: ["ENV", "ENC", "{C}", 1] },
  ]);
});

test("enroll stops at the first failure and reports it", async () => {
  const { win, client } = setUp((request) =>
    request.function === "ZUVO_ImportSignCert"
      ? { function: request.function, errorcode: -2146893802, result: false }
      : { function: request.function, errorcode: 0, result: request.function === "GetLastErrorDesc" ? "gone" : "x" });
  const error = await client.enroll({
    provider: "P", keyLength: 2048, algorithm: "RSA", subject: "CN=A",
    issue: async () => ({ signCert: "S", encryptCert: "E", envelope: "V" }),
  }).catch((e) => e);
  assert.equal(error.code, -2146893802);
  assert.equal(error.method, "importSignCert");
  assert.equal(error.description, "gone");
  assert.ok(!win.requests().some((r) => r.function === "ZUVO_ImportEncryptCert"));
});

test("the extension is looked for again after it was missing", async () => {
  const win = new FakeWindow();
  const client = createClient({ window: win, ...fast });
  assert.equal(await client.extensionPresent(), false);
  installExtension(win, answering({}));
  assert.equal(await client.extensionPresent(), true);
  assert.equal(await client.getVersion(), true);
});

test("listing and provider texts are split into their records", () => {
  assert.deepEqual(parseProviders(""), []);
  assert.deepEqual(parseProviders("A||B"), ["A", "B"]);
  assert.deepEqual(parseCertificates(""), []);
  assert.deepEqual(parseCertificates("CN=A;B, O=Bank;0a;2027-01-01 00:00:00;2028-01-01 00:00:00;P||CN=C;0b;f;t;Q"), [
    { subject: "CN=A;B, O=Bank", serial: "0a", validFrom: "2027-01-01 00:00:00", validTo: "2028-01-01 00:00:00",
      provider: "P" },
    { subject: "CN=C", serial: "0b", validFrom: "f", validTo: "t", provider: "Q" },
  ]);
});
