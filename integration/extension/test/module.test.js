// The worker registering varnel's PKCS#11 module with Firefox through
// browser.pkcs11, with a stand-in for it; Chromium has no such API and the
// same worker leaves the module alone there.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import vm from "node:vm";

const folder = new URL("..", import.meta.url);
const config = { hostName: "com.zuvo.varnel", origins: ["http://127.0.0.1:8470"], timeoutMs: 100 };
const tick = () => new Promise((resolve) => setTimeout(resolve, 5));
const events = () => ({ addListener() {} });

// The worker started with pkcs11 as its browser.pkcs11 (none: Chromium);
// what it asked of the API and what it warned.
async function start(pkcs11) {
  const calls = [];
  const warnings = [];
  const api = { runtime: { id: "ext", onMessage: events(), connectNative() {} }, tabs: { onRemoved: events() } };
  if (pkcs11) {
    api.pkcs11 = {
      isModuleInstalled: async (name) => { calls.push(["isModuleInstalled", name]); return pkcs11.installed; },
      installModule: async (name) => {
        calls.push(["installModule", name]);
        if (pkcs11.refusal) throw new Error(pkcs11.refusal);
      },
    };
  }
  const console = { warn: (text) => warnings.push(text) };
  const context = vm.createContext({ browser: api, VARNEL_CONFIG: config, console, setTimeout, clearTimeout, URL, Map,
                                     Promise, Error });
  vm.runInContext(readFileSync(new URL("background.js", folder), "utf8"), context);
  await tick();
  return { calls, warnings };
}

const cases = [
  ["Chromium, no browser.pkcs11", null, [], 0],
  ["Firefox, the module not yet installed", { installed: false },
   [["isModuleInstalled", "varnel"], ["installModule", "varnel"]], 0],
  ["Firefox, the module installed already", { installed: true }, [["isModuleInstalled", "varnel"]], 0],
  ["Firefox without the package's PKCS#11 manifest", { installed: false, refusal: "No such PKCS#11 module varnel" },
   [["isModuleInstalled", "varnel"], ["installModule", "varnel"]], 1],
];

for (const [name, pkcs11, wanted, warned] of cases) {
  test(`${name}: ${wanted.map((c) => c[0]).join(", ") || "nothing asked"}`, async () => {
    const { calls, warnings } = await start(pkcs11);
    assert.deepEqual(calls, wanted);
    assert.equal(warnings.length, warned, warnings.join("\n"));
    if (warned) assert.match(warnings[0], /No such PKCS#11 module varnel/);
  });
}

test("the manifest asks for pkcs11 beside nativeMessaging", () => {
  const manifest = readFileSync(new URL("manifest.json.in", folder), "utf8");
  assert.match(manifest, /"permissions": \[[^\]]*"pkcs11"/);
});
