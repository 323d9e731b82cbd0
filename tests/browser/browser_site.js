// What the browser tests share: Debian's chromium driven through
// playwright-core, and statwell under lighttpd against sample_proxy,
// started by tests/web/serve.py.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');

// The browser: $CHROMIUM, or chromium on PATH.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(folder, 'chromium');
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch (_) {
      // not in this folder
    }
  }
  throw new Error('chromium not found: install it (scripts/setup.sh) or set CHROMIUM');
}

function loadPlaywright() {
  try {
    return require('playwright-core');
  } catch (_) {
    throw new Error('playwright-core is missing: run "npm ci" in ' + __dirname);
  }
}

// Starts sample_proxy and lighttpd through the Python harness, statwell
// allowed to contact the sample proxy and the loopback ports in
// proxyPorts; resolves to the site's description and a function that
// stops both.
function startSite(buildDir, proxyPorts = []) {
  const serve = path.join(__dirname, '..', 'web', 'serve.py');
  const child = childProcess.spawn('python3', [serve, buildDir, ...proxyPorts.map(String)],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    lines.once('line', (line) => {
      const stop = async () => {
        child.stdin.end();
        const code = await exited;
        if (code !== 0) throw new Error('the web harness reported a failure (exit ' + code + ')');
      };
      resolve({ site: JSON.parse(line), stop });
    });
    exited.then((code) => reject(new Error('the web harness ended early (exit ' + code + ')')));
  });
}

// Opens headless chromium with a throwaway profile, reaching nothing but
// the addresses it is sent to; resolves to the context and a function
// that closes it and removes the profile.
async function openBrowser() {
  const { chromium } = loadPlaywright();
  const executablePath = findChromium();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'statwell-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-proxy-server'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, { executablePath, args, headless: true });
  } catch (error) {
    fs.rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

module.exports = { findChromium, loadPlaywright, startSite, openBrowser };
