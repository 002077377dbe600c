// The web page end to end in headless Chromium: page-e2e.mjs CASE PAGE_DIR [WALLPAPER].
// Exits 0 when the case holds, 1 with the reason when not, 77 when Chromium or
// puppeteer-core is missing (scripts/install-deps installs both).
import * as lib from "./pagelib.mjs";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import assert from "node:assert/strict";

const [caseName, pageDir, nativeWallpaper] = process.argv.slice(2);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function framesNow(page) {
  return page.evaluate(() => window.wallpaper.framesDrawn());
}

// Frames drawn from now: resolves once n more are drawn.
async function moreFrames(page, n) {
  await lib.waitForFrames(page, (await framesNow(page)) + n);
}

function assertNotFlat(image, what) {
  const s = lib.imageStats(image);
  assert.ok(s.colours > 200 && s.brightShare > 0.001,
    `${what} looks flat: ${s.colours} colours, ${(s.brightShare * 100).toFixed(2)}% bright`);
}

async function doubleTap(page, x, y) {
  await page.mouse.click(x, y);
  await sleep(60);
  await page.mouse.click(x, y);
}

// Scrolls the open settings screen until the widget is wholly on the page; its rect.
async function scrollTo(page, id) {
  const height = await page.evaluate(() => window.innerHeight);
  for (let i = 0; i < 60; i++) {
    const r = await page.evaluate((k) => wallpaper.widgetRect(k), id);
    if (r && r.y >= 0 && r.y + r.height <= height) return r;
    await page.mouse.move(270, height / 2);
    await page.mouse.wheel({ deltaY: !r || r.y >= 0 ? 200 : -200 });
    await moreFrames(page, 2);
  }
  throw new Error(`the settings screen never showed ${id}`);
}

async function quality(page) {
  return page.evaluate(() => wallpaper.quality());
}

// The largest-channel difference of two frames, averaged over the pixels.
function meanDifference(a, b) {
  assert.equal(a.data.length, b.data.length);
  let sum = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    let d = 0;
    for (let c = 0; c < 3; c++) d = Math.max(d, Math.abs(a.data[i + c] - b.data[i + c]));
    sum += d;
  }
  return sum / (a.data.length / 4);
}

async function decodePng(page, base64) {
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = "data:image/png;base64," + b64;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width; c.height = img.height;
    const ctx = c.getContext("2d");
    ctx.drawImage(img, 0, 0);
    return { width: c.width, height: c.height, data: Array.from(ctx.getImageData(0, 0, c.width, c.height).data) };
  }, base64);
}

