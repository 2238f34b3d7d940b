// Questions before a generation: a workbook that exists is overwritten only
// when the user says so (or gets another name), and a sub-sheet chosen
// instead of its root is pointed out with the root offered; in English and
// Japanese, at desktop and phone size. The generation itself is stubbed here
// (the real service answers the checks); the service's own refusal runs for
// real.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  SOURCE_DIR, acceptTerms, launchBrowser, openPage, screenshot, startService, stubMethod,
} from './harness.mjs';

const DEMO = path.join(SOURCE_DIR, 'examples', 'sensor-node', 'sensor-node.kicad_sch');
const HIERARCHY = path.join(SOURCE_DIR, 'tests', 'fixtures', 'kicad', 'hierarchy');
const SUB_SHEET = path.join(HIERARCHY, 'sheets', 'ldo.kicad_sch');
const ROOT_SHEET = path.join(HIERARCHY, 'board.kicad_sch');

describe('questions before a generation', () => {
  let service;
  let browser;
  let outDir;
  before(async () => {
    service = await startService('questions');
    await acceptTerms(service);
    browser = await launchBrowser();
    outDir = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'ondrava-questions-')));
  });
  after(async () => {
    await browser?.close();
    await service?.stop();
    if (outDir) fs.rmSync(outDir, { recursive: true, force: true });
  });

  async function type(page, button, field, text) {
    await page.click(button);
    await page.fill(field, text);
  }

  // Generate pressed; the question, if any, is awaited.
  async function pressGenerate(page, seen, { question }) {
    const before = seen.length;
    await page.click('#generate-button');
    if (question) {
      await page.waitForSelector('#ask-overlay', { state: 'visible' });
    } else {
      await page.waitForFunction((n) => window.__generated > n, before).catch(() => {});
    }
  }

  async function stubGenerate(page) {
    await page.evaluate(() => { window.__generated = 0; });
    return stubMethod(page, 'generate', async () => {
      await page.evaluate(() => { window.__generated++; }).catch(() => {});
      return { error: { code: -32000, message: 'stubbed' } };
    });
  }

  test('an existing workbook: overwrite, another name, or cancel', async () => {
    const page = await openPage(browser, service, { viewport: { width: 1280, height: 900 } });
    const seen = await stubGenerate(page);
    await type(page, '#browse-schematic', '#schematic-path', DEMO);
    await type(page, '#browse-output', '#output-path', outDir);

    // Nothing there yet: no question, and the run is told not to overwrite
    // what may appear meanwhile.
    await pressGenerate(page, seen, { question: false });
    await page.waitForSelector('#error-card', { state: 'visible' });
    assert.equal(seen.length, 1);
    assert.equal(seen[0].overwrite, false);
    assert.equal(seen[0].output_path, path.join(outDir, 'dfmea_output.xlsx'));

    const workbook = path.join(outDir, 'dfmea_output.xlsx');
    fs.writeFileSync(workbook, 'an earlier workbook');
    await pressGenerate(page, seen, { question: true });
    assert.equal(await page.textContent('#ask-heading'), 'Overwrite the existing file?');
    assert.equal(await page.textContent('#ask-text'), `This already exists and would be replaced:\n${workbook}`);
    assert.deepEqual(await page.$$eval('#ask-buttons button', (bs) => bs.map((b) => b.textContent)),
                     ['Overwrite', 'Choose another name', 'Cancel']);
    // The safe answer has the focus; nothing behind the question takes it.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'ask-rename');
    assert.equal(await page.evaluate(() => document.getElementById('app').inert), true);
    await screenshot(page, 'questions-overwrite-1280');

    // Escape and Cancel leave everything as it was.
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#ask-overlay'), false);
    await pressGenerate(page, seen, { question: true });
    await page.click('#ask-cancel');
    assert.equal(await page.isVisible('#ask-overlay'), false);
    assert.equal(seen.length, 1);
    assert.equal(fs.readFileSync(workbook, 'utf8'), 'an earlier workbook');

    // Another name: the next free one, ready to be edited.
    fs.writeFileSync(path.join(outDir, 'dfmea_output_2.xlsx'), 'taken too');
    await pressGenerate(page, seen, { question: true });
    await page.click('#ask-rename');
    const suggested = path.join(outDir, 'dfmea_output_3.xlsx');
    assert.equal(await page.inputValue('#output-path'), suggested);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'output-path');
    assert.equal(await page.evaluate(() => {
      const f = document.activeElement;
      return f.value.slice(f.selectionStart, f.selectionEnd);
    }), 'dfmea_output_3');
    assert.equal(seen.length, 1, 'choosing a name does not start the run');
    await pressGenerate(page, seen, { question: false });
    await page.waitForFunction(() => window.__generated === 2);
    assert.equal(seen[1].output_path, suggested);
    assert.equal(seen[1].overwrite, false);

    // Overwrite: the run is told so.
    await page.fill('#output-path', outDir);
    await pressGenerate(page, seen, { question: true });
    await page.click('#ask-overwrite');
    await page.waitForFunction(() => window.__generated === 3);
    assert.equal(seen[2].output_path, workbook);
    assert.equal(seen[2].overwrite, true);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('the service refuses to overwrite unless told, in the interface language', async () => {
    const workbook = path.join(outDir, 'kept.xlsx');
    fs.writeFileSync(workbook, 'kept');
    const params = { schematic_path: DEMO, output_path: workbook, overwrite: false, max_failure_modes: 1 };
    let answer = await service.rpc('generate', params);
    assert.equal(answer.error.code, -32003);
    assert.equal(answer.error.message, `The workbook already exists: ${workbook}`);
    assert.equal(answer.error.user_hint, 'Confirm that it may be overwritten, or choose another name');
    await service.rpc('config', { action: 'set', key: 'ui_language', value: 'ja' });
    answer = await service.rpc('generate', params);
    assert.equal(answer.error.message, `ワークブックは既に存在します: ${workbook}`);
    await service.rpc('config', { action: 'set', key: 'ui_language', value: 'en' });
    assert.equal(fs.readFileSync(workbook, 'utf8'), 'kept');
  });

  test('a sub-sheet is pointed out and its root offered', async () => {
    const page = await openPage(browser, service, { viewport: { width: 1280, height: 900 } });
    const seen = await stubGenerate(page);
    await type(page, '#browse-schematic', '#schematic-path', SUB_SHEET);
    await page.dispatchEvent('#schematic-path', 'change');
    await page.waitForSelector('#sub-sheet-note', { state: 'visible' });
    assert.equal(await page.textContent('#sub-sheet-text'),
                 `This is a sub-sheet of a hierarchical design; its root sheet is ${ROOT_SHEET}.`);
    await screenshot(page, 'questions-sub-sheet-note-1280');
    await page.click('#use-root-sheet');
    assert.equal(await page.inputValue('#schematic-path'), ROOT_SHEET);
    await page.waitForSelector('#sub-sheet-note', { state: 'hidden' });

    // Generate on the sub-sheet: the question names the root.
    await page.fill('#schematic-path', SUB_SHEET);
    const fresh = path.join(outDir, 'fresh');
    fs.mkdirSync(fresh);
    await type(page, '#browse-output', '#output-path', fresh);
    await pressGenerate(page, seen, { question: true });
    assert.equal(await page.textContent('#ask-heading'), 'A sub-sheet is chosen');
    assert.match(await page.textContent('#ask-text'), new RegExp(`Its root sheet is\\n${ROOT_SHEET.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}\\n`));
    assert.deepEqual(await page.$$eval('#ask-buttons button', (bs) => bs.map((b) => b.textContent)),
                     ['Use the root sheet', 'Generate this sheet only', 'Cancel']);
    await page.click('#ask-root');
    await page.waitForFunction(() => window.__generated === 1);
    assert.equal(seen[0].schematic_path, ROOT_SHEET);

    // Or this sheet on its own, as asked.
    await page.fill('#schematic-path', SUB_SHEET);
    await pressGenerate(page, seen, { question: true });
    await page.click('#ask-go');
    await page.waitForFunction(() => window.__generated === 2);
    assert.equal(seen[1].schematic_path, SUB_SHEET);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('in Japanese on a phone', async () => {
    const page = await openPage(browser, service, { locale: 'ja-JP', viewport: { width: 390, height: 844 } });
    await page.selectOption('#ui-language', 'ja');
    await page.waitForSelector('html[lang="ja"]');
    await stubGenerate(page);
    await type(page, '#browse-schematic', '#schematic-path', SUB_SHEET);
    await page.dispatchEvent('#schematic-path', 'change');
    await page.waitForSelector('#sub-sheet-note', { state: 'visible' });
    assert.equal(await page.textContent('#sub-sheet-text'),
                 `この回路図は階層設計のサブシートです。ルートシートは ${ROOT_SHEET} です。`);
    assert.equal(await page.textContent('#use-root-sheet'), 'ルートシートを使う');
    await screenshot(page, 'questions-sub-sheet-note-390-ja');
    await page.click('#use-root-sheet');
    fs.writeFileSync(path.join(outDir, 'dfmea_output.xlsx'), 'exists');
    await type(page, '#browse-output', '#output-path', outDir);
    await page.click('#generate-button');
    await page.waitForSelector('#ask-overlay', { state: 'visible' });
    assert.equal(await page.textContent('#ask-heading'), '既存のファイルを上書きしますか?');
    assert.deepEqual(await page.$$eval('#ask-buttons button', (bs) => bs.map((b) => b.textContent)),
                     ['上書きする', '別の名前にする', 'キャンセル']);
    // The question fits the phone's width.
    const box = await page.$eval('#ask-overlay .edit-dialog', (d) => d.getBoundingClientRect().toJSON());
    assert.ok(box.x >= 0 && box.right <= 390, JSON.stringify(box));
    await screenshot(page, 'questions-overwrite-390-ja');
    await page.click('#ask-cancel');
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});
