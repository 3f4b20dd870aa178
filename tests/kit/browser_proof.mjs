// The kit in a real browser: headless Chromium or Firefox loads the demo
// page with the reference extension and the client, and runs, one page
// after the other in one tab:
//   1. the page on an origin the extension is not configured for: refused,
//      and no host was started;
//   2. a whole RSA enrollment with the demo authority, and the listing;
//   3. the same with SM2;
//   4. malformed messages: each gets an error, and the host still answers.
// Each page reports to the demo server. Exit code 77: the browser is not here.
//   node browser_proof.mjs chromium|firefox KEY=VALUE...
//   (chromium, firefox, webext, varnel, register, extension, testca, work)
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { accessSync, chmodSync, constants, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { createAuthority } from "../../integration/demo/authority.js";
import { startDemoServer } from "../../integration/demo/server.js";

const [kind, ...settings] = process.argv.slice(2);
const paths = Object.fromEntries(settings.map((s) => [s.slice(0, s.indexOf("=")), s.slice(s.indexOf("=") + 1)]));
const firefox = kind === "firefox";
const allowedPort = 8470;   // in the extension's pages.json
const refusedPort = 8471;   // not in it
const limitMs = 180000;

function executable(path) {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}
if (!executable(firefox ? paths.firefox : paths.chromium) || (firefox && !executable(paths.webext))) {
  console.log(`${kind} is not installed here: skipped`);
  process.exit(77);
}

const work = paths.work;
const dir = (name) => join(work, name);
rmSync(work, { recursive: true, force: true });
for (const name of ["home", "config", "cache", "data", "authority", "varnel/user", "varnel/machine",
                    "varnel/registry"]) {
  mkdirSync(dir(name), { recursive: true, mode: 0o700 });
}
// The browser puts sockets in its temporary folder, and a socket path holds
// at most 107 bytes: a folder under a deep build tree would be too long.
const tmp = mkdtempSync("/tmp/varnel-kit-");
process.on("exit", () => rmSync(tmp, { recursive: true, force: true }));

// The host the browser starts: varnel, after noting each start.
const starts = dir("host-starts");
writeFileSync(starts, "");
const wrapper = dir("varnel-host.sh");
writeFileSync(wrapper, `#!/bin/sh\necho start >> '${starts}'\nexec '${paths.varnel}' "$@"\n`);
chmodSync(wrapper, 0o700);
const startCount = () => readFileSync(starts, "utf8").split("\n").filter(Boolean).length;

const env = {
  HOME: dir("home"), XDG_CONFIG_HOME: dir("config"), XDG_CACHE_HOME: dir("cache"), XDG_DATA_HOME: dir("data"),
  TMPDIR: tmp, LANG: "C.UTF-8", PATH: process.env.PATH, NO_UPDATE_NOTIFIER: "1",
  VARNEL_DATA_DIR: dir("varnel/user"), VARNEL_MACHINE_DATA_DIR: dir("varnel/machine"),
  VARNEL_REGISTRY_DIR: dir("varnel/registry"),
};
// A sanitizer build's host reports as the tests' own programs do.
for (const name of ["ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"]) {
  if (process.env[name] !== undefined) env[name] = process.env[name];
}

// The extension's id as the browser will know it, and its host name.
const manifest = JSON.parse(readFileSync(join(paths.extension, "manifest.json"), "utf8"));
const hostName = /hostName: "([^"]+)"/.exec(readFileSync(join(paths.extension, "config.js"), "utf8"))[1];
function chromiumId(key) {
  const hex = createHash("sha256").update(Buffer.from(key, "base64")).digest("hex").slice(0, 32);
  return [...hex].map((c) => String.fromCharCode(97 + parseInt(c, 16))).join("");
}
const extensionId = firefox ? manifest.browser_specific_settings.gecko.id : chromiumId(manifest.key);
const registered = spawnSync(paths.register, ["install", "--host", wrapper, "--name", hostName, "--browser", kind,
                                              firefox ? "--firefox-extension" : "--chrome-extension", extensionId],
                             { env, encoding: "utf8" });
