// The fleet page in headless Chromium at 1280 and 390 px, saved as
// screenshots under BUILD_DIR/artifacts/browser/: the sample proxy under
// two names, two stand-in proxies and a port where nothing listens, side
// by side; the page never scrolls sideways (its table scrolls in a box of
// its own), its style and sort script run under its policy, a click on a
// proxy's header cell sorts by its values, and a proxy's name leads to the
// login form filled in for it.
//
//   node fleet_test.js BUILD_DIR
'use strict';

const assert = require('assert');
const fs = require('fs');
const net = require('net');
const path = require('path');
const { startSite, openBrowser, startCannedServer } = require('./browser_site');

function infoReply(clients) {
  return 'HTTP/1.0 200 OK\r\n\r\nConnection information:\n' +
    `\tNumber of clients accessing cache:\t${clients}\n\tMean Object Size:\t${clients}.5 KB\n`;
}

// A loopback port where nothing listens.
function closedPort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function main() {
  const buildDir = path.resolve(process.argv[2] || 'build');
  const artifacts = path.join(buildDir, 'artifacts', 'browser');
  fs.mkdirSync(artifacts, { recursive: true });
  const first = await startCannedServer(infoReply(7));
  const second = await startCannedServer(infoReply(300));
  const closed = await closedPort();
  const { site, stop } = await startSite(buildDir, [first.address().port, second.address().port, closed]);
  let browser;
  try {
    browser = await openBrowser();
    const page = browser.context.pages()[0] || await browser.context.newPage();
    const violations = [];
    page.on('console', (message) => {
      if (/Content Security Policy|Refused to/.test(message.text())) violations.push(message.text());
    });
    const fleet = site.url + '?view=fleet';
    for (const width of [1280, 390]) {
      await page.setViewportSize({ width, height: 800 });
      await page.goto(fleet);
      await page.screenshot({ path: path.join(artifacts, `fleet-${width}.png`), fullPage: true });
      assert.match(await page.evaluate(() => getComputedStyle(document.body).fontFamily), /sans-serif/);
      const [scrollWidth, clientWidth] = await page.evaluate(() =>
        [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
      assert(scrollWidth <= clientWidth, `the fleet page at ${width} px scrolls sideways`);
    }
    const header = await page.$$eval('table tr:first-child th', (cells) => cells.map((c) => c.textContent));
    assert.strictEqual(header.length, 1 + 8, 'a column for each name of each proxy: ' + header);
    const states = await page.$$eval('table tr:nth-child(2) th', (cells) => cells.map((c) => c.textContent));
    assert.strictEqual(states.filter((s) => s === 'connect: (111) Connection refused').length, 2);
    assert.strictEqual(states.filter((s) => /^answered in \d+ ms$/.test(s)).length, 6);

    // A click on a state cell sorts the rows by that proxy's values,
    // numbers first; a second click reverses.
    const column = header.indexOf(`127.0.0.1:${second.address().port}`);
    const values = () => page.$$eval('table tr', (rows, c) => rows.slice(2).map((r) => r.cells[c].textContent), column);
    assert.deepStrictEqual((await values()).filter((v) => v !== ''), ['300', '300.5 KB']);
    const stateCell = `table tr:nth-child(2) th:nth-child(${column + 1})`;
    await page.click(stateCell);
    assert.strictEqual(await page.getAttribute(stateCell, 'aria-sort'), 'ascending');
    assert.strictEqual((await values())[0], '300');
    await page.click(stateCell);
    assert.strictEqual((await values()).pop(), '300');

    // A proxy's name leads to its login form, host and port filled in.
    await Promise.all([page.waitForURL(/operation=authenticate/),
      page.click(`a:text("127.0.0.1:${first.address().port}")`)]);
    assert.strictEqual(await page.inputValue('input[name="host"]'), '127.0.0.1');
    assert.strictEqual(await page.inputValue('input[name="port"]'), String(first.address().port));
    assert.deepStrictEqual(violations, []);
    console.log('browser fleet test passed; screenshots in ' + artifacts);
  } finally {
    if (browser) await browser.close();
    await stop();
    first.close();
    second.close();
  }
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
