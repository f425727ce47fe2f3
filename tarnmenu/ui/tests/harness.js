// Test harness of the page tests: a loopback HTTP server over the built pages that finds a
// route's file as the tray program does, one headless Chromium, and a stand-in for the program's
// command bridge that records every call and answers from the page-record fixture.
import { readFile } from "node:fs/promises";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
export const build = path.resolve(process.env.TARNMENU_BUILD ?? path.join(here, "../../build"));
export const records = JSON.parse(
  await readFile(
    process.env.PAGE_RECORDS ?? path.resolve(here, "../../tests/fixtures/page_records.json"),
    "utf8",
  ),
);

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".png": "image/png",
  ".jpg": "image/jpeg",
};

// The pages are served at the server's root and again under BASE, to show that they work under
// any base address.
export const BASE = "/nested/base";

async function read_asset(key) {
  const file = path.join(build, key);
  if (!file.startsWith(build + path.sep)) return null;
  try {
    return { file, bytes: await readFile(file) };
  } catch {
    return null;
  }
}

// A route's asset: the key itself, then with ".html", then "/index.html" below it, at the
// latest "/index.html".
async function find_asset(route) {
  let key = decodeURIComponent(route);
  if (key.startsWith(BASE + "/")) key = key.slice(BASE.length);
  if (!key.startsWith("/")) key = "/" + key;
  for (const candidate of [key, key + ".html", key.replace(/\/$/, "") + "/index.html"]) {
    const asset = await read_asset(candidate);
    if (asset) return asset;
  }
  return read_asset("/index.html");
}

export async function start_server() {
  const server = http.createServer(async (request, response) => {
    const route = new URL(request.url, "http://loopback").pathname;
    const asset = await find_asset(route).catch(() => null);
    if (!asset) {
      response.writeHead(500).end();
      return;
    }
    response.writeHead(200, {
      "content-type": types[path.extname(asset.file)] ?? "application/octet-stream",
    });
    response.end(asset.bytes);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

export function launch_browser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// Runs in the page before its scripts. `answers` maps a command name to {value}, {reject} (the
// error text) or {hold} (never settles); a name without an entry is rejected as the program
// rejects unknown commands. The shell's own "plugin:" commands answer null.
function install_bridge(answers) {
  const calls = [];
  window.__tarn_calls = calls;
  window.webkit = {
    messageHandlers: {
      tarn: {
        postMessage(message) {
          // Cloned as the web view does: a message that cannot be cloned throws here too.
          calls.push(structuredClone(message));
          const cmd = message.cmd;
          if (cmd.startsWith("plugin:")) return Promise.resolve(null);
          const answer = answers[cmd];
          if (answer === undefined) return Promise.reject(`command ${cmd} not found`);
          if ("reject" in answer) return Promise.reject(answer.reject);
          if ("hold" in answer) return new Promise(() => {});
          return Promise.resolve(JSON.parse(JSON.stringify(answer.value)));
        },
      },
    },
  };
}

/** A bridge answering every command the pages call, for `edition`, with `overrides`. */
export function answers(edition, overrides = {}) {
  return {
    get_app_branding: { value: edition },
    get_app_details: { value: records.app_details },
    get_drive_details: { value: records.drive },
    get_action_state: { value: records.action_state },
    checkin: { value: null },
    cancel_checkout: { value: null },
    close_window: { value: null },
    ...overrides,
  };
}

/**
 * Opens `route` in a fresh context of `browser` with the stand-in bridge answering `bridge`;
 * `init` is a further script to run before the page's own, `viewport` the page's inner size
 * ({width, height}) where it matters. `standard_font` is the family that text falls back to
 * when none of its own families is there: Chromium's is a serif face, while the program's web
 * view (WebKitGTK) takes "sans-serif", so pages measured as the program shows them set it.
 */
export async function open_page(
  browser,
  origin,
  route,
  bridge,
  { colorScheme = "light", init, viewport, standard_font } = {},
) {
  const context = await browser.newContext({ colorScheme, ...(viewport && { viewport }) });
  // The pages answer within milliseconds; a missing element fails the case soon.
  context.setDefaultTimeout(5000);
  const page = await context.newPage();
  if (standard_font) {
    const cdp = await context.newCDPSession(page);
    await cdp.send("Page.enable");
    await cdp.send("Page.setFontFamilies", { fontFamilies: { standard: standard_font } });
  }
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  await page.addInitScript(install_bridge, bridge);
  if (init) await page.addInitScript(init);
  await page.goto(origin + route);
  page.errors = errors;
  page.close_all = () => context.close();
  return page;
}

/** The families of the fonts that draw the text of the element `selector`. */
export async function drawn_fonts(page, selector) {
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send("DOM.enable");
    await cdp.send("CSS.enable");
    const { root } = await cdp.send("DOM.getDocument");
    const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector });
    const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
    return fonts.map((font) => font.familyName);
  } finally {
    await cdp.detach();
  }
}

/** Every bridge call the page made so far, in order. */
export const calls = (page) => page.evaluate(() => window.__tarn_calls);

/** The page's command calls, without the shell's log and clipboard calls. */
export async function commands(page) {
  return (await calls(page)).filter((call) => !call.cmd.startsWith("plugin:"));
}

/** The messages of the page's log calls, checking that each is a well-formed record. */
export async function log_lines(page) {
  const records = (await calls(page)).filter((call) => call.cmd === "plugin:log|log");
  for (const record of records) {
    if (record.level !== 3 || record.location !== "webview::unknown")
      throw new Error(`log record not at level 3 from webview::unknown: ${JSON.stringify(record)}`);
  }
  return records.map((record) => record.message);
}

/** The texts of the cells of each row of the table body `selector`. */
export function table_rows(page, selector) {
  return page.$$eval(`${selector} tr`, (rows) =>
    rows.map((row) => Array.from(row.cells, (cell) => cell.textContent.trim())),
  );
}
