// The page-feed script made by the program, run in a real Chromium page that
// plays the web app.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { launch } from "./chromium.mjs";

const build = process.env.ORVEX_NATIVE_BUILD ?? new URL("../../build/native", import.meta.url).pathname;
const tool = join(build, "tests", "make_feed_script");

const APP = `<!doctype html><html><head><title>app</title></head><body>
<div id="mainApp"><div id="workspaceGrid" style="display:grid;grid-template-columns:1fr 2fr 1fr">
<div>left</div><div id="centerColumn">centre</div><div>right</div></div></div>
<script>
window.changes = [];
document.addEventListener("change", e => changes.push({ id: e.target.id, bubbles: e.bubbles, cancelable: e.cancelable }));
window.lookups = 0;
const byId = document.getElementById.bind(document);
document.getElementById = id => { if (id === "renderFileInput") lookups++; return byId(id); };
</script></body></html>`;

const INPUT = `document.body.insertAdjacentHTML("beforeend", '<input type="file" id="renderFileInput">')`;

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

async function appPage({ withInput = true, width = 1280, height = 800 } = {}) {
  const page = await browser.newPage({ viewport: { width, height } });
  await page.clock.install();
  await page.setContent(APP);
  if (withInput) await page.evaluate(INPUT);
  return page;
}

function scriptFor(url) {
  return execFileSync(tool, ["url"], { input: url, encoding: "utf8" });
}

async function fedFile(page) {
  return page.evaluate(async () => {
    const files = document.getElementById("renderFileInput").files;
    if (files.length === 0) return { count: 0 };
    return { count: files.length, name: files[0].name, type: files[0].type,
             bytes: Array.from(new Uint8Array(await files[0].arrayBuffer())) };
  });
}

test("feeds the capture's PNG as one file with a bubbling change event", async () => {
  const pngPath = join(mkdtempSync(join(tmpdir(), "orvex-feed-")), "view.png");
  const script = execFileSync(tool, ["png", pngPath], { encoding: "utf8" });
  const page = await appPage();
  await page.evaluate(script);
  assert.equal((await fedFile(page)).count, 0, "nothing before the first tick");
  await page.clock.runFor(400);
  const file = await fedFile(page);
  assert.equal(file.count, 1);
  assert.equal(file.name, "orvex-archicad-view.png");
  assert.equal(file.type, "image/png");
  assert.deepEqual(file.bytes, Array.from(readFileSync(pngPath)));
  assert.deepEqual(await page.evaluate(() => changes),
                   [{ id: "renderFileInput", bubbles: true, cancelable: false }]);

  await page.evaluate(script);
  await page.clock.runFor(400);
  assert.equal(await page.evaluate(() => document.querySelectorAll("#orvex-lock").length), 1);
  assert.equal(await page.evaluate(() => changes.length), 2, "a second run feeds again");
  await page.close();
});

test("locks the layout only on viewports at least 1024 px wide", async () => {
  const script = scriptFor("data:image/png;base64,");
  for (const [width, locked] of [[1024, true], [1023, false], [1600, true]]) {
    const page = await appPage({ width, height: 700 });
    await page.evaluate(script);
    await page.clock.runFor(400);
    const style = await page.evaluate(() => {
      const grid = getComputedStyle(document.getElementById("workspaceGrid"));
      return { app: getComputedStyle(document.getElementById("mainApp")).height,
               overflow: grid.overflow,
               child: getComputedStyle(document.getElementById("centerColumn")).overflowY,
               parent: document.getElementById("orvex-lock").parentElement.tagName };
    });
    assert.equal(style.parent, "HEAD");
    assert.equal(style.app === "700px", locked, `width ${width}: ${JSON.stringify(style)}`);
    assert.equal(style.overflow === "hidden", locked);
    assert.equal(style.child === "auto", locked);
    await page.close();
  }
});

test("feeds an input that appears later, on a later tick", async () => {
  const page = await appPage({ withInput: false });
  await page.evaluate(scriptFor("data:image/png;base64,QUJD"));
  await page.clock.runFor(400 * 5);
  await page.evaluate(INPUT);
  assert.equal((await fedFile(page)).count, 0);
  await page.clock.runFor(400);
  const file = await fedFile(page);
  assert.equal(file.count, 1);
  assert.deepEqual(file.bytes, [65, 66, 67]);
  await page.close();
});

test("an invalid payload never feeds and the timer stops after 41 ticks", async () => {
  const page = await appPage();
  await page.evaluate(scriptFor("data:image/png;base64,@@not base64@@"));
  await page.clock.runFor(400 * 60);
  assert.equal(await page.evaluate(() => lookups), 41);
  assert.equal((await fedFile(page)).count, 0);
  assert.equal(await page.evaluate(() => document.querySelectorAll("#orvex-lock").length), 1);
  await page.close();
});

test("a data URL with quotes, backslashes, line breaks and non-ASCII arrives unchanged", async () => {
  const url = 'data:text/plain;q="x\\"y\\\\z"\n\r\t\u00e9\u2028\u{1F3E0},SGVsbG8=';
  const page = await appPage();
  await page.evaluate(() => {
    window.splitSeen = [];
    const split = String.prototype.split;
    String.prototype.split = function (sep, ...rest) {
      if (sep === ",") splitSeen.push(String(this));
      return split.call(this, sep, ...rest);
    };
  });
  await page.evaluate(scriptFor(url));
  await page.clock.runFor(400);
  assert.deepEqual(await page.evaluate(() => splitSeen), [url]);
  const file = await fedFile(page);
  assert.equal(file.type, "text/plain");
  assert.deepEqual(file.bytes, Array.from(Buffer.from("Hello")));
  await page.close();
});

test("the script adds no global name to the page", async () => {
  const page = await appPage();
  const before = await page.evaluate(() => Object.keys(window).sort());
  await page.evaluate(scriptFor("data:image/png;base64,QUJD"));
  await page.clock.runFor(400);
  assert.deepEqual(await page.evaluate(() => Object.keys(window).sort()), before);
  await page.close();
});
