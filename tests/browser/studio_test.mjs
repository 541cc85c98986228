// queima-studio in a real browser: Debian's chromium, headless, driven by
// playwright-core with the chromium found on PATH (no browser is
// downloaded). Starts the studio on the bundled example, checks the figures
// against queima's summary report before and after an edit of Dt, the access
// rules from outside the page, the saved case run by queima, and the report
// opened from file:// with the network off; takes the README screenshot.
//
//   node studio_test.mjs BUILD_DIR SOURCE_DIR [--bench N]
// Exit status: 0 passed, 1 failed, 77 skipped (no chromium, no node_modules).
import { spawn, spawnSync, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import http from "node:http";
import { createRequire } from "node:module";

const [build, source] = process.argv.slice(2);
const benchAt = process.argv.indexOf("--bench");
const benchEdits = benchAt > 0 ? Number(process.argv[benchAt + 1] || 50) : 0;
const here = path.dirname(new URL(import.meta.url).pathname);

function skip(why) {
  console.log("SKIPPED: " + why);
  process.exit(77);
}

function which(name) {
  for (const dir of (process.env.PATH || "").split(":")) {
    const p = path.join(dir, name);
    try {
      fs.accessSync(p, fs.constants.X_OK);
      return p;
    } catch {}
  }
  return null;
}

const chromiumPath = which("chromium");
if (!chromiumPath) skip("no chromium on PATH (apt-get install chromium)");
const require = createRequire(path.join(here, "package.json"));
let playwright;
try {
  playwright = require("playwright-core");
} catch {
  skip("no node_modules in tests/browser (run npm ci there)");
}
const pwVersion = require("playwright-core/package.json").version;

let failures = 0;
function check(ok, what) {
  console.log((ok ? "ok    " : "FAIL  ") + what);
  if (!ok) failures++;
}

// A working directory with the example, as scripts/init-workdir makes it.
const work = fs.mkdtempSync(path.join(os.tmpdir(), "queima-browser-"));
for (const d of ["output", "temp", "casos"]) fs.mkdirSync(path.join(work, d));
const exampleText = fs.readFileSync(path.join(source, "examples/motor_exemplo/casos/motor_exemplo.txt"));
fs.writeFileSync(path.join(work, "casos/motor_exemplo.txt"), exampleText);
fs.writeFileSync(path.join(work, "empuxo.in"), "'casos/motor_exemplo.txt'\n");

const queima = path.join(build, "queima");
const studioExe = path.join(build, "queima-studio");

// queima on a case file of the working directory: the summary report's
// figures as it writes them.
function queimaFigures(caseFile) {
  fs.writeFileSync(path.join(work, "empuxo.in"), "'" + caseFile + "'\n");
  const r = spawnSync(queima, [], { cwd: work });
  if (r.status !== 0) throw new Error("queima failed on " + caseFile + ": " + r.stderr);
  const text = fs.readFileSync(path.join(work, "output/Motor exemplo KNSu_resultados.txt"), "latin1");
  const value = (label) => {
    const line = text.split("\n").find((l) => l.includes(label));
    return line ? line.split("=")[1].trim() : "(missing)";
  };
  return { I_total: value("Impulso total (N.s)"), p_max: value("Pressão máxima (bar)") };
}

function httpStatus(url, method, headers) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers }, (res) => {
      res.resume();
      resolve(res.statusCode);
    });
    req.on("error", reject);
    req.end(method === "POST" ? "{}" : undefined);
  });
}

const server = spawn(studioExe, [], { cwd: work, stdio: ["ignore", "pipe", "inherit"] });
const url = await new Promise((resolve, reject) => {
  let out = "";
  server.stdout.on("data", (b) => {
    out += b;
    const m = out.match(/(http:\/\/127\.0\.0\.1:\d+\/\?t=[0-9a-f]+)/);
    if (m) resolve(m[1]);
  });
  server.on("exit", (c) => reject(new Error("queima-studio ended with " + c)));
  setTimeout(() => reject(new Error("queima-studio printed no URL")), 10000);
});
const origin = new URL(url).origin;
const token = new URL(url).searchParams.get("t");

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "queima-chromium-"));
const context = await playwright.chromium.launchPersistentContext(profile, {
  executablePath: chromiumPath,
  headless: true,
  chromiumSandbox: process.getuid() !== 0,
  args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
  viewport: { width: 1400, height: 1000 },
});
const browserVersion = context.browser() ? context.browser().version() : execFileSync(chromiumPath, ["--version"]).toString().trim();
console.log("playwright-core " + pwVersion + ", chromium " + browserVersion + ", node " + process.version);

