// Progress of a generation from the pipeline's own steps, and Cancel: the
// page asks the service how far the run with its id got, shows the step in
// the page's language, and Cancel asks the run to stop before it writes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { SOURCE_DIR, acceptTerms, launchBrowser, openPage, screenshot, startService } from './harness.mjs';

const DEMO_SCHEMATIC = path.join(SOURCE_DIR, 'examples', 'sensor-node', 'sensor-node.kicad_sch');

describe('progress and cancel', () => {
  let service;
  let browser;
  let outDir;
  before(async () => {
    service = await startService('progress');
    await acceptTerms(service);
    browser = await launchBrowser();
    outDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ondrava-progress-'));
  });
  after(async () => {
    await browser?.close();
    await service?.stop();
    if (outDir) fs.rmSync(outDir, { recursive: true, force: true });
  });

  test('the service stops a cancelled run before it writes, and says so', async () => {
    const output = path.join(outDir, 'cancelled.xlsx');
    const id = `cancel-${process.pid}`;
    // A cancel that comes before the run started is kept for its first step.
    const asked = await service.rpc('generate_cancel', { progress_id: id });
    assert.deepEqual(asked.result, { cancel_requested: true, running: false });
    const answer = await service.rpc('generate', { schematic_path: DEMO_SCHEMATIC, output_path: output,
                                                   progress_id: id });
    assert.match(answer.error?.message ?? '', /Generation cancelled/, JSON.stringify(answer));
    assert.equal(fs.existsSync(output), false);
    // The id is free again, and a run without a cancel writes its workbook.
    assert.equal((await service.rpc('generate_progress', { progress_id: id })).result.running, false);
    const done = await service.rpc('generate', { schematic_path: DEMO_SCHEMATIC, output_path: output,
                                                 progress_id: id });
    assert.ok(done.result, JSON.stringify(done.error));
    assert.ok(fs.existsSync(output));
    const refused = await service.rpc('generate_progress', { progress_id: 'x'.repeat(65) });
    assert.ok(refused.error, 'an id longer than 64 characters is refused');
  });

  for (const lang of ['en', 'ja']) {
    test(`the page shows the steps the service reports and cancels the run (${lang})`, async () => {
      await service.rpc('config', { action: 'set', key: 'ui_language', value: lang });
      const page = await openPage(browser, service, { viewport: { width: 1280, height: 900 } });
      let release;
      const held = new Promise((r) => { release = r; });
      const sent = [];
      let step = { running: false, percent: 0, message: '' };
      await page.route('**/rpc', async (route) => {
        const body = JSON.parse(route.request().postData() || '{}');
        if (!['generate', 'generate_progress', 'generate_cancel'].includes(body.method)) return route.continue();
        sent.push(body);
        let reply;
        if (body.method === 'generate') {
          await held;
          reply = { error: { code: -32000, message: 'Generation cancelled' } };
        } else if (body.method === 'generate_progress') {
          reply = { result: step };
        } else {
          reply = { result: { cancel_requested: true, running: true } };
        }
        return route.fulfill({ status: 200, contentType: 'application/json',
                               body: JSON.stringify({ id: body.id, ...reply }) });
      });
      await page.click('#browse-schematic');
      await page.fill('#schematic-path', DEMO_SCHEMATIC);
      await page.click('#generate-button');
      await page.waitForSelector('#progress-card', { state: 'visible' });
      const id = sent.find((b) => b.method === 'generate').params.progress_id;

      step = { running: true, percent: 55, message: 'Estimating component roles...' };
      const shown = lang === 'ja' ? '部品の役割を推定しています...' : 'Estimating component roles...';
      await page.waitForFunction((want) => document.getElementById('progress-status').textContent === want, shown);
      assert.equal(await page.$eval('#progress-bar', (b) => b.style.width), '55%');
      assert.equal(await page.getAttribute('#progress-track', 'aria-valuenow'), '55');
      // A step the page has no words for is shown as the service wrote it.
      step = { running: true, percent: 60, message: 'Something new...' };
      await page.waitForFunction(() => document.getElementById('progress-status').textContent === 'Something new...');
      await screenshot(page, `progress-${lang}-1280`);

      await page.click('#cancel-generate');
      assert.equal(await page.isDisabled('#cancel-generate'), true);
      await page.waitForFunction(() => document.getElementById('progress-status').textContent !== 'Something new...');
      const cancels = sent.filter((b) => b.method === 'generate_cancel');
      assert.ok(cancels.length >= 1);
      assert.ok(cancels.every((b) => b.params.progress_id === id));
      assert.ok(sent.filter((b) => b.method === 'generate_progress').every((b) => b.params.progress_id === id));
      release();
      await page.waitForSelector('#error-card', { state: 'visible' });
      assert.equal(await page.textContent('#error-text'), lang === 'ja'
        ? 'ワークブックを書き出す前に生成を中止しました。何も保存していません。'
        : 'Generation cancelled before the workbook was written; nothing was saved.');
      // Polling stops with the answer.
      const asked = sent.length;
      await page.waitForTimeout(1000);
      assert.equal(sent.length, asked);
      assert.equal(await page.isDisabled('#generate-button'), false);
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });
  }
});
