// The demo authority: the test authority's script (tests/support/test_ca.sh,
// on the openssl command line) answering a double request with the signing
// certificate, the encryption certificate and its envelope.
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

export function createAuthority({ script, dir }) {
  const ready = run("/bin/bash", [script, dir, "init"]);
  return {
    async issue({ request, subject, bits }) {
      await ready;
      const work = await mkdtemp(join(dir, "case-"));
      try {
        await writeFile(join(work, "request.txt"), request, { mode: 0o600 });
        await run("/bin/bash", [script, dir, "sign", join(work, "request.txt"), subject, join(work, "sign")]);
        await run("/bin/bash", [script, dir, "encrypt", join(work, "request.txt"), subject, String(bits),
                                join(work, "encrypt")]);
        const text = (name) => readFile(join(work, name), "utf8").then((t) => t.trim());
        return { signCert: await text("sign.b64"), encryptCert: await text("encrypt.b64"),
                 envelope: await text("encrypt.envelope") };
      } finally {
        await rm(work, { recursive: true, force: true });
      }
    },
  };
}
