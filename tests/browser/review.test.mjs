// The results of a generation as a review workspace: the table with its
// filters, the AP chart and the S × O matrix, editing with a reason, the
// edits kept over a reload, the reviewed workbook saved with its change log,
// and the outputs downloaded in a plain browser.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  SOURCE_DIR, acceptTerms, launchBrowser, openPage, screenshot, startService, stubMethod,
} from './harness.mjs';

const DEMO_SCHEMATIC = path.join(SOURCE_DIR, 'examples', 'sensor-node', 'sensor-node.kicad_sch');

// The main sheet's texts and the change-log sheet's rows, read back by Debian's
// python3-openpyxl (scripts/install-deps).
function readWorkbook(file) {
  const script = `
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
main = [str(c.value) for row in wb.worksheets[0].iter_rows() for c in row if c.value is not None]
log = [[c.value for c in row] for row in wb.worksheets[4].iter_rows(min_row=5) if any(c.value for c in row)]
print(json.dumps({"main": main, "log": log}, default=str))`;
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, file], { encoding: 'utf8' }));
}

describe('review workspace', () => {
  let service;
  let browser;
  let outDir;
  before(async () => {
    service = await startService('review');
    await acceptTerms(service);
    await service.rpc('config', { action: 'set', key: 'author_name', value: 'K. Tanaka' });
    browser = await launchBrowser();
    outDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ondrava-review-'));
  });
  after(async () => {
    await browser?.close();
    await service?.stop();
    if (outDir) fs.rmSync(outDir, { recursive: true, force: true });
  });

  async function generateDemo(page) {
    await page.click('#browse-schematic');
    await page.fill('#schematic-path', DEMO_SCHEMATIC);
    await page.click('#browse-output');
    await page.fill('#output-path', outDir);
    await page.click('#generate-button');
    await page.waitForSelector('#results-card:visible, #error-card:visible, #ask-overlay:visible',
                               { timeout: 240000 });
    // The second generation into the folder finds the first one's workbook.
    if (await page.isVisible('#ask-overlay')) {
      assert.equal(await page.textContent('#ask-heading'), 'Overwrite the existing file?');
      await page.click('#ask-overwrite');
      await page.waitForSelector('#results-card:visible, #error-card:visible', { timeout: 240000 });
    }
    if (await page.isVisible('#error-card')) assert.fail(await page.textContent('#error-text'));
  }

  const shownRows = (page) => page.$$eval('#rows-body tr', (trs) => trs.map((tr) => ({
    id: tr.getAttribute('data-row'),
    cells: [...tr.querySelectorAll('td')].map((td) => td.textContent),
  })));

  test('generate, look, filter, edit with a reason, reload, save and read the workbook back', async () => {
    const page = await openPage(browser, service, { viewport: { width: 1280, height: 900 } });
    const answers = [];
    page.on('response', async (r) => {
      if (r.url().endsWith('/rpc') && JSON.parse(r.request().postData()).method === 'generate') {
        answers.push(await r.json());
      }
    });
    await generateDemo(page);
    const result = answers[0].result;
    const total = result.total_rows;
    assert.equal(await page.textContent('#rows-shown'), `${total} of ${total} rows`);
    assert.equal((await shownRows(page)).length, Math.min(50, total), 'one page of 50 rows');
    // The result is in view after Generate.
    assert.ok(await page.$eval('#success-card', (c) => c.getBoundingClientRect().top < window.innerHeight));
    // The chart counts agree with the answer; the matrix holds every row.
    const chart = await page.$eval('#ap-chart svg', (s) => s.getAttribute('aria-label'));
    assert.equal(chart, `AP High ${result.ap_high}, Medium ${result.ap_medium}, Low ${result.ap_low}`);
    const inMatrix = await page.$$eval('#so-matrix g[role="button"] text', (ts) =>
      ts.reduce((n, t) => n + Number(t.textContent), 0));
    assert.equal(inMatrix, total);
    await screenshot(page, 'review-results-1280');

    // Filters: AP, text, a matrix cell; each row shown matches.
    await page.selectOption('#filter-ap', 'M');
    let rows = await shownRows(page);
    assert.equal(await page.textContent('#rows-shown'), `${result.ap_medium} of ${total} rows`);
    assert.ok(rows.every((r) => r.cells[8] === 'M'));
    await page.selectOption('#filter-ap', '');
    await page.fill('#row-filter', 'J1');
    rows = await shownRows(page);
    assert.ok(rows.length > 0 && rows.every((r) => r.cells.join(' ').includes('J1')));
    await page.fill('#row-filter', '');
    const cell = page.locator('#so-matrix g[role="button"]').first();
    const [s, o] = [await cell.getAttribute('data-s'), await cell.getAttribute('data-o')];
    await cell.click();
    rows = await shownRows(page);
    assert.ok(rows.length > 0 && rows.every((r) => r.cells[5] === s && r.cells[6] === o), JSON.stringify(rows[0]));
    await page.click('#cell-filter');
    assert.equal(await page.textContent('#rows-shown'), `${total} of ${total} rows`);
    // Sorting by S, highest first.
    await page.click('th button[data-sort="s"]');
    rows = await shownRows(page);
    const ss = rows.map((r) => Number(r.cells[5]));
    assert.deepEqual(ss, [...ss].sort((a, b) => b - a));

    // Edit the second row: a reason is required; AP follows the table.
    const target = result.risk_rows[1];
    await page.fill('#row-filter', target.focusElement);
    await page.click('#rows-body tr[data-row="r2"] button');
    await page.fill('#edit-s', '10');
    await page.fill('#edit-o', '10');
    assert.equal(await page.textContent('#edit-ap'), 'H');
    await page.fill('#edit-action', 'Add a second fuse');
    await page.click('#edit-save');
    assert.equal(await page.isVisible('#edit-problem'), true, 'no reason, no change');
    await page.fill('#edit-reason', 'Loss of all outputs');
    await page.click('#edit-save');
    assert.equal(await page.isVisible('#edit-overlay'), false);
    let r2 = (await shownRows(page)).find((r) => r.id === 'r2');
    assert.deepEqual(r2.cells.slice(5, 10), ['10', '10', String(target.detection), 'H', 'Add a second fuse']);
    assert.match(await page.textContent('#review-note'), /^3 changes, not saved/);
    await page.fill('#row-filter', target.focusElement);
    await screenshot(page, 'review-edited-1280');

    // A reload keeps the unsaved edits.
    page.on('dialog', (d) => d.accept());
    await page.reload();
    await page.waitForSelector('html[data-ready="true"]');
    assert.equal(await page.isVisible('#results-card'), true);
    assert.match(await page.textContent('#review-note'), /restored after reload/);
    r2 = (await shownRows(page)).find((r) => r.id === 'r2');
    assert.equal(r2.cells[8], 'H');

    // Save: a reviewed workbook beside the first, holding the edit and its log.
    await page.click('#save-reviewed');
    await page.waitForFunction(() => /saved/.test(document.querySelector('#review-note').textContent) &&
      !/not saved/.test(document.querySelector('#review-note').textContent), null, { timeout: 240000 });
    const reviewed = path.join(outDir, 'dfmea_output_reviewed.xlsx');
    assert.ok(fs.existsSync(reviewed), await page.textContent('#review-note'));
    const book = readWorkbook(reviewed);
    assert.ok(book.main.includes('Add a second fuse'));
    const severityLog = book.log.find((l) => l[1] === 'severity');
    assert.deepEqual(severityLog.slice(0, 4), ['r2', 'severity', target.severity, 10]);
    assert.equal(severityLog[5], 'K. Tanaka');
    assert.equal(severityLog[6], 'Loss of all outputs');
    assert.equal(book.log.length, 3);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('a plain browser downloads the outputs, and a failed Open says so', async () => {
    const page = await openPage(browser, service, { viewport: { width: 390, height: 844 } });
    await generateDemo(page);
    await screenshot(page, 'review-results-390');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-excel')]);
    const saved = path.join(outDir, 'downloaded.xlsx');
    await download.saveAs(saved);
    assert.equal(download.suggestedFilename(), 'dfmea_output.xlsx');
    assert.deepEqual(fs.readFileSync(saved), fs.readFileSync(path.join(outDir, 'dfmea_output.xlsx')));
    assert.ok(!page.requested.some((u) => u.includes('/files/') && u.includes('token')), 'no token in a link');

    await stubMethod(page, 'open_file', { error: { code: -32000, message: 'no method available' } });
    await page.click('#open-excel');
    await page.waitForSelector('#open-problem:visible');
    assert.match(await page.textContent('#open-problem'), /could not be opened.*no method available.*Download workbook/);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'download-excel');
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});