const cases = {
  // The figure is drawn: the screen and the canvas's own pixels both show it.
  async figure({ browser, url }) {
    const { page } = await lib.openPage(browser, url, { frames: 30 });
    assertNotFlat(await lib.captureFrame(page), "the canvas read back");
    const shot = await page.screenshot({ encoding: "base64" });
    assertNotFlat(await decodePng(page, shot), "the screenshot");
  },

  // A double tap opens the settings screen; one tap does not; Escape closes it.
  async settings({ browser, url }) {
    const { page } = await lib.openPage(browser, url, { frames: 10 });
    await page.mouse.click(270, 600);
    await moreFrames(page, 30);
    assert.equal(await page.evaluate(() => wallpaper.settingsOpen()), false, "one tap opened it");
    await doubleTap(page, 270, 600);
    await page.waitForFunction(() => wallpaper.settingsOpen(), { timeout: 20000 });
    await moreFrames(page, 3);
    assert.ok(await page.evaluate(() => wallpaper.widgetRect("Close")), "no Close button drawn");
    await page.keyboard.press("Escape");
    await moreFrames(page, 3);
    assert.equal(await page.evaluate(() => wallpaper.settingsOpen()), false, "Escape left it open");
  },

  // A setting changed on the settings screen is stored as the preference file's XML and is
  // the wallpaper's again after a reload.
  async reload({ browser, url }) {
    const key = "CameraGyroMoveAuto_key";
    const { page } = await lib.openPage(browser, url, { frames: 10 });
    const before = await page.evaluate((k) => wallpaper.preference(k), key);
    await doubleTap(page, 270, 600);
    await page.waitForFunction(() => wallpaper.settingsOpen(), { timeout: 20000 });
    await moreFrames(page, 3);
    const r = await page.evaluate((k) => wallpaper.widgetRect(k), key);
    assert.ok(r, `the screen shows no ${key}`);
    await page.mouse.click(r.x + r.width / 2, r.y + r.height / 2);
    await moreFrames(page, 3);
    const after = await page.evaluate((k) => wallpaper.preference(k), key);
    assert.notEqual(after, before, "the switch changed nothing");
    const xml = await page.evaluate(() => wallpaper.preferences());
    assert.match(xml, new RegExp(`<boolean name="${key}" value="${after}" />`));
    await page.reload({ waitUntil: "load" });
    await lib.waitForFrames(page, 3);
    assert.equal(await page.evaluate((k) => wallpaper.preference(k), key), after, "lost on reload");
  },

  // Two pages of the wallpaper (two monitors' in one host) share the settings: what one
  // page's settings screen changes, the other follows, hidden or not.
  async follow({ browser, url }) {
    const key = "CameraGyroMoveAuto_key";
    const { page: first } = await lib.openPage(browser, url, { frames: 5 });
    const { page: second } = await lib.openPage(browser, url, { frames: 5 });
    const before = await second.evaluate((k) => wallpaper.preference(k), key);
    await first.bringToFront();
    await moreFrames(first, 3);
    await doubleTap(first, 270, 600);
    await first.waitForFunction(() => wallpaper.settingsOpen(), { timeout: 20000 });
    await moreFrames(first, 3);
    const r = await first.evaluate((k) => wallpaper.widgetRect(k), key);
    assert.ok(r, `the screen shows no ${key}`);
    await first.mouse.click(r.x + r.width / 2, r.y + r.height / 2);
    await moreFrames(first, 3);
    const after = await first.evaluate((k) => wallpaper.preference(k), key);
    assert.notEqual(after, before, "the switch changed nothing");
    await second.waitForFunction((k, v) => wallpaper.preference(k) === v, { timeout: 20000 },
      key, after);
    await second.bringToFront();
    await moreFrames(second, 3);
  },

  // A hidden page draws nothing and the wallpaper hears it; shown again, it draws again.
  async hidden({ browser, url }) {
    const { page } = await lib.openPage(browser, url, { frames: 10 });
    const other = await browser.newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.hidden && wallpaper.wallpaperVisible() === false,
      { timeout: 20000 });
    const frames = await framesNow(page);
    await sleep(1000);
    assert.equal(await framesNow(page), frames, "a hidden page drew frames");
    await page.bringToFront();
    await page.waitForFunction(() => !document.hidden && wallpaper.wallpaperVisible(),
      { timeout: 20000 });
    await moreFrames(page, 5);
  },

  // The frame-rate setting holds: the browser calls at the display's rate (60 here), the
  // wallpaper draws at its own. A machine under load only draws fewer.
  async framerate({ browser, url }) {
    const { page } = await lib.openPage(browser, url + "?FPS_key=20", { frames: 5 });
    const counted = await page.evaluate(() => new Promise((resolve) => {
      const f0 = wallpaper.framesDrawn();
      const t0 = performance.now();
      let calls = 0;
      const tick = () => {
        if (++calls < 120) { requestAnimationFrame(tick); return; }
        resolve({ frames: wallpaper.framesDrawn() - f0, seconds: (performance.now() - t0) / 1000, calls });
      };
      requestAnimationFrame(tick);
    }));
    const allowed = 20 * counted.seconds * 1.25 + 2;
    assert.ok(counted.frames <= allowed,
      `${counted.frames} frames in ${counted.seconds.toFixed(2)} s at a setting of 20`);
    assert.ok(counted.frames > 0, "no frame drawn");
  },

  // Keys in the address set preferences; an unknown one is said, not used.
  async url({ browser, url }) {
    const { page, log } = await lib.openPage(browser, url + "?ColorGradient_key=12&Nonsense_key=1",
      { frames: 5 });
    assert.equal(await page.evaluate(() => wallpaper.preference("ColorGradient_key")), "12");
    assert.ok(log.some((l) => l.includes("Not used from the address: Nonsense_key=1")),
      "the unknown parameter was not reported");
  },

  // The drawing quality is the user's: the address holds one for this load (not stored),
  // the stored setting chooses otherwise, and the renderer draws at the chosen step. On
  // SwiftShader the automatic choice starts at the lightest step, so holding the best shows.
  async quality({ browser, url }) {
    const { page: best } = await lib.openPage(browser, url + "?quality=best", { frames: 5 });
    await moreFrames(best, 30);
    let q = await quality(best);
    assert.deepEqual([q.choice, q.step], ["best", 0], `?quality=best draws ${JSON.stringify(q)}`);
    assert.ok(q.lightestStep > 0, `one step only: ${JSON.stringify(q)}`);
    const lightest = q.lightestStep;
    assert.equal(await best.evaluate(() => wallpaper.preference("DesktopQuality_key")), "",
      "the address's hold was stored");
    await best.close();

    const { page: step } = await lib.openPage(browser, url + "?quality=1", { frames: 5 });
    await moreFrames(step, 30);
    q = await quality(step);
    assert.deepEqual([q.choice, q.step], ["1", 1], `?quality=1 draws ${JSON.stringify(q)}`);
    await step.close();

    const { page: saver } = await lib.openPage(browser, url + "?DesktopQuality_key=1", { frames: 5 });
    q = await quality(saver);
    assert.deepEqual([q.choice, q.step], ["battery-saver", lightest],
      `the stored battery saver draws ${JSON.stringify(q)}`);
    await saver.close();

    // A word that is no quality is said and leaves the stored choice.
    const { page: bad, log } = await lib.openPage(browser, url + "?quality=fast", { frames: 5 });
    assert.ok(log.some((l) => l.includes("Not used from the address: quality=fast: takes automatic")),
      `the bad quality was not reported: ${log.join(" | ")}`);
    q = await quality(bad);
    assert.deepEqual([q.choice, q.step], ["battery-saver", lightest], JSON.stringify(q));
  },

  // "Drawing quality" on the settings screen: picking "Best" draws the finest step at once,
  // is stored, is the choice again after a reload, and another page follows it.
  async qualitysettings({ browser, url }) {
    const { page } = await lib.openPage(browser, url, { frames: 10 });
    const { page: other } = await lib.openPage(browser, url, { frames: 5 });
    let q = await quality(page);
    assert.equal(q.choice, "automatic");
    assert.equal(q.step, q.lightestStep, "SwiftShader did not start at the lightest step");
    await page.bringToFront();
    await moreFrames(page, 3);
    await doubleTap(page, 270, 600);
    await page.waitForFunction(() => wallpaper.settingsOpen(), { timeout: 20000 });
    await moreFrames(page, 3);
    const box = await scrollTo(page, "DesktopQuality_key");
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await moreFrames(page, 3);
    const entry = await scrollTo(page, "DesktopQuality_key.Best");
    await page.mouse.click(entry.x + entry.width / 2, entry.y + entry.height / 2);
    await page.waitForFunction(() => wallpaper.quality().step === 0, { timeout: 20000 });
    q = await quality(page);
    assert.equal(q.choice, "best");
    assert.equal(await page.evaluate(() => wallpaper.preference("DesktopQuality_key")), "2");
    await moreFrames(page, 30);
    assert.equal((await quality(page)).step, 0, "the best step did not hold");

    await other.bringToFront();
    await other.waitForFunction(() => wallpaper.quality().choice === "best" &&
      wallpaper.quality().step === 0, { timeout: 20000 });

    await page.bringToFront();
    await page.reload({ waitUntil: "load" });
    await lib.waitForFrames(page, 3);
    q = await quality(page);
    assert.deepEqual([q.choice, q.step], ["best", 0], `after a reload: ${JSON.stringify(q)}`);
  },

  // A reproducible run draws as `wallpaper render --quality` does: the best by default,
  // and a held step's own picture.
  async qualityframe({ browser, url }) {
    const run = url + "?seed=1&dt=0.016666668&warmup=10&frames=1&clock=2025-01-01T12:00:00";
    const frame = async (extra) => {
      const { page } = await lib.openPage(browser, run + extra, { frames: 2 });
      const image = await lib.captureFrame(page);
      const q = await quality(page);
      await page.close();
      return { image, q };
    };
    const plain = await frame("");
    const best = await frame("&quality=best");
    const saver = await frame("&quality=battery-saver");
    assert.deepEqual([plain.q.choice, plain.q.step], ["best", 0], JSON.stringify(plain.q));
    assert.deepEqual([best.q.choice, best.q.step], ["best", 0], JSON.stringify(best.q));
    assert.equal(saver.q.step, saver.q.lightestStep, JSON.stringify(saver.q));
    const same = meanDifference(plain.image, best.image);
    const apart = meanDifference(best.image, saver.image);
    console.log(`mean largest channel difference: default to best ${same.toFixed(3)}, ` +
      `best to battery saver ${apart.toFixed(3)}`);
    assert.equal(same, 0, "the default is not the best step's picture");
    assert.ok(apart > 0.5, "the battery saver draws the best step's picture");
    assertNotFlat(saver.image, "the battery saver's frame");
  },

  // The canvas follows the page's size at the device's pixel ratio, also when it turns.
  async resize({ browser, url }) {
    const page = await browser.newPage();
    await page.setViewport({ width: 360, height: 640, deviceScaleFactor: 2 });
    await page.goto(url, { waitUntil: "load" });
    await lib.waitForFrames(page, 3);
    const size = () => page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
    assert.deepEqual(await size(), [720, 1280]);
    await page.setViewport({ width: 640, height: 360, deviceScaleFactor: 2 });
    await moreFrames(page, 30);
    assert.deepEqual(await size(), [1280, 720]);
    assertNotFlat(await lib.captureFrame(page), "the turned canvas");
  },

  // A lost graphics context is said on the page, and the wallpaper draws again once the
  // browser gives it back.
  async context({ browser, url }) {
    const { page } = await lib.openPage(browser, url, { frames: 10 });
    await page.evaluate(() => {
      window.lose = Module.canvas.getContext("webgl2").getExtension("WEBGL_lose_context");
      window.lose.loseContext();
    });
    await page.waitForFunction(() => {
      const s = document.getElementById("status");
      return s.style.display === "block" && /lost/.test(s.textContent);
    }, { timeout: 20000 });
    await page.evaluate(() => window.lose.restoreContext());
    await page.waitForFunction(() => document.getElementById("status").style.display === "none",
      { timeout: 20000 });
    await moreFrames(page, 10);
    assertNotFlat(await lib.captureFrame(page), "the canvas after the context came back");
  },

  // The page's frame against `wallpaper render` of the same seed, clock and steps. The
  // rasterisers differ (SwiftShader here, Mesa's llvmpipe there), so the figure must lie in
  // the same place and the pixels be close, not equal.
  async native({ browser, url }) {
    if (!nativeWallpaper || !existsSync(nativeWallpaper)) {
      console.log(`skipped: no native wallpaper program at ${nativeWallpaper} (build the ci preset)`);
      process.exit(lib.SKIP);
    }
    const dir = mkdtempSync(path.join(tmpdir(), "wallpaper-native-"));
    try {
      const out = path.join(dir, "frame.png");
      execFileSync(nativeWallpaper, ["render", "--frames", "1", "--size", "540x960", "--seed", "1",
        "--out", out], { env: { ...process.env, XDG_CONFIG_HOME: dir, XDG_RUNTIME_DIR: dir }, stdio: "pipe" });
      const { page } = await lib.openPage(browser,
        url + "?seed=1&dt=0.016666668&warmup=10&frames=1&clock=2025-01-01T12:00:00", { frames: 2 });
      const web = await lib.captureFrame(page);
      const native = await decodePng(page, readFileSync(out).toString("base64"));
      assert.equal(web.width, native.width);
      assert.equal(web.height, native.height);
      let sum = 0, far = 0, brightBoth = 0, brightEither = 0;
      for (let i = 0; i < web.data.length; i += 4) {
        let d = 0;
        for (let c = 0; c < 3; c++) d = Math.max(d, Math.abs(web.data[i + c] - native.data[i + c]));
        sum += d;
        if (d > 48) far++;
        const a = Math.max(web.data[i], web.data[i + 1], web.data[i + 2]) > 96;
        const b = Math.max(native.data[i], native.data[i + 1], native.data[i + 2]) > 96;
        if (a && b) brightBoth++;
        if (a || b) brightEither++;
      }
      const n = web.data.length / 4;
      const mean = sum / n, farShare = far / n, overlap = brightEither ? brightBoth / brightEither : 0;
      console.log(`against native: mean largest channel difference ${mean.toFixed(2)}, ` +
        `${(farShare * 100).toFixed(2)}% of pixels differ by more than 48, ` +
        `bright figure overlap ${(overlap * 100).toFixed(1)}%`);
      assert.ok(mean < 6, `mean difference ${mean}`);
      assert.ok(farShare < 0.02, `${farShare} of the pixels far apart`);
      assert.ok(overlap > 0.6, `the figures overlap by ${overlap}`);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  },
};

async function main() {
  if (!cases[caseName] || !pageDir) {
    console.error(`usage: page-e2e.mjs {${Object.keys(cases).join(",")}} PAGE_DIR [WALLPAPER]`);
    return 2;
  }
  const chromium = lib.findChromium();
  const puppeteer = await lib.loadPuppeteer();
  if (!chromium || !puppeteer) {
    console.log(`skipped: ${!chromium ? "no Chromium" : "no puppeteer-core (npm)"}; scripts/install-deps installs it`);
    return lib.SKIP;
  }
  const server = await lib.serve(path.resolve(pageDir));
  const { browser, close } = await lib.launch(puppeteer, chromium);
  try {
    await cases[caseName]({ browser, url: server.url });
    return 0;
  } catch (e) {
    console.error(`${caseName}: ${e.message}`);
    return 1;
  } finally {
    await close();
    server.close();
  }
}

process.exit(await main());
