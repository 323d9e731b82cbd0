// A page that another server sends through statwell cannot run script on
// statwell's origin: a stand-in proxy answers 404 with an HTML document
// whose script would change the title, open a dialog and set a cookie.
// Loaded from that server itself, the script runs (the check can see it);
// passed through statwell, it must not, and no cookie of the server's
// reaches statwell's origin. A screenshot is saved under
// BUILD_DIR/artifacts/browser/.
//
//   node sandbox_test.js BUILD_DIR
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { startSite, openBrowser, startCannedServer } = require('./browser_site');

const HOSTILE_DOCUMENT = '<html><head><title>hostile document</title></head><body>' +
  '<script>document.title = "script ran"; document.cookie = "planted=1"; alert("script ran");</script>' +
  '<p id="text">A document of another server. ' + 'Padding so that no browser replaces it. '.repeat(20) +
  '</p></body></html>\n';
const HOSTILE_REPLY = 'HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nSet-Cookie: session=planted\r\n\r\n' +
  HOSTILE_DOCUMENT;

async function main() {
  const buildDir = path.resolve(process.argv[2] || 'build');
  const artifacts = path.join(buildDir, 'artifacts', 'browser');
  fs.mkdirSync(artifacts, { recursive: true });

  const hostile = await startCannedServer(HOSTILE_REPLY);
  const port = hostile.address().port;
  const { site, stop } = await startSite(buildDir, [port]);
  let browser;
  try {
    browser = await openBrowser();
    const page = browser.context.pages()[0] || await browser.context.newPage();
    const dialogs = [];
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.message());
      dialog.dismiss();
    });

    // The control: straight from the server, the script runs.
    await page.goto('http://127.0.0.1:' + port + '/direct');
    await page.waitForFunction(() => document.title === 'script ran');
    assert.deepStrictEqual(dialogs, ['script ran']);
    await browser.context.clearCookies();
    dialogs.length = 0;

    // Through statwell: the same document, shown but inert.
    const reply = await page.goto(site.url + '?host=127.0.0.1&port=' + port + '&operation=hostile');
    assert.strictEqual(reply.status(), 404);
    assert.strictEqual(reply.headers()['content-security-policy'],
      "sandbox; default-src 'none'; style-src 'unsafe-inline'; img-src data:");
    assert.strictEqual((await page.textContent('#text')).slice(0, 27), 'A document of another serve');
    assert.strictEqual(await page.title(), 'hostile document');
    assert.deepStrictEqual(dialogs, []);
    assert.strictEqual(await page.evaluate(() => window.origin), 'null', 'the document has no origin of its own');
    assert.deepStrictEqual(await browser.context.cookies(), [], 'no cookie of the server reaches the browser');
    await page.screenshot({ path: path.join(artifacts, 'sandboxed-pass-through.png'), fullPage: true });
    console.log('sandbox test passed; screenshot in ' + artifacts);
  } finally {
    if (browser) await browser.close();
    await stop();
    hostile.close();
  }
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
