// Test extension: runs the native-messaging steps that the test page hands
// over and gives back what the host answered, with the time each took.
const api = globalThis.browser ?? globalThis.chrome;
let openPort = null;

function errorText(error) {
  return String((error && error.message) || error || "unknown error");
}

// One sendNativeMessage per message: the browser starts a host for each.
async function send(step) {
  const results = [];
  for (const message of step.messages) {
    const started = performance.now();
    try {
      const answer = await api.runtime.sendNativeMessage(step.host, message);
      results.push({ answer, ms: performance.now() - started });
    } catch (error) {
      results.push({ error: errorText(error), ms: performance.now() - started });
    }
  }
  return { results };
}

// One connectNative port: every message is posted at once, the port stays
// open until a "close" step.
function open(step) {
  return new Promise((resolve) => {
    const answers = [];
    const port = api.runtime.connectNative(step.host);
    openPort = port;
    port.onMessage.addListener((answer) => {
      answers.push(answer);
      if (answers.length === step.messages.length) resolve({ answers });
    });
    port.onDisconnect.addListener((p) => {
      if (openPort === port) openPort = null;
      const error = (api.runtime.lastError && api.runtime.lastError.message) || (p.error && p.error.message);
      resolve({ answers, disconnected: true, error: error || "" });
    });
    for (const message of step.messages) port.postMessage(message);
  });
}

function close() {
  const hadPort = openPort !== null;
  if (hadPort) openPort.disconnect();
  openPort = null;
  return { closed: hadPort };
}

async function run(step) {
  switch (step.op) {
    case "send": return send(step);
    case "open": return open(step);
    case "close": return close();
    default: return { error: "unknown step " + step.op };
  }
}

api.runtime.onMessage.addListener((step, sender, sendResponse) => {
  run(step).then(sendResponse, (error) => sendResponse({ error: errorText(error) }));
  return true;
});
