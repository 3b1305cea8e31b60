// The real bridge (tests/browser/bridge_server.cpp) and the web app's stand-in page
// (webapp/index.html) in a real Chromium: the page of the render address gets the
// picture and its recapture, a page of another origin gets nothing and captures nothing,
// and a public https page gets through once the user has allowed loopback access.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import http from "node:http";
import https from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { launch } from "./chromium.mjs";

const build = process.env.ORVEX_NATIVE_BUILD ?? new URL("../../build/native", import.meta.url).pathname;
const tool = join(build, "tests", "bridge_server");
const APP_PAGE = readFileSync(new URL("./webapp/index.html", import.meta.url));
const RECAPTURE = { name: "Re-capture from ArchiCAD" };

// The pictures bridge_server stores: picture 0 first, then each recapture the other.
const SIZES = [[64, 48], [40, 56]];
function knownPicture(k) {
  const [width, height] = SIZES[k];
  const data = [];
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) data.push((x * 4 + k * 100) & 255, (y * 5) & 255, k === 0 ? 40 : 200, 255);
  return { width, height, data };
}

async function listen(server) {
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  return server.address().port;
}

// Serves the stand-in page at every path, as the web app's host would.
function appServer(tls) {
  const answer = (request, response) => {
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end(APP_PAGE);
  };
  return tls ? https.createServer(tls, answer) : http.createServer(answer);
}

async function startBridge(renderAddress) {
  const child = spawn(tool, [renderAddress], { stdio: ["pipe", "pipe", "inherit"] });
  let output = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (text) => { output += text; });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const deadline = Date.now() + 10000;
  while (!/^port \d+$/m.test(output)) {
    if (Date.now() > deadline || child.exitCode !== null) throw new Error(`bridge_server: ${output}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return {
    port: Number(output.match(/^port (\d+)$/m)[1]),
    captures: () => (output.match(/^capture \d+$/gm) ?? []).length,
    stop: async () => { child.stdin.end(); return exited; },
  };
}

// The picture the page shows, read back through a canvas.
async function shownPicture(page) {
  return page.evaluate(() => {
    const view = document.getElementById("view");
    const canvas = document.createElement("canvas");
    canvas.width = view.naturalWidth;
    canvas.height = view.naturalHeight;
    const context = canvas.getContext("2d");
    context.drawImage(view, 0, 0);
    const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
    return { width: canvas.width, height: canvas.height, data: Array.from(data) };
  });
}

const shownCount = (page) => page.evaluate(() => bridgeLog.filter((entry) => "shown" in entry).length);
const recaptures = (page) => page.evaluate(() => bridgeLog.filter((entry) => "recapture" in entry).map((entry) => entry.recapture));

async function clickAndWaitForPicture(page) {
  const shown = await shownCount(page);
  await page.getByRole("button", RECAPTURE).click();
  await page.waitForFunction((before) => bridgeLog.filter((entry) => "shown" in entry).length > before, shown);
}

let browser;
let appPort;
let bridge;
const servers = [];

before(async () => {
  browser = await launch();
  const app = appServer();
  servers.push(app);
  appPort = await listen(app);
  bridge = await startBridge(`http://127.0.0.1:${appPort}/tavrel/`);
});

after(async () => {
  await browser?.close();
  for (const server of servers) server.close();
  // A bridge that ends on an error (a sanitizer's report among them) fails the run.
  if (bridge) assert.equal(await bridge.stop(), 0, "bridge_server's exit status");
});

const appUrl = (origin, port) => `${origin}/tavrel/?_arch=1&_port=${port}&_=1700000000`;

test("the render address's page shows the capture and a recapture replaces it", async () => {
  const page = await browser.newPage();
  await page.goto(appUrl(`http://127.0.0.1:${appPort}`, bridge.port));
  await page.waitForFunction(() => bridgeLog.some((entry) => "shown" in entry));
  assert.equal(await page.textContent("#status"), "ready");
  assert.deepEqual(await shownPicture(page), knownPicture(0));
  assert.equal(bridge.captures(), 0, "showing the capture takes none");

  await clickAndWaitForPicture(page);
  assert.deepEqual(await recaptures(page), [{ ok: true }]);
  assert.equal(bridge.captures(), 1, "the button's POST ran one capture");
  assert.deepEqual(await shownPicture(page), knownPicture(1));

  await clickAndWaitForPicture(page);
  assert.equal(bridge.captures(), 2);
  assert.deepEqual(await shownPicture(page), knownPicture(0));
  await page.close();
});

