// The web build in headless Chromium, as a phone player meets it (390x844, touch, device
// pixel ratio 2), checked against a native headless run of the same finger script.
//
//   node web/test/browser-test.mjs --build build-web --native build/tints
//
// Screenshots of each step go to <build>/browser-test/. Exits 1 if a check failed.
// Needs playwright-core from scripts/web-deps.sh's cache and Debian's chromium.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

import { serve } from '../serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const argv = process.argv.slice(2);
const arg = (name, fallback) => {
  const i = argv.indexOf(name);
  return i >= 0 && i + 1 < argv.length ? argv[i + 1] : fallback;
};
const buildDir = resolve(arg('--build', join(root, 'build-web')));
const nativeTints = resolve(arg('--native', join(root, 'build/tints')));
const cache = process.env.TINTS_WEB_CACHE || join(process.env.HOME || '/root', '.cache/tints-web');
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const shotDir = join(buildDir, 'browser-test');
mkdirSync(shotDir, { recursive: true });

let playwright;
try {
  playwright = createRequire(join(cache, 'npm') + '/')('playwright-core');
} catch {
  console.error(`browser-test: playwright-core not found in ${cache}/npm: run scripts/web-deps.sh`);
  process.exit(1);
}

// The budgets the page must keep.
const MAX_TRANSFER_GZIP = 2 * 1024 * 1024;
const MAX_FIRST_FRAME_MS = 1500;
const MAX_LOGIC_RATIO = 2;
// The stored solution played in the browser and natively, and how long to play it.
const SOLUTION_LEVEL = 1;
const SOLUTION_SECONDS = 27;
// The logic time: the same replay played over LOGIC_PASSES times in each of LOGIC_VISITS
// page visits, with a native run of as many passes before each visit and after the last.
// On each side the fastest pass after a run's first counts (the first runs V8's baseline
// code, not yet optimised, and a busy machine only ever adds time). A busy moment on a
// shared machine can slow all of one visit's passes, so one visit alone is not enough.
const LOGIC_PASSES = 20;
const LOGIC_VISITS = 3;

const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };

let failures = 0;
// Timing budgets are measured and reported, never failed on: a loaded machine is slow,
// not wrong (speed goals live in benchmarks). Sizes are checked.
const budgets = [];
function budget(ok, what, detail) {
  console.log(`${ok ? 'ok  ' : 'OVER'} ${what}: ${detail}`);
  budgets.push(`${ok ? 'within' : 'OVER'}: ${what}: ${detail}`);
}
function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  if (!ok) failures++;
  return ok;
}

// The step's screenshot, and how many distinct colours it holds (a blank page has one).
async function shoot(page, name) {
  const file = join(shotDir, name + '.png');
  const png = await page.screenshot({ path: file });
  return page.evaluate(async (b64) => {
    const blob = await (await fetch('data:image/png;base64,' + b64)).blob();
    const bitmap = await createImageBitmap(blob);
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = c.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    const d = g.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const colours = new Set();
    for (let i = 0; i < d.length; i += 4 * 97) colours.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return { width: bitmap.width, height: bitmap.height, colours: colours.size };
  }, png.toString('base64'));
}

const state = (page) => page.evaluate(() => JSON.parse(JSON.stringify(window.tints)));
const waitFor = (page, fn, arg, timeout = 30000) => page.waitForFunction(fn, arg, { timeout, polling: 50 });

// A touch held down (touchStart) until touchEnd; one DevTools session per page keeps it.
const sessions = new WeakMap();
async function touch(page, type, x, y) {
  if (!sessions.has(page)) sessions.set(page, await page.context().newCDPSession(page));
  await sessions.get(page).send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 1 }] });
}

