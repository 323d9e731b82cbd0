// statwell's pages on a desk and on a phone, in headless Chromium: the
// login form, the menu, a table report and an error page at 1280 and at
// 390 px wide, each saved as a screenshot under BUILD_DIR/artifacts/browser/;
// at 390 px no page scrolls sideways. The style element and the sort
// script run under the page's policy (no violation is reported), a click on
// a header cell sorts its table, numbers as numbers, and a second click
// reverses it; a table of more than 5000 rows is left alone. The refresh
// and "Log out" links do what they say.
//
//   node pages_test.js BUILD_DIR
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { startSite, openBrowser, startCannedServer } = require('./browser_site');

// The texts of a table's column, below its header row.
async function column(page, tableIndex, columnIndex) {
  return page.$$eval('table', (tables, [t, c]) => Array.from(tables[t].rows).slice(1)
    .map((row) => row.cells[c].textContent), [tableIndex, columnIndex]);
}

// The report of a stand-in proxy that holds two tables, of 5001 and of
// 5000 rows, below a header row each.
function longTablesReply() {
  const rows = (count) => Array.from({ length: count }, (_, i) => `r${i}\t${count - i}\n`).join('');
  return 'HTTP/1.0 200 OK\r\n\r\nLong tables\nName\tValue\n' + rows(5000) + 'between\nName\tValue\n' + rows(4999);
}

async function main() {
  const buildDir = path.resolve(process.argv[2] || 'build');
  const artifacts = path.join(buildDir, 'artifacts', 'browser');
  fs.mkdirSync(artifacts, { recursive: true });

  const long = await startCannedServer(longTablesReply());
  const longPort = long.address().port;
  const { site, stop } = await startSite(buildDir, [longPort]);
  let browser;
  try {
    browser = await openBrowser();
    const page = browser.context.pages()[0] || await browser.context.newPage();
    const violations = [];
    page.on('console', (message) => {
      if (/Content Security Policy|Refused to/.test(message.text())) violations.push(message.text());
    });
    const dialogs = [];
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.message());
      dialog.dismiss();
    });

    // The menu through a login, and its links to the report and out.
    const login = site.url + '?' + new URLSearchParams({
      host: '127.0.0.1', port: String(site.proxy_port), user_name: site.manager, passwd: site.password });
    await page.goto(login);
    const reportLink = await page.getAttribute('li a:has-text("Cache Client List")', 'href');
    const logout = await page.getAttribute('a:has-text("Log out")', 'href');
    const logoutParameters = new URLSearchParams(logout.split('?')[1]);
    assert.strictEqual(logoutParameters.get('operation'), 'logout');
    assert(logoutParameters.get('auth'), 'the Log out link carries the token whose session it ends');
    const pages = {
      login: site.url,
      menu: login,
      report: new URL(reportLink, site.url).href,
      error: site.url + '?host=127.0.0.1&port=1',
    };
    for (const width of [1280, 390]) {
      await page.setViewportSize({ width, height: 800 });
      for (const [name, url] of Object.entries(pages)) {
        await page.goto(url);
        await page.screenshot({ path: path.join(artifacts, `pages-${name}-${width}.png`), fullPage: true });
        // The style element applied: its policy hash is right.
        assert.match(await page.evaluate(() => getComputedStyle(document.body).fontFamily), /sans-serif/, name);
        if (width === 390) {
          const [scrollWidth, clientWidth] = await page.evaluate(() =>
            [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
          assert(scrollWidth <= clientWidth, `${name} at 390 px scrolls sideways: ${scrollWidth} > ${clientWidth}`);
        }
      }
    }

    // Sorting the client list by its requests, as numbers, then back.
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(pages.report);
    const before = await column(page, 0, 2);
    assert.deepStrictEqual(before, ['1402', '311', '57', '5']);
    await page.click('table >> nth=0 >> th:text("Requests")');
    assert.deepStrictEqual(await column(page, 0, 2), ['5', '57', '311', '1402']);
    assert.strictEqual(await page.getAttribute('th:text("Requests")', 'aria-sort'), 'ascending');
    await page.click('table >> nth=0 >> th:text("Requests")');
    assert.deepStrictEqual(await column(page, 0, 2), ['1402', '311', '57', '5']);
    await page.click('table >> nth=0 >> th:text("Name")');
    assert.deepStrictEqual(await column(page, 0, 1), ['<i>carol</i>', 'alice', 'bob', 'Jürgen Müller']);

    // Of two tables, the one of more than 5000 rows is left unsorted.
    await page.goto(site.url + `?host=127.0.0.1&port=${longPort}&operation=long`);
    const tables = await page.$$eval('table', (all) => all.map((t) => [t.rows.length, t.className]));
    assert.deepStrictEqual(tables, [[5001, ''], [5000, 'sortable']]);

    // A refresh link gives a page that reloads itself after that time.
    await page.goto(pages.report);
    await Promise.all([page.waitForURL(/refresh=10/), page.click('a:has-text("10 s")')]);
    assert.strictEqual(await page.getAttribute('meta[http-equiv="refresh"]', 'content'), '10');
    assert.strictEqual(await page.title(), 'Statwell@127.0.0.1: clients');

    // Log out: the login form with the proxy and the name filled in.
    await Promise.all([page.waitForURL(/operation=logout/), page.click('a:has-text("Log out")')]);
    assert.strictEqual(await page.title(), 'Cache Manager Interface');
    assert.strictEqual(await page.textContent('p.notice'),
      'You have logged out: the links of that session no longer open.');
    assert.strictEqual(await page.inputValue('input[name="user_name"]'), site.manager);
    assert.strictEqual(await page.inputValue('input[name="port"]'), String(site.proxy_port));

    assert.deepStrictEqual(violations, []);
    assert.deepStrictEqual(dialogs, []);
    console.log('browser pages test passed; screenshots in ' + artifacts);
  } finally {
    if (browser) await browser.close();
    await stop();
    long.close();
  }
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
