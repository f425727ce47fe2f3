// The pages' client of the tray program's command bridge.
//
// A command goes to the program as one message {cmd, ...args} on the web view's script message
// handler `tarn`; the handler's promise settles with the command's JSON answer, or is rejected
// with the command's error text. Every call has a promise of its own, so several calls may be
// outstanding at once and settle in any order. Without the bridge (a page opened outside the
// program) every call is rejected.

/** Invokes the program's command `cmd` with the named arguments `args`. */
export async function invoke(cmd, args = {}) {
  const handler = globalThis.webkit?.messageHandlers?.tarn;
  if (!handler) throw "command bridge unavailable";
  try {
    return await handler.postMessage({ ...args, cmd });
  } catch (r) {
    throw typeof r === "string" ? r : (r?.message ?? String(r));
  }
}

/**
 * What the pages do with a failed command: nothing. The rejection handler of every command whose
 * failure a page does not look at.
 */
export function ignore_failure() {}

/** Where a log call came from: the first non-empty line of the call stack text. */
function caller_location() {
  const line = (new Error().stack ?? "").split("\n").find((l) => l.trim() !== "");
  return line === undefined || line.trim() === "Error" ? "webview::unknown" : line.trim();
}

/** Writes `message` to the program's log at information level; not waited for, never fails. */
export function log(message) {
  const record = { level: 3, message, location: caller_location() };
  invoke("plugin:log|log", record).catch(ignore_failure);
}

/** Puts `text` on the clipboard through the program; rejected where the window may not. */
export function write_text(text) {
  return invoke("plugin:clipboard|write_text", { text });
}
