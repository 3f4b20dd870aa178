// The demo's loopback web server: the demo page and the client module, the
// demo authority at POST /issue, and POST /report where a page in auto mode
// leaves its outcome (printed, and handed to onReport).
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const files = {
  "/": [join(here, "index.html"), "text/html; charset=utf-8"],
  "/demo.js": [join(here, "demo.js"), "text/javascript; charset=utf-8"],
  "/client/varnel-client.js": [join(here, "../client/varnel-client.js"), "text/javascript; charset=utf-8"],
  "/client/messages.js": [join(here, "../client/messages.js"), "text/javascript; charset=utf-8"],
};
const kMaxBody = 1 << 20;

function body(request) {
  return new Promise((resolve, reject) => {
    let text = "";
    request.setEncoding("utf8");
    request.on("data", (chunk) => {
      text += chunk;
      if (text.length > kMaxBody) reject(new Error("too large"));
    });
    request.on("end", () => resolve(text));
    request.on("error", reject);
  });
}

// Only the demo's own pages may post: a JSON body (which another site's page
// cannot send without asking first) addressed to the loopback name it was
// opened with (not to a name of another site that resolves to loopback).
function postAllowed(request, port) {
  const loopback = [`127.0.0.1:${port}`, `localhost:${port}`];
  return request.headers["content-type"] === "application/json" && loopback.includes(request.headers.host);
}

function send(response, status, type, content) {
  response.writeHead(status, { "content-type": type, "cache-control": "no-store" });
  response.end(content);
}

/** Listens on 127.0.0.1:port (0: any free port); resolves with the server once it does. */
export function startDemoServer({ port, authority, onReport = () => {} }) {
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, "http://127.0.0.1").pathname;
    const { port: listening } = server.address();
    try {
      if (request.method === "GET" && files[path]) {
        const [file, type] = files[path];
        return send(response, 200, type, await readFile(file));
      }
      if (request.method === "POST" && !postAllowed(request, listening)) return send(response, 403, "text/plain", "refused");
      if (request.method === "POST" && path === "/issue") {
        const issued = await authority.issue(JSON.parse(await body(request)));
        return send(response, 200, "application/json", JSON.stringify(issued));
      }
      if (request.method === "POST" && path === "/report") {
        const report = JSON.parse(await body(request));
        onReport(report, listening);
        return send(response, 204, "text/plain", "");
      }
      return send(response, 404, "text/plain", "not found");
    } catch (error) {
      return send(response, 500, "text/plain", String(error.message || error));
    }
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(server));
  });
}