test("after the page has been idle longer than the bridge waits for a request, the button still works", async () => {
  const page = await browser.newPage();
  await page.goto(appUrl(`http://127.0.0.1:${appPort}`, bridge.port));
  await page.waitForFunction(() => bridgeLog.some((entry) => "shown" in entry));
  // No more polling: any connection the browser opened ahead of need now outlives the
  // few seconds the bridge gives a request head to arrive.
  await page.evaluate(() => { for (let id = 1; id < 10000; ++id) clearInterval(id); });
  await page.waitForTimeout(7000);
  const captures = bridge.captures();
  await clickAndWaitForPicture(page);
  assert.deepEqual(await recaptures(page), [{ ok: true }]);
  assert.equal(bridge.captures(), captures + 1);
  await page.close();
});

test("a page of another origin can neither read the capture nor make one", async () => {
  const other = appServer();
  servers.push(other);
  const otherPort = await listen(other);
  // Another port, and the same server under another name: both are other origins.
  for (const origin of [`http://127.0.0.1:${otherPort}`, `http://localhost:${appPort}`]) {
    const captures = bridge.captures();
    const page = await browser.newPage();
    await page.goto(appUrl(origin, bridge.port));
    await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("unreachable"));
    await page.getByRole("button", RECAPTURE).click();
    await page.waitForFunction(() => bridgeLog.some((entry) => "recapture" in entry));
    assert.deepEqual(await recaptures(page), [{ error: "Failed to fetch" }], origin);
    assert.equal(await shownCount(page), 0, `${origin} was shown no picture`);
    assert.equal(bridge.captures(), captures, `${origin} made no capture`);
    await page.close();
  }
});

test("a public https page reaches the bridge only once loopback access is allowed", async (t) => {
  const folder = mkdtempSync(join(tmpdir(), "orvex-tls-"));
  const key = join(folder, "key.pem");
  const cert = join(folder, "cert.pem");
  try {
    execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                             "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                 { stdio: "ignore" });
  } catch {
    t.skip("no openssl to make a throw-away certificate");
    return;
  }
  const server = appServer({ key: readFileSync(key), cert: readFileSync(cert) });
  servers.push(server);
  const port = await listen(server);
  const origin = `https://127.0.0.1:${port}`;
  const publicBridge = await startBridge(`${origin}/tavrel/`);
  // The page's address counts as one on the internet, as the real web app's does.
  const publicBrowser = await launch([`--ip-address-space-overrides=127.0.0.1:${port}=public`]);
  try {
    const denied = await publicBrowser.newContext({ ignoreHTTPSErrors: true });
    const deniedPage = await denied.newPage();
    await deniedPage.goto(appUrl(origin, publicBridge.port));
    await deniedPage.waitForFunction(() => /unreachable|ready/.test(document.getElementById("status").textContent));
    if (await deniedPage.textContent("#status") === "ready") {
      t.skip("this Chromium lets a public page reach loopback without asking, so the case shows nothing here");
      return;
    }
    await deniedPage.getByRole("button", RECAPTURE).click();
    await deniedPage.waitForFunction(() => bridgeLog.some((entry) => "recapture" in entry));
    assert.equal(publicBridge.captures(), 0, "without the permission no capture is made");

    const allowed = await publicBrowser.newContext({ ignoreHTTPSErrors: true });
    try {
      await allowed.grantPermissions(["local-network-access"], { origin });
    } catch (error) {
      t.skip(`this Chromium has no local-network-access permission to grant: ${error.message}`);
      return;
    }
    const page = await allowed.newPage();
    await page.goto(appUrl(origin, publicBridge.port));
    await page.waitForFunction(() => bridgeLog.some((entry) => "shown" in entry));
    assert.deepEqual(await shownPicture(page), knownPicture(0));
    await clickAndWaitForPicture(page);
    assert.deepEqual(await recaptures(page), [{ ok: true }]);
    assert.equal(publicBridge.captures(), 1);
    assert.deepEqual(await shownPicture(page), knownPicture(1));
  } finally {
    await publicBrowser.close();
    assert.equal(await publicBridge.stop(), 0, "bridge_server's exit status");
  }
});
