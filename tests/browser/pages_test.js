// statwell's pages on a desk and on a phone, in headless Chromium: the
// login form, the menu, a table report and an error page at 1280 and at
// 390 px wide, each saved as a screenshot under BUILD_DIR/artifacts/browser/;
// at 390 px no page scrolls sideways. The style element and the sort
// script run under the page's policy (no violation is reported), a click on
// a header cell sorts its table, numbers as numbers, and a second click
// reverses it; a table of more than 20000 rows is left unsorted. 5000 rows of
// 4 KB cells that share a prefix sort in 300 ms, and a table of more than
// 20 rows gets a filter box, which filters 50000 rows in 200 ms (each time
// measured here, in this run, from the click or the typing on). The refresh and "Log out" links do what
// they say. The times asserted are the script's own work; the times
// with the browser's layout of the changed table are printed beside them.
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

// The report of a stand-in proxy that holds three tables, of 20001, of
// 20000 and of 50001 rows, below a header row each.
function longTablesReply() {
  const rows = (count) => Array.from({ length: count }, (_, i) => `r${i}\t${count - i}\n`).join('');
  return 'HTTP/1.0 200 OK\r\n\r\nLong tables\nName\tValue\n' + rows(20000) + 'between\nName\tValue\n' +
    rows(19999) + 'and\nName\tValue\n' + rows(50000);
}

// A report of 5000 rows whose first cells are 4 KB long and differ only in
// their last characters.
function wideCellsReply() {
  const prefix = 'http://cache.example/' + 'p'.repeat(4000);
  const rows = Array.from({ length: 4999 }, (_, i) => `${prefix}${String((i * 7919) % 4999).padStart(5, '0')}\t${i}\n`);
  return 'HTTP/1.0 200 OK\r\n\r\nWide cells\nURL\tNumber\n' + rows.join('');
}

// Clicks the first header cell of the page's table; gives the time that
// the click took (the sort) and the time until the page had laid out the
// sorted table, in ms.
function timedSortClick(page) {
  return page.evaluate(() => {
    const cell = document.querySelector('table th');
    const start = performance.now();
    cell.click();
    const sorted = performance.now();
    void document.body.offsetHeight;
    return [sorted - start, performance.now() - start];
  });
}

// Types the text into the filter box of table number index, which the
// manager clicked into before; gives the time that the typing took (the
// filter) and the time until the page had laid out the filtered table,
// in ms.
function timedFilter(page, index, text) {
  return page.evaluate(([i, value]) => {
    const box = document.querySelectorAll('.filter input')[i];
    box.focus();
    const start = performance.now();
    box.value = value;
    box.dispatchEvent(new Event('input'));
    const filtered = performance.now();
    void document.body.offsetHeight;
    return [filtered - start, performance.now() - start];
  }, [index, text]);
}

// The times as "own; with layout" pairs.
function shownTimes(times) {
  return times.map(([own, laid]) => own.toFixed(1) + '; ' + laid.toFixed(1)).join(' | ');
}

