// A hostile proxy's replies through statwell, as Chromium shows them behind
// each web server that tests/deploy/test_hostile_servers.py started: the
// document of a reply with an interim 1xx status runs no script, and under
// nginx the file of an internal location that X-Accel-Redirect names is
// never served; a passed-through document keeps its own inline style and
// data images but fetches no style sheet or image from elsewhere; a 204,
// 205 or 304 shows statwell's error page. The controls: the same script
// served straight by the proxy stand-in runs, and the same document served
// straight fetches both. Screenshots go under ARTIFACTS.
//
//   node hostile_test.js '{"proxy": PORT, "artifacts": DIR,
//                          "servers": [{"name": ..., "url": ..., "internal": bool}]}'
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { openBrowser } = require('./browser_site');

const PASS_THROUGH_POLICY = "sandbox; default-src 'none'; style-src 'unsafe-inline'; img-src data:";

// What the document of the fetches_elsewhere reply got: the colour of its
// paragraph (its own style, or the far style sheet's) and whether each of
// its images loaded.
function looks(page) {
  return page.evaluate(() => ({
    colour: getComputedStyle(document.getElementById('own')).color,
    far: document.getElementById('far').naturalWidth > 0,
    near: document.getElementById('near').naturalWidth > 0,
  }));
}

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
    await visit(page, 'http://127.0.0.1:' + setting.proxy + '/fetches_elsewhere');
    assert.deepStrictEqual(await looks(page), { colour: 'rgb(1, 2, 3)', far: true, near: true });

    for (const server of setting.servers) {
      const link = (operation) => server.url + '?host=127.0.0.1&port=' + setting.proxy + '&operation=' + operation;
      for (const operation of ['status_100', 'status_102', 'status_103', 'status_199']) {
        const seen = await visit(page, link(operation));
        const where = server.name + ' ' + operation;
        assert.deepStrictEqual(seen.dialogs, [], where);
        assert.notStrictEqual(seen.title, 'script ran', where);
        assert.strictEqual(seen.reply.headers()['content-security-policy'], PASS_THROUGH_POLICY, where);
        await page.screenshot({ path: path.join(setting.artifacts, server.name + '-' + operation + '.png') });
      }
      const elsewhere = await visit(page, link('fetches_elsewhere'));
      assert.strictEqual(elsewhere.reply.status(), 404, server.name);
      assert.deepStrictEqual(await looks(page), { colour: 'rgb(4, 5, 6)', far: false, near: true }, server.name);
      for (const operation of ['status_204', 'status_205', 'status_304']) {
        const seen = await visit(page, link(operation));
        const where = server.name + ' ' + operation;
        assert.strictEqual(seen.reply.status(), 502, where);
        assert.strictEqual(seen.title, 'Cache Manager Error', where);
        assert.ok(seen.text.includes('answered ' + operation.slice(7)), where + ': ' + seen.text.slice(0, 300));
      }
      await page.screenshot({ path: path.join(setting.artifacts, server.name + '-status_204.png') });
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