// A native headless run of the finger script with the given extra flags: its standard output.
function nativeRun(level, input, seconds, flags, read) {
  const dir = mkdtempSync(join(tmpdir(), 'tints-web-test-'));
  try {
    const out = execFileSync(nativeTints, ['--headless', '--no-ads', '--level', String(level), '--input', input,
      '--seconds', String(seconds), '--data-dir', join(dir, 'data'), ...flags(dir)], { encoding: 'utf8' });
    return read(dir, out);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
const nativeTrace = (level, input, seconds) => nativeRun(level, input, seconds,
  (dir) => ['--trace', join(dir, 'trace.jsonl')], (dir) => readFileSync(join(dir, 'trace.jsonl'), 'utf8'));
const logicMs = (line) => {
  const m = /game logic per frame: ([0-9.]+) ms/.exec(line || '');
  return m ? Number(m[1]) : null;
};
const nativeLogicMs = (level, input, seconds) => nativeRun(level, input, seconds,
  () => ['--show-fps', '--passes', String(LOGIC_PASSES)], (dir, out) => logicMs(out));

async function main() {
  // Transfer: what a browser downloads, gzip-compressed as the server sends it.
  let transfer = 0;
  const sizes = {};
  for (const f of ['tints.html', 'tints.js', 'tints.wasm', 'tints.data', 'ads_config.txt']) {
    const raw = readFileSync(join(buildDir, f));
    sizes[f] = { raw: raw.length, gzip: gzipSync(raw, { level: 9 }).length };
    transfer += sizes[f].gzip;
  }
  console.log('sizes (bytes, raw / gzip):',
    Object.entries(sizes).map(([f, s]) => `${f} ${s.raw} / ${s.gzip}`).join(', '));
  check(transfer <= MAX_TRANSFER_GZIP, 'page transfer within 2 MB gzip', `${(transfer / 1024).toFixed(0)} KiB`);

  const requests = [];
  const server = await serve(buildDir, 0, (url) => requests.push(url));
  const origin = `http://127.0.0.1:${server.address().port}`;
  // The logic timing's pages, cross-origin isolated for a clock fine enough to time one
  // pass by (5 us; otherwise 100 us, 3 % of a pass).
  const timingServer = await serve(buildDir, 0, () => {}, { isolated: true });
  const timingOrigin = `http://127.0.0.1:${timingServer.address().port}`;
  const browser = await playwright.chromium.launch({
    executablePath: chromiumPath,
    args: ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist',
           ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])],
  });
  const offOrigin = [];
  const consoles = new WeakMap();
  const watch = (page) => {
    consoles.set(page, []);
    page.on('console', (m) => consoles.get(page).push(m.text()));
    page.on('request', (r) => {
      const u = r.url();
      const own = [origin + '/', timingOrigin + '/', 'data:', 'blob:'];
      if (!own.some((start) => u.startsWith(start))) offOrigin.push(u);
    });
    page.on('pageerror', (e) => { console.log('page error:', e.stack || e.message); failures++; });
  };

  try {
    // 1. First visit: loads and draws, a tap starts level 1's intro, a held touch twists.
    {
      const context = await browser.newContext(PHONE);
      // A phone browser's rule: sound starts suspended, and only a gesture resumes it, a
      // touch on its release, not its start (headless Chromium lets sound run at once,
      // whatever its autoplay flag says).
      await context.addInitScript(() => {
        const Real = window.AudioContext;
        if (!Real) return;
        let gesture = false;
        for (const type of ['touchend', 'pointerup', 'mousedown', 'keydown', 'click'])
          window.addEventListener(type, () => { gesture = true; setTimeout(() => { gesture = false; }, 0); }, true);
        window.AudioContext = window.webkitAudioContext = class extends Real {
          constructor(...args) { super(...args); this.suspend(); }
          resume() { return gesture ? super.resume() : Promise.resolve(); }
        };
      });
      const page = await context.newPage();
      watch(page);
      // The consent dialog is answered by the flag, so the first tap is the game's.
      await page.goto(origin + '/?consent=ads=0,analytics=1');
      await waitFor(page, () => window.tints.page.firstFrameMs !== null);
      await page.waitForTimeout(500);
      let s = await state(page);
      const firstFrame = s.page.firstFrameMs;
      budget(firstFrame <= MAX_FIRST_FRAME_MS, 'first interactive frame within 1.5 s',
        `${firstFrame.toFixed(0)} ms (runtime ready ${s.page.runtimeMs.toFixed(0)} ms, game set up ${s.page.startedMs.toFixed(0)} ms)`);
      const shot = await shoot(page, '01-loaded');
      check(shot.width === 780 && shot.height === 1688, 'drawn at device pixel ratio 2', `${shot.width}x${shot.height}`);
      check(shot.colours > 50, 'the page draws the game', `${shot.colours} colours`);
      check(s.Level === 1 && s.IntroAnim === -1, 'level 1 waits for the first tap', `Level ${s.Level} IntroAnim ${s.IntroAnim}`);
      const scroll = await page.evaluate(() => {
        window.scrollTo(0, 500);
        return { y: window.scrollY, touchAction: getComputedStyle(document.getElementById('canvas')).touchAction,
                 select: getComputedStyle(document.body).userSelect };
      });
      check(scroll.y === 0 && scroll.touchAction === 'none' && scroll.select === 'none',
        'no scrolling, touch-action none, no selection', JSON.stringify(scroll));

      const audio = () => page.evaluate(() => {
        const ctx = window.Module && Module.SDL2 && Module.SDL2.audioContext;
        return ctx ? ctx.state : 'no audio context';
      });
      const audioBefore = await audio();
      await page.touchscreen.tap(195, 600);
      await waitFor(page, () => window.tints.IntroAnim >= 0 && window.tints.Moving !== -1);
      s = await state(page);
      check(true, 'a tap starts level 1\'s intro', `IntroAnim ${s.IntroAnim} Moving ${s.Moving}`);
      await waitFor(page, () => Module.SDL2.audioContext.state === 'running', null, 5000).catch(() => {});
      const audioAfter = await audio();
      check(audioBefore === 'suspended' && audioAfter === 'running', 'sound starts with the first touch',
        `audio ${audioBefore} -> ${audioAfter}`);
      await page.waitForTimeout(1500);
      await shoot(page, '02-intro');

      await touch(page, 'touchStart', 195, 600);
      const twisting = await waitFor(page, () => window.tints.OndulateStep === 1, null, 10000).then(() => true, () => false);
      const x0 = (await state(page)).Char1_x;
      // Until the pair moves, not a fixed sample: a busy machine can stall the page longer.
      await waitFor(page, (x) => window.tints.Char1_x !== x, x0, 10000).catch(() => {});
      s = await state(page);
      await shoot(page, '03-twist');
      await touch(page, 'touchEnd');
      check(twisting && s.Char1_x !== x0, 'a held touch twists the pair',
        `OndulateStep ${s.OndulateStep}, Char1_x ${x0} -> ${s.Char1_x}`);

      // 4. A hidden tab pauses the game, and it stays paused until a tap.
      const setHidden = (hidden) => page.evaluate((h) => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
      await setHidden(true);
      await page.waitForTimeout(300);
      const t0 = (await state(page)).t;
      await page.waitForTimeout(1000);
      const t1 = (await state(page)).t;
      await setHidden(false);
      await page.waitForTimeout(1000);
      const t2 = (await state(page)).t;
      await shoot(page, '04-paused');
      check(t1 === t0 && t2 === t0, 'a hidden tab pauses the game until a tap', `t ${t0} -> ${t1} -> ${t2}`);
      await page.touchscreen.tap(195, 600);
      await waitFor(page, (t) => window.tints.t > t, t2, 10000).catch(() => {});
      const t3 = (await state(page)).t;
      check(t3 > t2, 'a tap wakes it', `t ${t3}`);

      // 5. Landscape: the drawing follows the rotation and fills the screen (the game shows
      //    more at the sides, its UI in a centred column), with no bars.
      await page.setViewportSize({ width: 844, height: 390 });
      await page.waitForTimeout(1500);
      const wide = await shoot(page, '05-landscape');
      const canvas = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
      check(canvas[0] === 1688 && canvas[1] === 780, 'the canvas follows the rotation', canvas.join('x'));
      check(wide.colours > 50 && wide.width === 1688 && wide.height === 780, 'landscape draws the game',
        `${wide.width}x${wide.height}, ${wide.colours} colours`);
      await context.close();
    }

    // 6. A stored solution plays to its reward landing with the native trace, byte for byte;
    //    then a reload opens the next level with the coins kept.
    {
      const solution = `assets/solutions/level_${String(SOLUTION_LEVEL).padStart(2, '0')}.txt`;
      const native = { trace: nativeTrace(SOLUTION_LEVEL, join(root, solution), SOLUTION_SECONDS) };
      const context = await browser.newContext(PHONE);
      const page = await context.newPage();
      watch(page);
      await page.goto(`${origin}/?level=${SOLUTION_LEVEL}&input=/${solution}&seconds=${SOLUTION_SECONDS}` +
                      '&no-ads&consent=ads=0,analytics=1&trace=/tmp/trace.jsonl&log=/tmp/log.txt');
      // The picture while the landing's summary shows: once the run ends the canvas is black.
      const shownAt = SOLUTION_SECONDS - 1.5;
      await waitFor(page, (t) => window.tints.t >= t || window.tints.page.ended, shownAt, 240000);
      const landed = await shoot(page, '06-solution-landing');
      await waitFor(page, () => window.tints.page.ended, null, 240000);
      const s = await state(page);
      check(landed.colours > 50, 'the landing is drawn', `${landed.colours} colours`);
      const trace = await page.evaluate(() => Module.FS.readFile('/tmp/trace.jsonl', { encoding: 'utf8' }));
      const webLines = trace.split('\n'), nativeLines = native.trace.split('\n');
      let firstDiff = -1;
      for (let i = 0; i < Math.max(webLines.length, nativeLines.length); i++)
        if (webLines[i] !== nativeLines[i]) { firstDiff = i; break; }
      check(s.page.exitCode === 0, 'the solution run ends cleanly', `exit code ${s.page.exitCode}`);
      check(trace === native.trace, 'the browser trace is the native headless trace, byte for byte',
        firstDiff < 0 ? `${webLines.length - 1} frames` :
          `first difference at frame line ${firstDiff + 1}:\n  web    ${webLines[firstDiff]}\n  native ${nativeLines[firstDiff]}`);
      const log = await page.evaluate(() => Module.FS.readFile('/tmp/log.txt', { encoding: 'utf8' }));
      const landing = /rewardCol: (\S+)/.exec(log);
      check(landing !== null, 'the solution plays to its reward landing', landing ? landing[1] : 'no reward landing in the log');

      await waitFor(page, () => window.tints.page.savesFlushed > 0, null, 10000).catch(() => {});
      await page.goto(origin + '/');
      await waitFor(page, () => window.tints.page.firstFrameMs !== null && window.tints.Level !== undefined);
      const again = await state(page);
      await shoot(page, '07-reload');
      check(again.Level === SOLUTION_LEVEL + 1 && again.CoinsTotal === s.CoinsTotal && s.CoinsTotal > 0,
        'a reload opens the next level with the coins kept',
        `Level ${again.Level} CoinsTotal ${again.CoinsTotal} (before the reload: Level ${s.Level} CoinsTotal ${s.CoinsTotal})`);
      await context.close();

      // 7. Game logic per frame: the same headless replay, played over LOGIC_PASSES times in
      //    the page's wasm and natively, each pass's frame loop timed as one span (the
      //    browser's clock is too coarse for one frame), LOGIC_VISITS times in turns.
      const replay = join(root, solution);
      const nativeMs = [nativeLogicMs(SOLUTION_LEVEL, replay, SOLUTION_SECONDS)];
      const wasmMs = [];
      let isolated = true;
      for (let visit = 0; visit < LOGIC_VISITS; visit++) {
        const logic = await browser.newContext(PHONE);
        const bench = await logic.newPage();
        watch(bench);
        await bench.goto(`${timingOrigin}/?headless&no-ads&show-fps&level=${SOLUTION_LEVEL}&input=/${solution}` +
                         `&seconds=${SOLUTION_SECONDS}&passes=${LOGIC_PASSES}`);
        await waitFor(bench, () => window.tints.page.output.some((l) => /game logic per frame/.test(l)), null, 120000);
        wasmMs.push(logicMs((await state(bench)).page.output.find((l) => /game logic per frame/.test(l))));
        isolated = isolated && await bench.evaluate(() => window.crossOriginIsolated === true);
        await logic.close();
        nativeMs.push(nativeLogicMs(SOLUTION_LEVEL, replay, SOLUTION_SECONDS));
      }
      const fastest = (list) => (list.every((ms) => ms > 0) ? Math.min(...list) : null);
      const wasm = fastest(wasmMs), nativeFastest = fastest(nativeMs);
      const ratio = wasm && nativeFastest ? wasm / nativeFastest : Infinity;
      budget(ratio <= MAX_LOGIC_RATIO, 'game logic per frame in wasm within 2x native',
        `wasm ${wasm} ms, native ${nativeFastest} ms, ${ratio.toFixed(2)}x (fastest of passes 2-${LOGIC_PASSES} over ` +
        `${LOGIC_VISITS} visits and ${nativeMs.length} native runs; wasm by visit ${wasmMs.join(', ')}; ` +
        `native by run ${nativeMs.join(', ')}; page clock ${isolated ? '5 us' : '100 us, the page was not isolated'}; ` +
        `the drawn page's mean over its one pass: ${s.page.meanLogicMs.toFixed(3)} ms)`);
    }

    // 8. Where WebGL 2 is missing: a plain message, and the game is not started.
    {
      const context = await browser.newContext(PHONE);
      await context.addInitScript(() => {
        const getContext = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
          return type === 'webgl2' ? null : getContext.call(this, type, ...rest);
        };
      });
      const page = await context.newPage();
      watch(page);
      await page.goto(origin + '/');
      const shown = await waitFor(page, () => getComputedStyle(document.getElementById('message')).display !== 'none',
        null, 20000).then(() => true, () => false);
      await page.waitForTimeout(1000);
      const seen = await page.evaluate(() => ({ text: document.getElementById('message').innerText,
        webgl2: window.tints.page.webgl2, firstFrameMs: window.tints.page.firstFrameMs }));
      await shoot(page, '08-no-webgl2');
      check(shown && /needs WebGL 2/.test(seen.text) && !seen.webgl2 && seen.firstFrameMs === null,
        'without WebGL 2 the page says so and starts nothing', JSON.stringify(seen));
      await context.close();
    }

    // 9. Inside a portal's iframe: it loads, draws and takes touch.
    {
      const context = await browser.newContext(PHONE);
      const box = { left: 20, top: 110, width: 350, height: 620 };
      await context.route(origin + '/portal.html', (route) => route.fulfill({ contentType: 'text/html', body:
        '<!doctype html><meta name="viewport" content="width=device-width, initial-scale=1">' +
        '<body style="margin:0;background:#334;color:#fff;font:20px sans-serif"><p style="margin:40px 20px">A games portal</p>' +
        `<iframe src="/?consent=ads=0,analytics=1" style="position:absolute;left:${box.left}px;top:${box.top}px;` +
        `width:${box.width}px;height:${box.height}px;border:0"></iframe></body>` }));
      const page = await context.newPage();
      watch(page);
      await page.goto(origin + '/portal.html');
      const frame = await (await page.waitForSelector('iframe')).contentFrame();
      await frame.waitForFunction(() => window.tints && window.tints.page.firstFrameMs !== null, null,
        { timeout: 30000, polling: 50 });
      await page.waitForTimeout(500);
      const size = await frame.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
      await page.touchscreen.tap(box.left + box.width / 2, box.top + box.height * 0.7);
      const started = await frame.waitForFunction(() => window.tints.IntroAnim >= 0 && window.tints.Moving !== -1, null,
        { timeout: 10000, polling: 50 }).then(() => true, () => false);
      await page.waitForTimeout(1000);
      const shot = await shoot(page, '09-iframe');
      check(size[0] === box.width * 2 && size[1] === box.height * 2 && shot.colours > 50 && started,
        'inside an iframe the game loads, draws and takes a tap', `canvas ${size.join('x')}, ${shot.colours} colours, ` +
        `tap ${started ? 'started the intro' : 'did nothing'}`);
      await context.close();
    }

    // 10. IndexedDB refused (private browsing, a blocked site): the game plays without
    //     keeping saves and says so on the console.
    const refusals = [
      ['open throws', () => {
        IDBFactory.prototype.open = () => { throw new DOMException('The user denied permission.', 'SecurityError'); };
      }],
      ['open fails later', () => {
        IDBFactory.prototype.open = function () {
          const request = { error: new DOMException('A mutation operation was attempted.', 'InvalidStateError') };
          setTimeout(() => request.onerror && request.onerror.call(request, { target: request, preventDefault() {} }), 10);
          return request;
        };
      }],
    ];
    for (const [how, script] of refusals) {
      const context = await browser.newContext(PHONE);
      await context.addInitScript(script);
      const page = await context.newPage();
      watch(page);
      await page.goto(origin + '/?consent=ads=0,analytics=1');
      const drawn = await waitFor(page, () => window.tints.page.firstFrameMs !== null).then(() => true, () => false);
      await page.touchscreen.tap(195, 600);
      const plays = await waitFor(page, () => window.tints.IntroAnim >= 0 && window.tints.Moving !== -1, null, 10000)
        .then(() => true, () => false);
      const persistent = await page.evaluate(() => window.tints.page.persistent);
      await shoot(page, '10-no-indexeddb-' + how.replace(/ /g, '-'));
      const said = consoles.get(page).find((l) => /tints: .*IndexedDB/.test(l));
      check(drawn && plays && !persistent && said !== undefined, `IndexedDB refused (${how}): the game plays and says why`,
        said || 'no message on the console');
      await context.close();
    }

    check(offOrigin.length === 0, 'no request leaves the page\'s origin', offOrigin.slice(0, 3).join(' '));
    check(requests.some((u) => u.startsWith('/ads_config.txt')), 'the ad configuration comes from the page\'s origin');
  } finally {
    await browser.close();
    server.close();
    timingServer.close();
  }
  console.log('budgets:\n  ' + budgets.join('\n  '));
  console.log(failures ? `browser-test: ${failures} check(s) failed` : 'browser-test: all checks passed');
  console.log(`screenshots: ${shotDir}`);
  process.exit(failures ? 1 : 0);
}

main().catch((e) => {
  console.error('browser-test:', e && e.stack ? e.stack : e);
  process.exit(1);
});