async function main() {
  const buildDir = path.resolve(process.argv[2] || 'build');
  const artifacts = path.join(buildDir, 'artifacts', 'browser');
  fs.mkdirSync(artifacts, { recursive: true });

  const long = await startCannedServer(longTablesReply());
  const longPort = long.address().port;
  const wide = await startCannedServer(wideCellsReply());
  const widePort = wide.address().port;
  const { site, stop } = await startSite(buildDir, [longPort, widePort]);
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

    // Where the page stands, the menu's legend, the error page's ways on,
    // the login form's marks for password managers, and the dark style.
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(pages.report);
    assert.strictEqual(await page.textContent('.page-links .where'), `127.0.0.1:${site.proxy_port} \u00b7 clients`);
    await page.goto(pages.menu);
    assert.strictEqual(await page.textContent('.page-links .where'), `127.0.0.1:${site.proxy_port} \u00b7 menu`);
    assert.match(await page.textContent('.legend'), /red reports are protected.*"\(disabled\)" and "\(hidden\)"/);
    await page.goto(pages.error);
    assert.deepStrictEqual(await page.$$eval('.page-links a', (links) => links.map((a) => a.textContent)),
      ['Try again']);
    await page.goto(new URL(reportLink.replace(/operation=clients/, 'operation=a%20b'), site.url).href);
    assert.strictEqual(await page.title(), 'Cache Manager Error');
    assert.deepStrictEqual(await page.$$eval('.page-links a', (links) => links.map((a) => a.textContent)),
      ['Try again', 'Back to the menu']);
    // A wrong password: the login form again, filled in, with the notice;
    // the right one then leads to the report that was asked for.
    const refused = await page.goto(site.url + '?' + new URLSearchParams({ host: '127.0.0.1',
      port: String(site.proxy_port), user_name: site.manager, operation: 'clients', passwd: 'nope' }));
    assert.strictEqual(refused.status(), 403);
    assert.strictEqual(await page.textContent('.notice'),
      'The proxy refused this manager name and password for clients.');
    assert.strictEqual(await page.inputValue('input[name="user_name"]'), site.manager);
    await page.fill('input[name="passwd"]', site.password);
    await Promise.all([page.waitForNavigation(), page.click('input[type="submit"]')]);
    assert.strictEqual(await page.title(), 'Statwell@127.0.0.1: clients');
    await page.goto(pages.login);
    assert.strictEqual(await page.getAttribute('input[name="user_name"]', 'autocomplete'), 'username');
    assert.strictEqual(await page.getAttribute('input[name="passwd"]', 'autocomplete'), 'current-password');
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.goto(pages.report);
    assert.strictEqual(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(22, 26, 30)');
    await page.screenshot({ path: path.join(artifacts, 'pages-report-dark-1280.png'), fullPage: true });
    await page.emulateMedia({ colorScheme: 'light' });
    assert.strictEqual(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgba(0, 0, 0, 0)');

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

    // Of the tables, those of more than 20000 rows are left unsorted; each
    // gets a filter box, which hides the rows that do not match.
    await page.goto(site.url + `?host=127.0.0.1&port=${longPort}&operation=long`, { timeout: 60000 });
    const tables = await page.$$eval('table', (all) => all.map((t) => [t.rows.length, t.className]));
    assert.deepStrictEqual(tables, [[20001, ''], [20000, 'sortable'], [50001, '']]);
    assert.strictEqual(await page.locator('.filter input').count(), 3);
    const filterTimes = [];
    for (const text of ['R4999', 'r49', '', 'r1234']) filterTimes.push(await timedFilter(page, 2, text));
    const shown = await page.$$eval('table', (all) => Array.from(all[2].rows).filter((r) => !r.hidden)
      .map((r) => r.cells[0].textContent));
    assert.deepStrictEqual(shown, ['Name', 'r1234', 'r12340', 'r12341', 'r12342', 'r12343', 'r12344', 'r12345',
      'r12346', 'r12347', 'r12348', 'r12349']);
    assert.strictEqual(await page.$$eval('table', (all) => Array.from(all[1].rows).filter((r) => r.hidden).length), 0);
    await page.screenshot({ path: path.join(artifacts, 'pages-filter-1280.png') });
    await page.setViewportSize({ width: 390, height: 800 });
    await page.screenshot({ path: path.join(artifacts, 'pages-filter-390.png') });
    await page.setViewportSize({ width: 1280, height: 800 });
    console.log('filter of 50000 rows by R4999, r49, nothing, r1234, ms (the script; with the layout): ' +
      shownTimes(filterTimes));
    for (const [own] of filterTimes) assert(own < 200, `filtering 50000 rows took ${own} ms`);

    // 5000 rows of 4 KB cells that share a prefix: sorted as texts, in
    // both directions, each click within 300 ms.
    await page.goto(site.url + `?host=127.0.0.1&port=${widePort}&operation=wide`, { timeout: 60000 });
    const sortTimes = [];
    for (let i = 0; i < 3; i++) sortTimes.push(await timedSortClick(page));
    const firsts = await page.$$eval('table', (all) => Array.from(all[0].rows).slice(1, 3)
      .map((r) => r.cells[0].textContent.slice(-5)));
    assert.deepStrictEqual(firsts, ['00000', '00001'], 'three clicks: ascending again');
    console.log('sort of 5000 rows of 4 KB cells, ms (the script; with the layout): ' + shownTimes(sortTimes));
    for (const [own] of sortTimes) assert(own < 300, `sorting 5000 rows took ${own} ms`);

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
    wide.close();
  }
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
