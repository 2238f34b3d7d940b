// The generation tab: the output-path rules, the running and result states,
// and one real generation of the demo design through the service.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  SOURCE_DIR, acceptTerms, launchBrowser, openPage, rgb, screenshot, settledStyle, startService, stubMethod,
  style,
} from './harness.mjs';

const DEMO_SCHEMATIC = path.join(SOURCE_DIR, 'examples', 'sensor-node', 'sensor-node.kicad_sch');

describe('generation tab', () => {
  let service;
  let browser;
  before(async () => {
    service = await startService('generate');
    await acceptTerms(service);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  // Fields are read-only until Browse... is pressed without the desktop bridge.
  async function type(page, field, button, text) {
    await page.click(button);
    await page.fill(field, text);
  }

  test('the output path follows the schematic folder, a folder or an explicit workbook', async () => {
    const cases = [
      { schematic: '/a/b/board.kicad_sch', output: '', sent: '/a/b/dfmea_output.xlsx' },
      { schematic: 'C:\\x\\board.kicad_sch', output: '', sent: 'C:\\x\\dfmea_output.xlsx' },
      { schematic: 'board.kicad_sch', output: '', sent: 'dfmea_output.xlsx' },
      { schematic: '/a/board.kicad_sch', output: '/out', sent: '/out/dfmea_output.xlsx' },
      { schematic: '/a/board.kicad_sch', output: '/out/', sent: '/out/dfmea_output.xlsx' },
      { schematic: '/a/board.kicad_sch', output: 'D:\\out\\', sent: 'D:\\out\\dfmea_output.xlsx' },
      { schematic: '/a/board.kicad_sch', output: '  /out/report.xlsx ', sent: '/out/report.xlsx' },
    ];
    const page = await openPage(browser, service);
    const seen = await stubMethod(page, 'generate', { error: { code: -32000, message: 'stubbed' } });
    for (const c of cases) {
      await type(page, '#schematic-path', '#browse-schematic', c.schematic);
      await type(page, '#output-path', '#browse-output', c.output);
      await page.click('#generate-button');
      await page.waitForSelector('#error-card', { state: 'visible' });
      const params = seen.at(-1);
      assert.equal(params.output_path, c.sent, JSON.stringify(c));
      // A folder typed stays a folder: the field is never rewritten.
      assert.equal(await page.inputValue('#output-path'), c.output, JSON.stringify(c));
      assert.equal(params.schematic_path, c.schematic.trim());
    }
    assert.deepEqual(Object.keys(seen[0]),
                     ['schematic_path', 'bom_path', 'output_path', 'output_language', 'group_identical_parts',
                      'overwrite', 'progress_id']);
    // A new id for each run: the service keeps its progress under it.
    assert.match(seen[0].progress_id, /^[0-9a-f]{24}$/);
    assert.equal(new Set(seen.map((p) => p.progress_id)).size, seen.length);
    assert.equal(seen[0].group_identical_parts, true);
    assert.equal(seen[0].output_language, 'en');
    assert.equal(seen[0].bom_path, '');
    assert.equal(seen.length, cases.length);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('an empty schematic sends nothing and asks for a typed path', async () => {
    const page = await openPage(browser, service);
    const seen = await stubMethod(page, 'generate', { result: {} });
    assert.equal(await page.getAttribute('#schematic-path', 'readonly'), '');
    await page.click('#generate-button');
    assert.equal(seen.length, 0);
    assert.equal(await page.getAttribute('#schematic-path', 'readonly'), null);
    assert.equal(await page.getAttribute('#schematic-path', 'placeholder'), 'Paste full path to .kicad_sch file...');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'schematic-path');
    for (const [button, field, hint] of [
      ['#browse-bom', '#bom-path', 'Paste full path to BOM file...'],
      ['#browse-output', '#output-path', 'Paste output folder path...'],
    ]) {
      await page.click(button);
      assert.equal(await page.getAttribute(field, 'placeholder'), hint);
      assert.equal(await page.evaluate(() => '#' + document.activeElement.id), field);
    }
    await page.context().close();
  });

  test('with the desktop bridge, Browse... fills the fields from the native dialogs', async () => {
    const context = await browser.newContext({ locale: 'en-US' });
    // The shape the desktop window publishes: an object with an `api` member
    // whose operations resolve with a path, or null when cancelled.
    await context.addInitScript(() => {
      window.bridgeCalls = [];
      window.bridgeAnswers = {};
      const op = (name) => () => {
        window.bridgeCalls.push(name);
        const answer = window.bridgeAnswers[name];
        return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer ?? null);
      };
      window.pywebview = { api: Object.fromEntries(
        ['browse_schematic', 'browse_bom', 'browse_output', 'browse_folder', 'browse_lint_file', 'browse_netlist']
          .map((n) => [n, op(n)])) };
    });
    const page = await context.newPage();
    const logged = [];
    page.on('console', (m) => logged.push(m.text()));
    await page.goto(service.page);
    await page.waitForSelector('html[data-ready="true"]');
    const answer = (name, value) => page.evaluate(([n, v]) => {
      window.bridgeAnswers[n] = v === '!fail' ? new Error('dialog broke') : v;
    }, [name, value]);
    const settle = () => page.evaluate(() => new Promise((r) => setTimeout(r, 50)));

    await answer('browse_schematic', '/home/me/board.kicad_sch');
    await page.click('#browse-schematic');
    await settle();
    assert.equal(await page.inputValue('#schematic-path'), '/home/me/board.kicad_sch');
    await answer('browse_schematic', null);  // cancelled: the previous path stays
    await page.click('#browse-schematic');
    await settle();
    assert.equal(await page.inputValue('#schematic-path'), '/home/me/board.kicad_sch');
    assert.equal(await page.getAttribute('#schematic-path', 'readonly'), '', 'no typing needed');

    await answer('browse_bom', '/home/me/bom.csv');
    await page.click('#browse-bom');
    await answer('browse_folder', '/home/me/out');
    await page.click('#browse-output');
    await settle();
    assert.equal(await page.inputValue('#bom-path'), '/home/me/bom.csv');
    assert.equal(await page.inputValue('#output-path'), '/home/me/out');

    // A BOM CSV + netlist pair is chosen with the window's dialogs too.
    await page.check('input[name="input-kind"][value="B"]');
    await answer('browse_bom', '/home/me/parts.csv');
    await page.click('#browse-bom-csv');
    await answer('browse_netlist', '/home/me/board.net');
    await page.click('#browse-netlist');
    await settle();
    assert.equal(await page.inputValue('#bom-csv-path'), '/home/me/parts.csv');
    assert.equal(await page.inputValue('#netlist-path'), '/home/me/board.net');
    await page.check('input[name="input-kind"][value="A"]');

    await page.click('#tab-lint');
    await answer('browse_lint_file', '!fail');
    await page.click('#browse-lint');
    await settle();
    assert.equal(await page.inputValue('#lint-path'), '');
    assert.ok(logged.some((t) => t.startsWith('browseLintFile error:')), logged.join('\n'));
    await answer('browse_lint_file', '/home/me/fmea.xlsx');
    await page.click('#browse-lint');
    await settle();
    assert.equal(await page.inputValue('#lint-path'), '/home/me/fmea.xlsx');

    // An empty schematic field opens the schematic dialog instead of generating.
    await page.click('#tab-generate');
    await page.$eval('#schematic-path', (el) => { el.value = ''; });
    await answer('browse_schematic', null);
    await page.click('#generate-button');
    await settle();
    assert.deepEqual(await page.evaluate(() => window.bridgeCalls), [
      'browse_schematic', 'browse_schematic', 'browse_bom', 'browse_folder', 'browse_bom', 'browse_netlist',
      'browse_lint_file', 'browse_lint_file', 'browse_schematic']);
    assert.equal(await page.isVisible('#progress-card'), false);
    await context.close();
  });

  test('while running the button waits and the progress shows; the message and its hint are shown', async () => {
    const page = await openPage(browser, service);
    let release;
    const held = new Promise((r) => { release = r; });
    const seen = await stubMethod(page, 'generate', async () => {
      await held;
      return { error: { code: -32001, message: 'Schematic file not found: /x.kicad_sch',
                        user_hint: 'Check the file path and try again\n<b>twice</b>' } };
    });
    await type(page, '#schematic-path', '#browse-schematic', '/x.kicad_sch');
    await page.check('input[name="language"][value="ja"]');
    await page.click('#generate-button');
    await page.waitForSelector('#progress-card', { state: 'visible' });
    assert.equal(seen[0].output_language, 'ja');
    assert.equal(await page.textContent('#generate-button'), 'Generating...');
    assert.equal(await page.isDisabled('#generate-button'), true);
    assert.equal(await settledStyle(page, '#generate-button', 'background-color', rgb('#94a3b8')),
                 rgb('#94a3b8'));
    // No step reported yet (the answer is held here): no invented percentage.
    assert.equal(await page.textContent('#progress-status'), 'Waiting for the service...');
    assert.equal(await page.$eval('#progress-bar', (b) => b.style.width), '0%');
    assert.equal(await style(page, '#progress-bar', 'background-color'), rgb('#2563eb'));
    await page.waitForTimeout(400);  // let the width transition settle for the picture
    await screenshot(page, 'generate-running');
    release();
    await page.waitForSelector('#error-card', { state: 'visible' });
    assert.equal(await page.textContent('#error-text'),
                 'Schematic file not found: /x.kicad_sch\nCheck the file path and try again\n<b>twice</b>');
    assert.equal(await page.$$eval('#error-text *', (n) => n.length), 0);
    assert.equal(await page.isVisible('#progress-card'), false);
    assert.equal(await page.textContent('#generate-button'), 'Generate DFMEA');
    assert.equal(await page.isDisabled('#generate-button'), false);
    assert.equal(await page.textContent('.card.error .card-title'), '✗ Generation Failed');
    await screenshot(page, 'generate-error');

    // An answer that is not JSON fails the call with the parser's own words.
    await page.unroute('**/rpc');
    await page.route('**/rpc', (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<html>' }));
    await page.click('#generate-button');
    await page.waitForFunction(() => !document.getElementById('generate-button').disabled);
    assert.match(await page.textContent('#error-text'), /JSON/);
    assert.equal(await page.isVisible('#success-card'), false);
    await page.context().close();
  });

  test('the demo design is generated through the page and its figures shown', async () => {
    assert.ok(fs.existsSync(DEMO_SCHEMATIC), `demo design missing: ${DEMO_SCHEMATIC}`);
    const outDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ondrava-page-out-'));
    try {
      const page = await openPage(browser, service);
      const answers = [];
      page.on('response', async (r) => {
        if (r.url().endsWith('/rpc') && JSON.parse(r.request().postData()).method === 'generate') {
          answers.push(await r.json());
        }
      });
      await type(page, '#schematic-path', '#browse-schematic', DEMO_SCHEMATIC);
      await type(page, '#output-path', '#browse-output', outDir);
      await page.click('#generate-button');
      await page.waitForSelector('#success-card:visible, #error-card:visible', { timeout: 240000 });
      if (await page.isVisible('#error-card')) assert.fail(`generation failed: ${await page.textContent('#error-text')}`);
      const workbook = path.join(outDir, 'dfmea_output.xlsx');
      assert.equal(await page.inputValue('#output-path'), outDir, 'the folder field keeps the folder');
      assert.ok(fs.statSync(workbook).size > 0, 'the workbook was written');

      const result = answers[0].result;
      assert.equal(result.excel_path, fs.realpathSync(workbook));
      assert.ok(result.total_rows > 0);
      assert.equal(await page.textContent('#rows-line'), `${result.total_rows} DFMEA rows generated`);
      assert.equal(await page.textContent('#ap-high'), String(result.ap_high));
      assert.equal(await page.textContent('#ap-medium'), String(result.ap_medium));
      assert.equal(await page.textContent('#ap-low'), String(result.ap_low));
      assert.equal(result.ap_high + result.ap_medium + result.ap_low, result.total_rows);
      assert.equal(await style(page, '#ap-high', 'color'), rgb('#dc2626'));
      assert.equal(await style(page, '#ap-medium', 'color'), rgb('#b45309'));
      assert.equal(await style(page, '#ap-low', 'color'), rgb('#15803d'));
      assert.equal(await style(page, '#success-card', 'background-color'), rgb('#f0fdf4'));
      assert.equal(await page.textContent('.card.success .card-title'), '✓ DFMEA Generated');
      assert.equal(await page.isVisible('#progress-card'), false);
      assert.equal(await page.textContent('#generate-button'), 'Generate DFMEA');
      await page.$eval('#success-card', (card) => card.scrollIntoView({ block: 'end' }));
      await screenshot(page, 'generate-success');

      // "Open Excel file" asks the service to open exactly the workbook written.
      const opened = await stubMethod(page, 'open_file', { result: { success: true } });
      await page.click('#open-excel');
      for (let i = 0; i < 50 && opened.length === 0; i++) await page.waitForTimeout(50);
      assert.deepEqual(opened, [{ path: result.excel_path }]);
      assert.deepEqual(page.errors, []);
      await page.context().close();
    } finally {
      fs.rmSync(outDir, { recursive: true, force: true });
    }
  });
});
