// The built pages in headless Chromium, against a stand-in for the program's command bridge.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import {
  BASE,
  answers,
  build,
  calls,
  commands,
  drawn_fonts,
  launch_browser,
  log_lines,
  open_page,
  records,
  start_server,
  table_rows,
} from "./harness.js";

let server;
let browser;
before(async () => {
  server = await start_server();
  browser = await launch_browser();
});
after(async () => {
  await browser?.close();
  server?.close();
});

async function with_page(route, bridge, run, options) {
  const page = await open_page(browser, server.origin, route, bridge, options);
  try {
    await run(page);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close_all();
  }
}

const drive_rows = (page) => table_rows(page, "#details .details-tbody");
const button_texts = (page) =>
  page.$$eval(".app-dialog-footer button", (buttons) => buttons.map((b) => b.textContent.trim()));
const clipboard_texts = async (page) =>
  (await calls(page)).filter((c) => c.cmd === "plugin:clipboard|write_text").map((c) => c.text);
// Each element of `selector` whose box reaches outside the page's visible area.
const reaching_outside = (page, selector) =>
  page.$$eval(selector, (elements) => {
    const { clientWidth: width, clientHeight: height } = document.documentElement;
    const outside = [];
    for (const element of elements) {
      const box = element.getBoundingClientRect();
      if (box.width === 0) continue;
      if (box.left < 0 || box.top < 0 || box.right > width || box.bottom > height) {
        const name = `${element.tagName} "${element.textContent.slice(0, 40)}"`;
        outside.push(`${name} ends at ${Math.ceil(box.right)},${Math.ceil(box.bottom)}`);
      }
    }
    return outside;
  });

