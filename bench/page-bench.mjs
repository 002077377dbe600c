// Frames a second and CPU of the web page in headless Chromium: page-bench.mjs PAGE_DIR WxH
// [SECONDS=20] [QUALITY]. Run it under `taskset -c 0,1` to hold the browser to two cores.
// QUALITY is the address's quality= (automatic, battery-saver, best or a step's number; by
// default the page's own choice), to measure one step held. Prints one JSON line: fps, the
// CPU share of every browser process (100 = one core), the page thread's milliseconds a
// frame and the drawing quality (the choice and the step drawn). Needs tests/web's
// puppeteer-core (scripts/install-deps).
import * as lib from "../tests/web/pagelib.mjs";
import { readFileSync, readdirSync } from "node:fs";

const [pageDir, size = "540x960", secondsText = "20", quality] = process.argv.slice(2);
const [width, height] = size.split("x").map(Number);
const seconds = Number(secondsText);

// CPU seconds of pid and every process below it, from /proc.
function treeCpuSeconds(root) {
  const parent = new Map();
  const cpu = new Map();
  const tick = 100; // USER_HZ on Linux
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parent.set(Number(name), Number(fields[1]));
      cpu.set(Number(name), (Number(fields[11]) + Number(fields[12])) / tick);
    } catch { /* gone */ }
  }
  let total = 0;
  for (const [pid, seconds] of cpu) {
    for (let p = pid; p; p = parent.get(p)) {
      if (p === root) { total += seconds; break; }
    }
  }
  return total;
}

const puppeteer = await lib.loadPuppeteer();
const chromium = lib.findChromium();
if (!puppeteer || !chromium) {
  console.error("page-bench: needs Chromium and puppeteer-core (scripts/install-deps)");
  process.exit(1);
}
const server = await lib.serve(pageDir);
const { browser, close } = await lib.launch(puppeteer, chromium, { width, height });
try {
  const page = await browser.newPage();
  // The time each animation frame's callbacks take on the page's thread: the wallpaper's
  // simulation and its GL calls, not the rasterising in the GPU process.
  await page.evaluateOnNewDocument(() => {
    const raf = window.requestAnimationFrame.bind(window);
    window.wpMainMs = 0;
    window.requestAnimationFrame = (cb) => raf((t) => {
      const start = performance.now();
      try { cb(t); } finally { window.wpMainMs += performance.now() - start; }
    });
  });
  await page.setViewport({ width, height, deviceScaleFactor: 1 });
  await page.goto(server.url + (quality ? `?quality=${encodeURIComponent(quality)}` : ""),
    { waitUntil: "load" });
  await lib.waitForFrames(page, 60); // past the start and the first quality steps
  const pid = browser.process().pid;
  const m0 = await page.evaluate(() => window.wpMainMs);
  const f0 = await page.evaluate(() => wallpaper.framesDrawn());
  const c0 = treeCpuSeconds(pid);
  const t0 = Date.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const f1 = await page.evaluate(() => wallpaper.framesDrawn());
  const m1 = await page.evaluate(() => window.wpMainMs);
  const c1 = treeCpuSeconds(pid);
  const elapsed = (Date.now() - t0) / 1000;
  console.log(JSON.stringify({
    size, fps: +((f1 - f0) / elapsed).toFixed(1), cpuPercent: +((c1 - c0) / elapsed * 100).toFixed(0),
    pageThreadMsPerFrame: +((m1 - m0) / Math.max(1, f1 - f0)).toFixed(2),
    qualityStep: await page.evaluate(() => wallpaper.qualityStep()),
    quality: await page.evaluate(() => wallpaper.quality()),
  }));
} finally {
  await close();
  server.close();
}
