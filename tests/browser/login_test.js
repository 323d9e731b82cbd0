// A manager's visit in headless Chromium: type the name and password into
// statwell's login form, submit, follow a protected report from the menu
// and read its table cells, then log out and find the report's link
// refused. statwell runs under lighttpd against
// sample_proxy, started by tests/web/serve.py. A screenshot of each page is
// saved under BUILD_DIR/artifacts/browser/ (or $BROWSER_ARTIFACTS).
//
//   node login_test.js BUILD_DIR
//
// With WINDOWS_STATWELL naming a statwell.exe (and TARGET_RUNNER the Wine
// runner), lighttpd runs that one under Wine: the same visit through the
// Windows program.
//
// The browser is Debian's chromium: $CHROMIUM, or chromium on PATH.
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { startSite, openBrowser } = require('./browser_site');

async function main() {
  const buildDir = path.resolve(process.argv[2] || 'build');
  const artifacts = process.env.BROWSER_ARTIFACTS || path.join(buildDir, 'artifacts', 'browser');
  fs.mkdirSync(artifacts, { recursive: true });

  const { site, stop } = await startSite(buildDir);
  let browser;
  try {
    browser = await openBrowser();
    const context = browser.context;
    const page = context.pages()[0] || await context.newPage();
    const dialogs = [];
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.message());
      dialog.dismiss();
    });

    // The login form, filled in as a manager would.
    await page.goto(site.url);
    assert.strictEqual(await page.title(), 'Cache Manager Interface');
    await page.fill('input[name="host"]', '127.0.0.1');
    await page.fill('input[name="port"]', String(site.proxy_port));
    await page.fill('input[name="user_name"]', site.manager);
    await page.fill('input[name="passwd"]', site.password);
    await page.screenshot({ path: path.join(artifacts, '1-login.png'), fullPage: true });
    await Promise.all([page.waitForResponse((reply) => reply.request().method() === 'POST'),
      page.click('input[type="submit"]')]);
    await page.waitForLoadState('load');

    // The menu: the protected report is offered as a red link.
    await page.waitForFunction(() => document.title.endsWith(': menu'));
    assert.strictEqual(await page.title(), 'Statwell@127.0.0.1: menu');
    const red = page.locator('li a font[color="#FF0000"]', { hasText: 'Cache Client List' });
    assert.strictEqual(await red.count(), 1);
    await page.screenshot({ path: path.join(artifacts, '2-menu.png'), fullPage: true });
    await Promise.all([page.waitForURL(/operation=clients/, { waitUntil: 'load' }), red.click()]);

    // The protected report, rendered as a table; hostile text stays text.
    assert.strictEqual(await page.title(), 'Statwell@127.0.0.1: clients');
    assert(!page.url().includes('passwd'), 'the password must not travel in the address');
    assert(!decodeURIComponent(page.url()).includes(site.password), 'the password must not be readable in the address');
    const rows = await page.$$eval('table tr', (trs) => trs.map((tr) => Array.from(tr.cells, (cell) =>
      [cell.tagName.toLowerCase(), cell.colSpan, cell.getAttribute('align'), cell.textContent])));
    assert.deepStrictEqual(rows[0].map((cell) => cell[3]),
      ['Address', 'Name', 'Requests', 'Hit ratio', 'Last URL']);
    assert(rows[0].every((cell) => cell[0] === 'th' && cell[2] === 'center'));
    assert.deepStrictEqual(rows[2], [
      ['td', 1, 'right', '192.168.10.12'], ['td', 1, 'left', 'bob'], ['td', 1, 'right', '311'],
      ['td', 1, 'right', '12.0'], ['td', 1, 'left', 'http://news.example/?q=<script>alert(1)</script>&x=1']]);
    assert.strictEqual(rows[3][1][3], '<i>carol</i>');
    // The page declares UTF-8, so the browser shows the proxy's UTF-8 text
    // as written rather than as windows-1252 mojibake.
    assert.strictEqual(await page.evaluate(() => document.characterSet), 'UTF-8');
    assert.deepStrictEqual([rows[4][1][3], rows[4][4][3]], ['Jürgen Müller', 'http://straße.example/Grüße']);
    // No markup of the proxy's: the one script is statwell's own sorter.
    assert.strictEqual(await page.locator('table i').count(), 0);
    const ownScript = fs.readFileSync(path.join(__dirname, '..', '..', 'statwell', 'pages', 'sort_tables.js'), 'utf8');
    assert.deepStrictEqual(await page.$$eval('script', (scripts) => scripts.map((s) => s.textContent)), [ownScript]);
    assert.deepStrictEqual(dialogs, []);
    await page.screenshot({ path: path.join(artifacts, '3-report.png'), fullPage: true });

    // Log out ends the session: the login form says so, and the report's
    // address, token and all, opens no report any more.
    const reportUrl = page.url();
    await Promise.all([page.waitForURL(/operation=logout/, { waitUntil: 'load' }),
      page.click('p.logout a')]);
    assert.strictEqual(await page.title(), 'Cache Manager Interface');
    assert.strictEqual(await page.textContent('p.notice'),
      'You have logged out: the links of that session no longer open.');
    assert.strictEqual(await page.inputValue('input[name="user_name"]'), site.manager);
    await page.screenshot({ path: path.join(artifacts, '4-logged-out.png'), fullPage: true });
    await page.goto(reportUrl);
    assert.strictEqual(await page.title(), 'Cache Manager Interface');
    assert.strictEqual(await page.textContent('p.notice'),
      'Your session has ended (expired, logged out, or made for another proxy); log in again.');
    assert.strictEqual(await page.locator('table tr td', { hasText: '192.168.10.12' }).count(), 0);
    await page.goBack();
    assert.strictEqual(await page.locator('table tr td', { hasText: '192.168.10.12' }).count(), 0,
      'going back shows no report of the ended session');
    console.log('browser test passed; screenshots in ' + artifacts);
  } finally {
    if (browser) await browser.close();
    await stop();
  }
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
