// Inputs in a plain browser: a file chosen with Upload... or dropped on its
// field goes to the service's upload folder, under a name of the service's
// own (uploads of the same name never replace each other), and its stored
// path fills the field; the generation then runs on the uploaded files; the
// paths used come back after a reload as suggestions labelled with the names
// the files were sent with.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { SOURCE_DIR, acceptTerms, launchBrowser, openPage, screenshot, startService } from './harness.mjs';

const DEMO = path.join(SOURCE_DIR, 'examples', 'sensor-node');

describe('upload in a plain browser', () => {
  let service;
  let browser;
  let outDir;
  before(async () => {
    service = await startService('upload');
    await acceptTerms(service);
    browser = await launchBrowser();
    outDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ondrava-upload-'));
  });
  after(async () => {
    await browser?.close();
    await service?.stop();
    if (outDir) fs.rmSync(outDir, { recursive: true, force: true });
  });

  // A drop of one file on an element, as the browser delivers it.
  function drop(page, selector, name, content) {
    return page.$eval(selector, (target, [fileName, text]) => {
      const data = new DataTransfer();
      data.items.add(new File([text], fileName, { type: 'text/csv' }));
      target.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
      target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, [name, content]);
  }

  test('uploaded and dropped files fill their fields and are generated from', async () => {
    const page = await openPage(browser, service, { viewport: { width: 390, height: 844 } });
    // One Upload... button per input field, none for the output folder.
    assert.deepEqual(await page.$$eval('button[id$="-upload"]', (bs) => bs.map((b) => b.id)).then((ids) => ids.sort()),
                     ['bom-csv-path-upload', 'bom-path-upload', 'lint-path-upload', 'netlist-path-upload',
                      'previous-path-upload', 'schematic-path-upload']);

    const schematic = path.join(DEMO, 'sensor-node.kicad_sch');
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#schematic-path-upload')]);
    await chooser.setFiles(schematic);
    await page.waitForFunction(() => document.getElementById('schematic-path').value !== '');
    const stored = await page.inputValue('#schematic-path');
    assert.notEqual(stored, schematic);
    assert.match(path.basename(stored), /^[0-9a-f]{32}\.kicad_sch$/);
    assert.ok(fs.readFileSync(stored).equals(fs.readFileSync(schematic)), 'the upload holds the file');
    assert.match(await page.textContent('.field:has(#schematic-path) .drop-hint'),
                 /Uploaded sensor-node\.kicad_sch/);

    // A BOM dropped on its field.
    const bom = fs.readFileSync(path.join(DEMO, 'sensor-node-bom.csv'), 'utf8');
    await drop(page, '.input-row:has(#bom-path)', 'dropped-bom.csv', bom);
    await page.waitForFunction(() => document.getElementById('bom-path').value.endsWith('.csv'));
    const bomStored = await page.inputValue('#bom-path');
    assert.equal(fs.readFileSync(bomStored, 'utf8'), bom);
    assert.match(await page.textContent('.field:has(#bom-path) .drop-hint'), /Uploaded dropped-bom\.csv/);
    // Another file of the same name is kept apart: the first keeps its bytes.
    await drop(page, '.input-row:has(#lint-path)', 'dropped-bom.csv', 'other,content\n');
    await page.waitForFunction(() => document.getElementById('lint-path').value.endsWith('.csv'));
    const other = await page.inputValue('#lint-path');
    assert.notEqual(other, bomStored);
    assert.equal(fs.readFileSync(other, 'utf8'), 'other,content\n');
    assert.equal(fs.readFileSync(bomStored, 'utf8'), bom);
    await page.$eval('#lint-path', (f) => { f.value = ''; });
    // A drop beside the fields leaves the page where it is.
    const before = page.url();
    await drop(page, 'footer', 'stray.csv', 'x');
    assert.equal(page.url(), before);
    await screenshot(page, 'upload-390');

    await page.click('#browse-output');
    await page.fill('#output-path', outDir);
    await page.click('#generate-button');
    await page.waitForSelector('#success-card', { state: 'visible', timeout: 240000 });
    assert.ok(fs.existsSync(path.join(outDir, 'dfmea_output.xlsx')));

    // The paths used are offered again after a reload.
    await page.reload();
    await page.waitForSelector('html[data-ready="true"]');
    assert.equal(await page.inputValue('#schematic-path'), stored);
    const listId = await page.getAttribute('#schematic-path', 'list');
    assert.deepEqual(await page.$$eval(`#${listId} option`, (os) => os.map((o) => [o.value, o.label])),
                     [[stored, 'sensor-node.kicad_sch (uploaded)']]);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('a refused upload says why and leaves the field', async () => {
    const page = await openPage(browser, service);
    await page.route('**/upload', (route) => route.fulfill({
      status: 413, contentType: 'application/json',
      body: JSON.stringify({ error: 'Upload too large (9 bytes, limit 1 bytes)' }) }));
    await drop(page, '.input-row:has(#lint-path)', 'big.xlsx', 'PK');
    await page.waitForFunction(() => /failed/.test(document.querySelector('.field:has(#lint-path) .drop-hint')
      ?.textContent || ''));
    assert.equal(await page.textContent('.field:has(#lint-path) .drop-hint'),
                 'Upload of big.xlsx failed: Upload too large (9 bytes, limit 1 bytes)');
    assert.equal(await page.inputValue('#lint-path'), '');
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});
