// A page's window and the extension's content script in it, for the
// client's tests: messages are delivered asynchronously, as the browser
// does, with their source window and origin.
export const pageOrigin = "https://bank.example";

export class FakeWindow {
  constructor(language = "en-US") {
    this.location = { origin: pageOrigin };
    this.navigator = { language };
    this.listeners = new Set();
    this.posted = [];  // every postMessage: { data, targetOrigin }
  }

  addEventListener(type, listener) {
    if (type === "message") this.listeners.add(listener);
  }

  postMessage(data, targetOrigin) {
    this.posted.push({ data, targetOrigin });
    this.deliver(data, this, this.location.origin);
  }

  // A message as the browser hands it to the window's listeners.
  deliver(data, source, origin) {
    const copy = structuredClone(data);
    setTimeout(() => {
      for (const listener of [...this.listeners]) listener({ data: copy, source, origin });
    }, 0);
  }

  // The page's requests that reached the content script, in order.
  requests() {
    return this.posted.filter((p) => p.data.varnel === "request").map((p) => p.data.request);
  }
}

// The content script: answers pings, and each request with host(request),
// which returns the host's answer object or { error: { code, message } },
// or undefined for no answer at all.
export function installExtension(win, host) {
  win.addEventListener("message", (event) => {
    const { data } = event;
    if (data.varnel === "ping") win.postMessage({ varnel: "pong", id: data.id }, event.origin);
    if (data.varnel !== "request") return;
    const reply = host(data.request);
    if (reply === undefined) return;
    if (reply.error) win.postMessage({ varnel: "error", id: data.id, error: reply.error }, event.origin);
    else win.postMessage({ varnel: "answer", id: data.id, answer: reply }, event.origin);
  });
}

// A host that succeeds with the given results by function name.
export function answering(results) {
  return (request) => ({ function: request.function, errorcode: 0, result: results[request.function] ?? true });
}
