// What the page's end-to-end tests share: the page folder served on 127.0.0.1, headless
// Chromium with WebGL 2 on SwiftShader, driven through puppeteer-core.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import path from "node:path";

export const SKIP = 77;

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

// Serves dir on an ephemeral loopback port; resolves to { url, close }.
export function serve(dir) {
  const server = createServer(async (req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = path.join(dir, name === "/" ? "index.html" : name);
    if (!file.startsWith(dir)) { res.writeHead(403).end(); return; }
    try {
      const body = await readFile(file);
      res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() });
    });
  });
}

// Chromium from WP_CHROMIUM or PATH; null when there is none.
export function findChromium() {
  const candidates = [process.env.WP_CHROMIUM, "chromium", "chromium-browser", "google-chrome"];
  for (const c of candidates) {
    if (!c) continue;
    if (c.includes("/")) { if (existsSync(c)) return c; continue; }
    try { return execFileSync("sh", ["-c", `command -v ${c}`]).toString().trim(); } catch { /* next */ }
  }
  return null;
}

export async function loadPuppeteer() {
  try {
    return (await import("puppeteer-core")).default;
  } catch {
    return null;
  }
}

// Launches headless Chromium with a fresh profile; the caller closes it with close().
export async function launch(puppeteer, executablePath, { width = 540, height = 960 } = {}) {
  const profile = mkdtempSync(path.join(tmpdir(), "wallpaper-page-"));
  const args = [
    "--headless=new", "--enable-unsafe-swiftshader", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic",
    "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
    `--user-data-dir=${profile}`, `--window-size=${width},${height}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath, headless: true, args, userDataDir: profile,
    defaultViewport: { width, height, deviceScaleFactor: 1 },
  });
  const close = async () => { await browser.close(); rmSync(profile, { recursive: true, force: true }); };
  return { browser, close };
}

// Opens the page and waits for its first drawn frame; fails with the page's status text.
export async function openPage(browser, url, { frames = 3, timeoutMs = 60000 } = {}) {
  const page = await browser.newPage();
  const log = [];
  page.on("console", (m) => log.push(m.text()));
  page.on("pageerror", (e) => log.push(String(e)));
  await page.goto(url, { waitUntil: "load" });
  await waitForFrames(page, frames, timeoutMs, log);
  return { page, log };
}

export async function waitForFrames(page, n, timeoutMs = 60000, log = []) {
  try {
    await page.waitForFunction((n) => window.wallpaper && window.wallpaper.framesDrawn() >= n,
      { timeout: timeoutMs, polling: 50 }, n);
  } catch (e) {
    const status = await page.$eval("#status", (s) => s.textContent).catch(() => "");
    throw new Error(`no frame ${n} (status: "${status}"; console: ${log.join(" | ")})`);
  }
}

// The next drawn frame as RGBA: { width, height, data }.
export async function captureFrame(page) {
  return page.evaluate(async () => {
    const url = await window.wallpaper.captureFrame();
    const img = new Image();
    img.src = url;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width; c.height = img.height;
    const ctx = c.getContext("2d");
    ctx.drawImage(img, 0, 0);
    const d = ctx.getImageData(0, 0, c.width, c.height).data;
    return { width: c.width, height: c.height, data: Array.from(d) };
  });
}

// How far the image is from flat: the number of distinct colours and the share of
// pixels brighter than dark background.
export function imageStats({ data }) {
  const colours = new Set();
  let bright = 0;
  const n = data.length / 4;
  for (let i = 0; i < data.length; i += 4) {
    colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    if (Math.max(data[i], data[i + 1], data[i + 2]) > 96) bright++;
  }
  return { colours: colours.size, brightShare: bright / n };
}