async function figure(page, key) {
  return (await page.textContent(`#figures tr[data-key="${key}"] td`)).trim();
}

async function runsAfter(page, n) {
  await page.waitForFunction((k) => (window.qmRuns || 0) > k, n, { timeout: 15000 });
}

try {
  const page = context.pages()[0] || (await context.newPage());
  await page.goto(url);
  await runsAfter(page, 0);
  const base = queimaFigures("casos/motor_exemplo.txt");
  check((await figure(page, "I_total")) === base.I_total, `impulse on the page ${await figure(page, "I_total")} = summary report's ${base.I_total}`);
  check((await figure(page, "p_max")) === base.p_max, `peak pressure on the page ${await figure(page, "p_max")} = summary report's ${base.p_max}`);
  check(!page.url().includes("t="), "the token left the address bar");

  // An edit of Dt, then queima on that case file.
  let runs = await page.evaluate(() => window.qmRuns);
  await page.fill("#f_Dt", "0.0085");
  await runsAfter(page, runs);
  fs.writeFileSync(path.join(work, "casos/dt.txt"), exampleText.toString("latin1").replace("0.008 ::", "0.0085 ::"), "latin1");
  const edited = queimaFigures("casos/dt.txt");
  check(edited.I_total !== base.I_total, "the edit changed the impulse");
  check((await figure(page, "I_total")) === edited.I_total, `after Dt = 0.0085: impulse ${await figure(page, "I_total")} = queima's ${edited.I_total}`);
  check((await figure(page, "p_max")) === edited.p_max, `after Dt = 0.0085: peak pressure ${await figure(page, "p_max")} = queima's ${edited.p_max}`);
  console.log(`edit-to-redraw: ${(await page.evaluate(() => window.qmLastRedrawMs)).toFixed(1)} ms`);

  // A bad value: the reader's own message beside the field, the last good
  // result kept and marked as stale.
  await page.fill("#f_De", "0,04");
  await page.waitForFunction(() => document.getElementById("m_De").textContent !== "", null, { timeout: 10000 });
  check((await page.textContent("#m_De")).includes("'0,04' was read as 0: the decimal separator is a point"),
        "the reader's warning beside De: " + (await page.textContent("#m_De")).split("\n")[0]);
  const lastGood = await figure(page, "I_total");
  await page.fill("#f_De", "abc");
  await page.waitForFunction(() => document.getElementById("m_De").textContent.includes("abc"), null, { timeout: 10000 });
  check((await page.textContent("#m_De")) === "casos/motor_exemplo.txt: line 3: 'abc' is not a real number (De)",
        "the reader's error beside De");
  check((await page.getAttribute("#stale", "class")) === "stale" && (await figure(page, "I_total")) === lastGood,
        "the last good result stays, marked as stale");
  runs = await page.evaluate(() => window.qmRuns);
  await page.fill("#f_De", "0.038");
  await runsAfter(page, runs);
  check((await page.textContent("#stale")) === "" && (await figure(page, "I_total")) === edited.I_total, "a good value again: fresh");

  // The access rules from outside the page.
  const host = new URL(url).host;
  check((await httpStatus(origin + "/", "GET", {})) === 403, "GET without the token: 403");
  check((await httpStatus(origin + "/api/run", "POST", { "X-Queima-Token": token, Origin: "http://evil.example" })) === 403,
        "POST from another Origin: 403");
  check((await httpStatus(origin + "/?t=" + token, "GET", { Host: "evil.example:" + new URL(url).port })) === 403,
        "GET with another Host: 403");
  check((await httpStatus(origin + "/api/files", "GET", { Cookie: "queima_token=" + token, Host: host })) === 200,
        "GET with the cookie: 200");

  // The fault: a second studio on the same --port bound it too (the socket
  // was shared) and took part of the page's requests; it must be refused.
  const second = spawnSync(studioExe, ["--port", new URL(url).port], { cwd: work, timeout: 5000, encoding: "latin1" });
  check(second.status === 1 && second.stderr.includes("cannot listen on 127.0.0.1:" + new URL(url).port),
        `a second studio on the same port: status ${second.status}, ${second.stderr.trim()}`);

  // Save, and queima on the saved file.
  await page.fill("#savename", "studio_saved.txt");
  await page.click("#save");
  await page.waitForFunction(() => window.qmSaved, null, { timeout: 10000 });
  const saved = queimaFigures("casos/studio_saved.txt");
  check(saved.I_total === edited.I_total && saved.p_max === edited.p_max, `queima on the saved case: ${saved.I_total}, ${saved.p_max}`);
  const savedText = fs.readFileSync(path.join(work, "casos/studio_saved.txt"), "latin1");
  check(savedText === exampleText.toString("latin1").replace("0.008 ::", "0.0085 ::"), "the saved file keeps every byte but the Dt token");

  // Keep the curves, change Dt again: two series on each chart.
  await page.click("#keep");
  runs = await page.evaluate(() => window.qmRuns);
  await page.fill("#f_Dt", "0.009");
  await runsAfter(page, runs);
  check((await page.evaluate(() => window.qmPlots[0].series.length)) === 3, "the kept curves are drawn beside the new ones");

  // The speed of an edit, in the browser (a benchmark: printed, not asserted).
  if (benchEdits > 0) {
    await page.click("#unkeep");
    const times = [];
    for (let i = 0; i < benchEdits; i++) {
      runs = await page.evaluate(() => window.qmRuns);
      await page.fill("#f_Dt", String(Number((0.0078 + 0.000005 * (i % 14)).toPrecision(4))));
      await runsAfter(page, runs);
      times.push(await page.evaluate(() => window.qmLastRedrawMs));
      if (process.env.QUEIMA_BENCH_VERBOSE) console.log(await page.inputValue("#f_Dt"), times[times.length - 1].toFixed(1), await page.evaluate(() => window.qmPlots[0].data[0].length));
    }
    times.sort((a, b) => a - b);
    const q = (f) => times[Math.min(times.length - 1, Math.floor(f * times.length))].toFixed(1);
    console.log(`edit-to-redraw over ${benchEdits} edits of Dt: median ${q(0.5)} ms, 90 % ${q(0.9)} ms, max ${q(1)} ms`);
  }

  // The README screenshot: the example kept in grey, Dt at 7.8 mm over it.
  await page.click("#unkeep");
  runs = await page.evaluate(() => window.qmRuns);
  await page.fill("#f_Dt", "0.008");
  await runsAfter(page, runs);
  await page.click("#keep");
  runs = await page.evaluate(() => window.qmRuns);
  await page.fill("#f_Dt", "0.0078");
  await runsAfter(page, runs);
  const shot = path.join(build, "studio.png");
  await page.screenshot({ path: shot });
  if (process.env.QUEIMA_UPDATE_SCREENSHOT === "1") fs.copyFileSync(shot, path.join(source, "docs/studio.png"));
  console.log("screenshot: " + shot);

  // The report from file:// with the network off.
  await page.click("#report");
  await page.waitForFunction(() => window.qmReport, null, { timeout: 15000 });
  const reportFile = path.join(work, await page.evaluate(() => window.qmReport));
  // The report is of the case on the page: queima's table of that case.
  fs.writeFileSync(path.join(work, "casos/shot.txt"), exampleText.toString("latin1").replace("0.008 ::", "0.0078 ::"), "latin1");
  queimaFigures("casos/shot.txt");
  const rows = fs.readFileSync(path.join(work, "output/Motor exemplo KNSu.txt"), "latin1").split("\n").filter((l) => l && l[0] !== "#").length;
  const offline = await context.newPage();
  await context.setOffline(true);
  let requests = 0;
  offline.on("request", (r) => { if (!r.url().startsWith("file:")) requests++; });
  await offline.goto("file://" + reportFile);
  await offline.waitForSelector("body[data-drawn]", { timeout: 10000 });
  const drawn = await offline.evaluate(() => {
    const plots = window.qmPlots || [];
    const canvas = document.querySelector("#charts canvas");
    const px = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let inked = 0;
    for (let i = 3; i < px.length; i += 4) if (px[i] !== 0) inked++;
    return { plots: plots.length, points: plots.map((p) => p.data[0].length), inked: inked };
  });
  check(drawn.plots >= 18, `the report drew ${drawn.plots} charts`);
  check(drawn.points.every((n) => n === rows), `each chart has the table's ${rows} points`);
  check(drawn.inked > 1000, `the first chart's canvas is not blank (${drawn.inked} pixels drawn)`);
  check(requests === 0, "the report made no request");
} catch (e) {
  console.log("FAIL  " + (e && e.stack ? e.stack : e));
  failures++;
} finally {
  await context.close();
  // Ctrl-C stops the server cleanly.
  const exited = new Promise((r) => server.on("exit", (code, signal) => r({ code, signal })));
  server.kill("SIGINT");
  const end = await exited;
  check(end.code === 0, `Ctrl-C stopped the server with status ${end.code}${end.signal ? " (" + end.signal + ")" : ""}`);
  fs.rmSync(work, { recursive: true, force: true });
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log(failures === 0 ? "browser test: passed" : `browser test: ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
