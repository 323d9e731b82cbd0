// A hostile proxy's replies through statwell, as Chromium shows them behind
// each web server that tests/deploy/test_hostile_servers.py started: the
// document of a reply with an interim 1xx status runs no script, and under
// nginx the file of an internal location that X-Accel-Redirect names is
// never served. The control: the same script served straight by the proxy
// stand-in runs. Screenshots go under ARTIFACTS.
//
//   node hostile_test.js '{"proxy": PORT, "artifacts": DIR,
//                          "servers": [{"name": ..., "url": ..., "internal": bool}]}'
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { openBrowser } = require('./browser_site');

// Opens url and gives the page a moment to run what it may; returns the
// dialogs it opened, its title and its text.
async function visit(page, url) {
  const dialogs = [];
  const onDialog = (dialog) => {
    dialogs.push(dialog.message());
    dialog.dismiss().catch(() => {});
  };
  page.on('dialog', onDialog);
  const reply = await page.goto(url);
  await page.waitForTimeout(300);
  page.off('dialog', onDialog);
  const title = await page.title();
  const text = await page.evaluate(() => (document.body ? document.body.innerText : ''));
  return { reply, dialogs, title, text };
}

async function main() {
  const setting = JSON.parse(process.argv[2]);
  fs.mkdirSync(setting.artifacts, { recursive: true });
  const browser = await openBrowser();
  try {
    const page = browser.context.pages()[0] || await browser.context.newPage();

    // The control: straight from the stand-in, the script runs.
    const control = await visit(page, 'http://127.0.0.1:' + setting.proxy + '/script_control');
    assert.deepStrictEqual(control.dialogs, ['script ran']);
    assert.strictEqual(control.title, 'script ran');

    for (const server of setting.servers) {
      const link = (operation) => server.url + '?host=127.0.0.1&port=' + setting.proxy + '&operation=' + operation;
      for (const operation of ['status_100', 'status_102', 'status_103', 'status_199']) {
        const seen = await visit(page, link(operation));
        const where = server.name + ' ' + operation;
        assert.deepStrictEqual(seen.dialogs, [], where);
        assert.notStrictEqual(seen.title, 'script ran', where);
        assert.strictEqual(seen.reply.headers()['content-security-policy'], 'sandbox', where);
        await page.screenshot({ path: path.join(setting.artifacts, server.name + '-' + operation + '.png') });
      }
      if (server.internal) {
        for (const operation of ['accel_redirect_200', 'accel_redirect_404']) {
          const seen = await visit(page, link(operation));
          const where = server.name + ' ' + operation;
          assert.deepStrictEqual(seen.dialogs, [], where);
          assert.ok(!seen.text.includes('INTERNAL DOCUMENT'), where + ': ' + seen.text.slice(0, 200));
          assert.notStrictEqual(seen.title, 'script ran', where);
        }
        // The location is there, and internal: asked for by name, it is not served.
        const direct = await visit(page, server.url.replace(/\/statwell$/, '/internal/internal.html'));
        assert.strictEqual(direct.reply.status(), 404);
      }
    }
    console.log('hostile browser test passed; screenshots in ' + setting.artifacts);
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