assert.equal(registered.status, 0, `varnel-register failed: ${registered.stdout}${registered.stderr}`);

const reports = new Map();
let startsWhenRefused = -1;
let allReported;
const reported = new Promise((resolve) => { allReported = resolve; });
const onReport = (report) => {
  console.log(`${report.scenario}: ${JSON.stringify(report).slice(0, 400)}`);
  if (report.scenario === "refused") startsWhenRefused = startCount();
  reports.set(report.scenario, report);
  if (reports.size === 4) allReported();
};
const authority = createAuthority({ script: paths.testca, dir: dir("authority") });
const servers = await Promise.all([allowedPort, refusedPort].map((port) => startDemoServer({ port, authority, onReport })));

const page = (port, scenario, next) =>
  `http://127.0.0.1:${port}/?auto=${scenario}` + (next ? `&next=${encodeURIComponent(next)}` : "");
const url = page(refusedPort, "refused",
                 page(allowedPort, "RSA", page(allowedPort, "SM2", page(allowedPort, "malformed"))));

const command = firefox
  ? [paths.webext, "run", "--source-dir", paths.extension, "--firefox", paths.firefox, "--no-input", "--no-reload",
     "--arg=--headless", "--start-url", url]
  : [paths.chromium, `--user-data-dir=${dir("config")}/chromium`, "--headless=new", "--disable-gpu", "--no-first-run",
     "--no-default-browser-check", "--disable-background-networking", "--disable-component-update", "--disable-sync",
     `--load-extension=${paths.extension}`, `--disable-extensions-except=${paths.extension}`,
     ...(process.getuid() === 0 ? ["--no-sandbox"] : []), url];
const log = openSync(dir("browser.log"), "w");
const browser = spawn(command[0], command.slice(1), { env, stdio: ["ignore", log, log], detached: true });

let timer;
const outcome = await Promise.race([
  reported.then(() => "reported"),
  new Promise((resolve) => { timer = setTimeout(() => resolve("timeout"), limitMs); }),
]);
clearTimeout(timer);
try {
  process.kill(-browser.pid, "SIGTERM");
} catch {
  // already ended
}
for (const server of servers) server.close();

const tail = () => readFileSync(dir("browser.log"), "utf8").slice(-3000);
assert.equal(outcome, "reported", `only ${[...reports.keys()].join(", ") || "no page"} reported; browser output:\n${tail()}`);

const refused = reports.get("refused");
assert.equal(refused.ok, false);
assert.equal(refused.code, "REFUSED");
assert.equal(startsWhenRefused, 0, "the refused page reached a host");

for (const algorithm of ["RSA", "SM2"]) {
  const report = reports.get(algorithm);
  assert.equal(report.ok, true, `${algorithm} enrollment: ${JSON.stringify(report)}`);
  const provider = algorithm === "RSA" ? "Microsoft Enhanced Cryptographic Provider v1.0"
                                       : "Varnel SM2 Software Cryptographic Provider";
  const subject = `CN=${algorithm} Customer, OU=Online Banking, O=Demo Bank, C=CN`;
  const mine = report.certificates.filter((c) => c.subject === subject && c.provider === provider);
  assert.equal(mine.length, 2, `${algorithm}: the listing lacks the signing and the encryption certificate: ` +
                               JSON.stringify(report.certificates));
  assert.notEqual(mine[0].serial, mine[1].serial);
}

const malformed = reports.get("malformed");
assert.equal(malformed.ok, true, JSON.stringify(malformed));
assert.deepEqual(malformed.replies, ["MALFORMED", "MALFORMED", "MALFORMED", -2146893779, -1610141180]);
assert.equal(malformed.version, "3.2.0.3");
assert.ok(startCount() >= 1);
console.log(`${kind}: refusal, RSA and SM2 enrollments and malformed messages as expected (${startCount()} host start(s))`);