describe("About page", () => {
  for (const edition of records.editions) {
    test(`${edition} edition with a drive`, () =>
      with_page("/about", answers(edition), async (page) => {
        await page.getByText("Network drive mounted as").waitFor();
        await page.getByText("Version: 1.0.0").waitFor();
        assert.deepEqual(await drive_rows(page), [
          ["Network drive mounted as", "X:\\"],
          ["Server API version", "2.1"],
          ["Supported requests", "GetApiInfo, RunAction"],
          ["Server actions", "Lock, Publish,"],
        ]);
        assert.equal(
          await page.$eval("#details tr:last-child td:last-child", (c) => c.textContent),
          "Lock, Publish, ",
        );
        assert.equal(await page.textContent("legend"), `${edition} Drive Details`);
        assert.equal(await page.textContent("#info span b"), "File Explorer Menu for Tarnfield");
        const image = await page.$eval(".td-icon img", (img) => ({
          alt: img.alt,
          src: img.getAttribute("src"),
          size: [img.getAttribute("width"), img.getAttribute("height")],
          loaded: img.complete && img.naturalWidth > 0,
        }));
        assert.equal(image.alt, `File Explorer Menu For ${edition}`);
        assert.match(image.src, new RegExp(`QuenmarkOrg_${edition}_Icon_Transparent\\.`));
        assert.match(image.src, edition === "Larkspire" ? /\.png$/ : /\.jpg$/);
        assert.deepEqual(image.size, ["125px", "125px"]);
        assert.ok(image.loaded, "product image loaded");
        assert.deepEqual(await button_texts(page), ["Copy And Close", "Close"]);
        assert.deepEqual(
          (await commands(page)).map((c) => c.cmd),
          ["get_app_branding", "get_drive_details", "get_app_details"],
        );
        assert.deepEqual(await log_lines(page), [
          "Calling load_data() ...",
          "load_data() called ...",
          "get_action_names() returning: Lock, Publish, ",
        ]);
      }));

    test(`${edition} edition without a drive`, () =>
      with_page(
        "/about",
        answers(edition, { get_drive_details: { value: null } }),
        async (page) => {
          await page.getByText(`No ${edition} drive mounted`).waitFor();
          assert.deepEqual(await drive_rows(page), [[`No ${edition} drive mounted`, ""]]);
          assert.deepEqual(await button_texts(page), ["Close"]);
        },
      ));
  }

  test("a server without actions or requests", () =>
    with_page(
      "/about",
      answers("Tarnfield", { get_drive_details: { value: records.drive_bare } }),
      async (page) => {
        await page.getByText("Server actions").waitFor();
        assert.deepEqual((await drive_rows(page)).slice(2), [
          ["Supported requests", ""],
          ["Server actions", "None"],
        ]);
      },
    ));

  test("before the edition and the details are known", () =>
    with_page(
      "/about",
      answers("Larkspire", {
        get_app_branding: { hold: true },
        get_app_details: { reject: "no details" },
      }),
      async (page) => {
        await page.getByText("Network drive mounted as").waitFor();
        assert.equal(await page.textContent("#info span b"), "File Explorer Menu for Larkspire");
        assert.equal(await page.$("text=Version:"), null);
        assert.match(await page.getAttribute(".td-icon img", "src"), /Tarnfield.*\.jpg$/);
        assert.equal(await page.getAttribute(".td-icon img", "alt"), "File Explorer Menu For Tarnfield");
      },
    ));

  const summary = (edition, with_details) =>
    `File Explorer Menu for ${edition}\n\n` +
    "Drive mapped to X:\\\n" +
    (with_details ? "Client version: 1.0.0\n" : "") +
    "Server version: 2.1\n" +
    "Supported requests: GetApiInfo, RunAction\n" +
    "Script names: Lock, Publish, \n";

  for (const with_details of [true, false]) {
    test(`Copy And Close ${with_details ? "with" : "without"} the application details`, () =>
      with_page(
        "/about",
        answers("Larkspire", with_details ? {} : { get_app_details: { reject: "failed" } }),
        async (page) => {
          await page.getByText("Network drive mounted as").waitFor();
          if (with_details) await page.getByText("Version: 1.0.0").waitFor();
          await page.getByRole("button", { name: "Copy And Close" }).click();
          await page.waitForFunction(() =>
            window.__tarn_calls.some((c) => c.cmd === "close_window"),
          );
          assert.deepEqual(await clipboard_texts(page), [summary("Larkspire", with_details)]);
          const lines = await log_lines(page);
          assert.deepEqual(lines.slice(-2), [
            "copy_and_close() called, closing window",
            "get_action_names() returning: Lock, Publish, ",
          ]);
          assert.equal((await commands(page)).at(-1).cmd, "close_window");
        },
      ));
  }

  // The window about has an inner size of 520 by 450. Its first row (image, title, version,
  // product line) sits in a table wider than that, so nothing keeps the title inside the window
  // but the width of the font: each element of the row must end inside. The text is measured as
  // the program's web view draws it: with a family that the page names, not the browser's own
  // default (which differs between Chromium and WebKitGTK), and falling back as WebKitGTK does.
  const window_size = { width: 520, height: 450 };
  const page_families = (page) =>
    page.evaluate(() =>
      getComputedStyle(document.body).fontFamily.split(",").map((f) => f.trim().replace(/"/g, "")),
    );
  const larkspire_details = ["File Explorer Menu for Larkspire", ...records.app_details.slice(1)];
  for (const edition of records.editions) {
    for (const [what, title, overrides] of [
      ["the fixed title", "File Explorer Menu for Larkspire", { get_app_details: { hold: true } }],
      ["the Tarnfield product name", records.app_details[0], {}],
      ["the Larkspire product name", larkspire_details[0],
        { get_app_details: { value: larkspire_details } }],
    ]) {
      test(`${edition} edition, a drive and ${what}: the first row lies inside the window`, () =>
        with_page(
          "/about",
          answers(edition, overrides),
          async (page) => {
            await page.getByText(`${edition} Drive Details`).waitFor();
            await page.getByText("Network drive mounted as").waitFor();
            if (!overrides.get_app_details) await page.getByText("Version: 1.0.0").waitFor();
            await page.waitForFunction(() =>
              document.fonts.ready.then(() => document.querySelector(".td-icon img").complete),
            );
            assert.equal(await page.textContent("#info span b"), title);
            assert.deepEqual(await reaching_outside(page, "#info td *"), []);
            const named = await page_families(page);
            for (const font of await drawn_fonts(page, "#info span b"))
              assert.ok(named.includes(font), `the title is drawn in ${font}, not in ${named}`);
          },
          { viewport: window_size, standard_font: "sans-serif" },
        ));
    }
  }

  test("Close only closes", () =>
    with_page("/about", answers("Tarnfield"), async (page) => {
      await page.getByText("Network drive mounted as").waitFor();
      await page.getByRole("button", { name: "Close", exact: true }).click();
      await page.waitForFunction(() => window.__tarn_calls.some((c) => c.cmd === "close_window"));
      assert.deepEqual(await clipboard_texts(page), []);
      assert.equal((await log_lines(page)).at(-1), "close() called, closing window");
    }));
});

describe("Check In page", () => {
  const paths = ["X:\\Docs\\report.docx", "X:\\Docs\\Plans", 'X:\\a "q".txt'];
  const boxes = (page) =>
    page.$$eval("input[name=chkpath]", (all) => all.map((box) => [box.value, box.checked]));
  const last_command = async (page, cmd) => {
    await page.waitForFunction((cmd) => window.__tarn_calls.some((c) => c.cmd === cmd), cmd);
    return (await commands(page)).filter((c) => c.cmd === cmd);
  };

  test("lists the pending check-in and sends the ticked paths in table order", () =>
    with_page("/checkin", answers("Larkspire"), async (page) => {
      await page.getByText("Plans").waitFor();
      await page.getByText("Check files in to Larkspire.").waitFor();
      assert.deepEqual(
        await page.$$eval(".app-dialog-header > *", (all) => all.map((e) => e.textContent)),
        [
          "Check In Files",
          "",
          "",
          "Check files in to Larkspire. The working copies will be removed as the original " +
            "documents are updated with the changes.",
          "",
          "",
          "Cancelling the check out using Undo Checkout will remove the working copy file(s), " +
            "and lose any changes made to those file(s)",
        ],
      );
      assert.deepEqual(await boxes(page), [
        [paths[0], true],
        [paths[1], true],
        [paths[2], false],
      ]);
      assert.deepEqual(
        await page.$$eval(".path-column i", (icons) => icons.map((i) => i.className)),
        [
          "icons10-file app-color-primary",
          "icons10-folder app-color-primary",
          "icons10-file app-color-primary",
        ],
      );
      const lines = await log_lines(page);
      assert.deepEqual(lines.slice(0, 2), ["load_data() called ...", "Load data: name=, files="]);
      assert.deepEqual(lines.slice(2).sort(), [
        "  action_name = Check In",
        "  files = [object Object],[object Object],[object Object]",
        "get_action_state returned: [object Object]",
        "get_app_branding() returned: Larkspire",
      ]);

      await page.fill("#comment", "Fixed typo");
      await page.check("input[name=chkpath] >> nth=2");
      await page.uncheck("input[name=chkpath] >> nth=0");
      await page.getByRole("button", { name: "Check In" }).click();
      assert.deepEqual(await last_command(page, "checkin"), [
        { cmd: "checkin", action: "Check In", comment: "Fixed typo", paths: paths.slice(1) },
      ]);
      assert.equal((await log_lines(page)).at(-1), "Action checkin() called ...");
    }));

  test("Check In with every box unticked sends no paths", () =>
    with_page("/checkin", answers("Tarnfield"), async (page) => {
      await page.getByText("Plans").waitFor();
      for (const box of await page.$$("input[name=chkpath]")) await box.uncheck();
      await page.getByRole("button", { name: "Check In" }).click();
      assert.deepEqual(await last_command(page, "checkin"), [
        { cmd: "checkin", action: "Check In", comment: "", paths: [] },
      ]);
    }));

  test("Undo Checkout sends no comment", () =>
    with_page("/checkin", answers("Tarnfield"), async (page) => {
      await page.getByText("Plans").waitFor();
      await page.fill("#comment", "Not sent");
      await page.getByRole("button", { name: "Undo Checkout" }).click();
      assert.deepEqual(await last_command(page, "cancel_checkout"), [
        { cmd: "cancel_checkout", action: "Check In", paths: paths.slice(0, 2) },
      ]);
      assert.equal((await log_lines(page)).at(-1), "Action cancel_checkout() called ...");
    }));

  test("Cancel only closes", () =>
    with_page("/checkin", answers("Tarnfield"), async (page) => {
      await page.getByText("Plans").waitFor();
      await page.getByRole("button", { name: "Cancel", exact: true }).click();
      await last_command(page, "close_window");
      assert.deepEqual(
        (await commands(page)).map((c) => c.cmd),
        ["get_app_branding", "get_action_state", "close_window"],
      );
      assert.equal((await log_lines(page)).at(-1), "cancel() called, closing window");
    }));

  test("Show document paths", () =>
    with_page("/checkin", answers("Tarnfield"), async (page) => {
      await page.getByText("Plans").waitFor();
      const shown = () => page.$$eval(".path-column small small", (s) => s.map((e) => e.textContent));
      assert.deepEqual(await shown(), []);
      await page.check("input[name=showpaths]");
      assert.deepEqual(await shown(), ["X:\\Docs\\", "X:\\Docs\\", "X:\\"]);
      await page.uncheck("input[name=showpaths]");
      assert.deepEqual(await shown(), []);
    }));

  // The window checkin is 650 by 640. A name too long for the row ends in an ellipsis inside
  // the file list; it neither widens the list past the window nor pushes its frame out.
  test("long names end in an ellipsis inside the window", () =>
    with_page(
      "/checkin",
      answers("Tarnfield", {
        get_action_state: {
          value: {
            action_name: "Check In",
            list: [
              "Quarterly financial report for the northern region, with all of its appendices " +
                "and the final notes of the audit.docx",
              "A_name_without_any_space_that_cannot_wrap_anywhere_at_all_the_second_version_" +
                "final_reviewed.xlsx",
            ].map((name) => ({
              name,
              path: "X:\\Departments\\Finance and Accounting\\Quarterly reports\\2026\\Drafts\\",
              is_dir: false,
              is_marked: true,
            })),
          },
        },
      }),
      async (page) => {
        await page.getByText("Quarterly financial report").waitFor();
        await page.check("input[name=showpaths]");
        // The text inside a name's cell runs on; the cell clips it.
        const frame = ".app-dialog-modal *:not(.path-column *)";
        assert.deepEqual(await reaching_outside(page, frame), []);
        const cut = await page.$$eval(".file-tbody .path-column", (cells) =>
          cells.map((cell) => cell.scrollWidth > cell.clientWidth &&
            getComputedStyle(cell).textOverflow === "ellipsis"),
        );
        assert.deepEqual(cut, [true, true]);
      },
      { viewport: { width: 650, height: 640 }, standard_font: "sans-serif" },
    ));

  test("an empty pending check-in shows no rows", () =>
    with_page(
      "/checkin",
      answers("Tarnfield", { get_action_state: { value: records.action_state_empty } }),
      async (page) => {
        await page.getByText("Check files in to Tarnfield.").waitFor();
        assert.deepEqual(await boxes(page), []);
      },
    ));
});

describe("Page frame", () => {
  test("the three page shells are the same file", async () => {
    const [index, about, checkin] = await Promise.all(
      ["index.html", "about.html", "checkin.html"].map((f) => readFile(path.join(build, f))),
    );
    assert.ok(index.equals(about) && index.equals(checkin));
  });

  test("the index page", () =>
    with_page("/", answers("Tarnfield"), async (page) => {
      await page.getByText("Dummy Window").waitFor();
      assert.equal((await page.innerText("body")).trim(), "Dummy Window");
      assert.deepEqual(await calls(page), []);
    }));

  test("a path without a page shows the error view", () =>
    with_page("/x", answers("Tarnfield"), async (page) => {
      await page.locator("h1").waitFor();
      assert.equal(await page.textContent("h1"), "404");
      assert.equal(await page.textContent("h1 + p"), "Not Found");
    }));

  test("the pages work under another base address, with a query and a fragment", () =>
    with_page(`${BASE}/about?from=tray#top`, answers("Tarnfield"), async (page) => {
      await page.getByText("Network drive mounted as").waitFor();
      assert.ok(await page.$eval(".td-icon img", (img) => img.complete && img.naturalWidth > 0));
    }));

  test("a log record's location is the first line of the call stack unless that is Error", () =>
    with_page(
      "/about",
      answers("Tarnfield", { get_drive_details: { value: null } }),
      async (page) => {
        await page.getByText("No Tarnfield drive mounted").waitFor();
        const records = (await calls(page)).filter((c) => c.cmd === "plugin:log|log");
        assert.deepEqual(
          records.map(({ level, location }) => [level, location]),
          Array(2).fill([3, "log@tarn://app/x.js:1:2"]),
        );
      },
      // V8 writes "Error" first; made to write the stack as WebKit does, without it.
      { init: () => (Error.prepareStackTrace = () => "\n  log@tarn://app/x.js:1:2\nmore@y") },
    ));

  for (const [scheme, background, text] of [
    ["light", "rgb(0, 120, 215)", "rgb(255, 255, 255)"],
    ["dark", "rgb(96, 205, 255)", "rgb(0, 0, 0)"],
  ]) {
    test(`primary button colours in the ${scheme} scheme`, () =>
      with_page(
        "/about",
        answers("Tarnfield"),
        async (page) => {
          await page.getByText("Network drive mounted as").waitFor();
          const style = await page.$eval(".app-btn-primary", (b) => {
            const s = getComputedStyle(b);
            return [s.backgroundColor, s.color];
          });
          assert.deepEqual(style, [background, text]);
        },
        { colorScheme: scheme },
      ));
  }

  test("table cells have a bottom border except in the last row", () =>
    with_page("/about", answers("Tarnfield"), async (page) => {
      await page.getByText("Network drive mounted as").waitFor();
      const borders = await page.$$eval("#details tr td:first-child", (cells) =>
        cells.map((c) => {
          const s = getComputedStyle(c);
          return `${s.borderBottomWidth} ${s.borderBottomStyle} ${s.borderBottomColor}`;
        }),
      );
      assert.deepEqual(borders, [
        ...Array(3).fill("1px solid rgb(227, 227, 227)"),
        "0px none rgb(0, 0, 0)",
      ]);
    }));

  test("the icon font draws the file and folder glyphs", () =>
    with_page("/checkin", answers("Tarnfield"), async (page) => {
      await page.getByText("Plans").waitFor();
      const glyphs = await page.$$eval(".path-column i", (icons) =>
        icons.slice(0, 2).map((i) => {
          const s = getComputedStyle(i, "::before");
          return [s.content, s.fontFamily, s.color];
        }),
      );
      assert.deepEqual(glyphs, [
        ['"\uf15c"', "icons10", "rgb(0, 120, 215)"],
        ['"\uf161"', "icons10", "rgb(0, 120, 215)"],
      ]);
      assert.ok(await page.evaluate(() => document.fonts.load("16px icons10", "\uf15c\uf161")
        .then((faces) => faces.length === 1)));
    }));
});
