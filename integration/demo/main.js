// node integration/demo/main.js PORT TEST_CA_SCRIPT AUTHORITY_DIR: the demo
// server with its authority, until ended.
import { createAuthority } from "./authority.js";
import { startDemoServer } from "./server.js";

const [port, script, dir] = process.argv.slice(2);
const authority = createAuthority({ script, dir });
await startDemoServer({ port: Number(port), authority, onReport: (report) => console.log(JSON.stringify(report)) });
console.log(`demo page: http://127.0.0.1:${port}/`);
