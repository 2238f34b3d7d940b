// Shared set-up for the page tests: the real `ondrava --http` on a free port
// with a private home folder (so the stored settings start empty), and
// Debian's Chromium driven through playwright-core.
//
// Environment (set by tests/browser/run): ONDRAVA_BINARY, ONDRAVA_BROWSER_MODULES
// (the folder holding node_modules), ONDRAVA_SCREENSHOT_DIR, ONDRAVA_CHROMIUM
// (default /usr/bin/chromium), ONDRAVA_SOURCE_DIR, ONDRAVA_DATA_DIR.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

export const SOURCE_DIR = process.env.ONDRAVA_SOURCE_DIR || path.resolve(import.meta.dirname, '../..');
export const FIXTURES = path.join(SOURCE_DIR, 'tests', 'fixtures', 'browser');

function need(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the page tests through tests/browser/run`);
  return value;
}

function loadPlaywright() {
  const modules = need('ONDRAVA_BROWSER_MODULES');
  const require = createRequire(path.join(modules, 'package.json'));
  try {
    return require('playwright-core');
  } catch (e) {
    throw new Error(`playwright-core is not installed in ${modules} (the build installs it with ` +
                    `npm ci from tests/browser/package-lock.json): ${e.message}`);
  }
}

// A free port below the kernel's ephemeral range: ports handed out by
// bind(0), and the local ends of outgoing connections, come from that range,
// so other tests running beside these (and the browser's own connections)
// never pick the same one between our check and the service's bind.
function canBind(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

async function freePort() {
  for (let i = 0; i < 200; i++) {
    const port = 20000 + Math.floor(Math.random() * 10000);
    if (await canBind(port) && await canBind(port + 1) && await canBind(port + 2)) return port;
  }
  throw new Error('no free port between 20000 and 30000');
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One service process. The port is taken from the service's own log line,
// since it moves to the next port when the chosen one was taken meanwhile.
export async function startService(name) {
  const binary = need('ONDRAVA_BINARY');
  const home = fs.mkdtempSync(path.join(os.tmpdir(), `ondrava-browser-${name}-`));
  const port = await freePort();
  // The service's access token: the page reads it from its address's
  // fragment, direct requests send it as a bearer token.
  const token = `browser-${name}-${process.pid}-${Date.now()}`;
  const child = spawn(binary, ['--http', '--port', String(port), '--log-level', 'INFO'], {
    env: { ...process.env, HOME: home, ONDRAVA_TOKEN: token },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  const bound = new Promise((resolve, reject) => {
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (chunk) => {
      log += chunk;
      const m = /HTTP JSON-RPC server listening on http:\/\/127\.0\.0\.1:(\d+)\/rpc/.exec(log);
      if (m) resolve(Number(m[1]));
    });
    child.once('exit', (code) => reject(new Error(`ondrava exited with ${code} before serving:\n${log}`)));
  });
  const timeout = sleep(20000).then(() => {
    throw new Error(`ondrava did not report its address within 20 s:\n${log}`);
  });
  const actual = await Promise.race([bound, timeout]);
  const url = `http://127.0.0.1:${actual}`;
  for (let i = 0; ; i++) {
    try {
      const r = await fetch(`${url}/health`);
      if (r.status === 200) break;
    } catch (e) {
      if (i > 100) throw e;
    }
    await sleep(100);
  }
  let seq = 0;
  return {
    url,
    // The page's address with the token, as the service prints it.
    page: `${url}/#token=${token}`,
    token,
    home,
    log: () => log,
    // A request straight to the service, as the page would send it.
    async rpc(method, params = {}) {
      const r = await fetch(`${url}/rpc`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
        body: JSON.stringify({ id: ++seq, method, params }),
      });
      return r.json();
    },
    async stop() {
      if (child.exitCode === null) {
        const gone = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await Promise.race([gone, sleep(5000)]);
        if (child.exitCode === null) child.kill('SIGKILL');
      }
      fs.rmSync(home, { recursive: true, force: true });
      // Under the sanitizers a finding ends up in the service's own output.
      const finding = /(AddressSanitizer|LeakSanitizer|runtime error:)[^\n]*/.exec(log);
      if (finding) throw new Error(`the service reported: ${finding[0]}\n${log.slice(-4000)}`);
    },
  };
}

export async function launchBrowser() {
  const executablePath = process.env.ONDRAVA_CHROMIUM || '/usr/bin/chromium';
  if (!fs.existsSync(executablePath)) {
    throw new Error(`Chromium not found at ${executablePath}: install the Debian package chromium ` +
                    '(scripts/install-deps does), or set ONDRAVA_SKIP_BROWSER_TESTS=1 to leave these tests out');
  }
  const { chromium } = loadPlaywright();
  return chromium.launch({
    executablePath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--disable-dev-shm-usage'],
  });
}

// A fresh browser context (no cookies, its own language) on the page. Script
// errors of the page are collected so a test can insist there were none.
export async function openPage(browser, service, { locale = 'en-US', viewport } = {}) {
  // Reduced motion: the page drops its transitions, so computed styles are
  // final as soon as a class changes.
  const context = await browser.newContext({
    locale, reducedMotion: 'reduce', viewport: viewport || { width: 1100, height: 820 },
  });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  page.requested = [];
  page.on('request', (r) => page.requested.push(r.url()));
  await page.goto(service.page);
  await page.waitForSelector('html[data-ready="true"]');
  return page;
}

export async function screenshot(page, name) {
  const dir = process.env.ONDRAVA_SCREENSHOT_DIR;
  if (!dir) return;
  fs.mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: path.join(dir, `${name}.png`), fullPage: false });
}

export async function acceptTerms(service) {
  const answer = await service.rpc('config', { action: 'set', key: 'disclaimer_accepted', value: true });
  if (answer.error) throw new Error(`config set failed: ${JSON.stringify(answer.error)}`);
}

// Computed style of the first element matching a selector.
export function style(page, selector, property) {
  return page.$eval(selector, (el, p) => getComputedStyle(el).getPropertyValue(p), property);
}

// Waits out a style transition: until the computed value is the expected one
// (the assertion after it then reports the value actually reached).
export async function settledStyle(page, selector, property, expected) {
  try {
    await page.waitForFunction(([sel, p, want]) =>
      getComputedStyle(document.querySelector(sel)).getPropertyValue(p) === want,
    [selector, property, expected], { timeout: 3000 });
  } catch {
    // fall through: the caller's assertion shows the difference
  }
  return style(page, selector, property);
}

// Colours as the browser reports them.
export function rgb(hex) {
  const n = parseInt(hex.slice(1), 16);
  return `rgb(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255})`;
}

// Answers the page's requests for one method with a canned response (the
// others reach the service), and records the params of each such request.
export async function stubMethod(page, method, answer) {
  const seen = [];
  await page.route('**/rpc', async (route) => {
    const body = JSON.parse(route.request().postData() || '{}');
    if (body.method !== method) return route.continue();
    seen.push(body.params);
    const reply = typeof answer === 'function' ? await answer(body.params) : answer;
    return route.fulfill({
      status: 200,
      contentType: 'application/json; charset=utf-8',
      body: JSON.stringify({ id: body.id, ...reply }),
    });
  });
  return seen;
}
