// Everything the command line offers, on the page: a BOM CSV + netlist pair
// as input, the Markdown report, the environmental profile, failure modes per
// part, product domain, header fields and the previous reviewed workbook;
// the paths used are there again after a reload.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  SOURCE_DIR, acceptTerms, launchBrowser, openPage, screenshot, startService, stubMethod,
} from './harness.mjs';

const DEMO = path.join(SOURCE_DIR, 'examples', 'sensor-node');
const PROFILES = JSON.parse(fs.readFileSync(path.join(SOURCE_DIR, 'data', 'environmental_profiles',
  'profiles.json'), 'utf8')).map((p) => p.name);

describe('command-line options on the page', () => {
  let service;
  let browser;
  let outDir;
  before(async () => {
    service = await startService('options');
    await acceptTerms(service);
    browser = await launchBrowser();
    outDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ondrava-options-'));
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

  test('each option reaches the request only when it is set', async () => {
    const page = await openPage(browser, service);
    const seen = await stubMethod(page, 'generate', { error: { code: -32000, message: 'stubbed' } });
    assert.deepEqual(await page.$$eval('#env-profile option', (os) => os.slice(1).map((o) => o.value)), PROFILES);
    const cases = [
      { name: 'type B without the netlist asks for it', kind: 'B', csv: '/d/bom.csv', sent: null,
        focus: 'netlist-path' },
      { name: 'type B', kind: 'B', csv: '/d/bom.csv', netlist: '/d/board.net',
        sent: { bom_csv_path: '/d/bom.csv', netlist_path: '/d/board.net', output_path: '/d/dfmea_output.xlsx',
                output_language: 'en', group_identical_parts: true } },
      { name: 'every option', kind: 'A', schematic: '/a/board.kicad_sch', report: true, profile: 'Door',
        modes: '3', domain: 'automotive', previous: '/a/old_reviewed.xlsx',
        header: { '#hdr-company': 'ACME', '#hdr-responsibility': 'K. Sato', '#hdr-customer': 'OEM',
                  '#hdr-product': 'Node', '#hdr-scope': 'Power stage', '#hdr-assumptions': 'Bench supply' },
        sent: { schematic_path: '/a/board.kicad_sch', bom_path: '', output_path: '/a/dfmea_output.xlsx',
                output_language: 'en', group_identical_parts: true, previous_path: '/a/old_reviewed.xlsx',
                report_path: '/a/dfmea_output_summary.md', env_profile: 'Door', max_failure_modes: 3,
                product_domain: 'automotive', company_name: 'ACME', design_responsibility: 'K. Sato',
                customer_name: 'OEM', product_name: 'Node', analysis_scope: 'Power stage',
                assumptions: 'Bench supply' } },
    ];
    for (const c of cases) {
      await page.check(`input[name="input-kind"][value="${c.kind}"]`);
      assert.equal(await page.isVisible('#schematic-path'), c.kind === 'A', c.name);
      assert.equal(await page.isVisible('#netlist-path'), c.kind === 'B', c.name);
      if (c.schematic) await type(page, '#browse-schematic', '#schematic-path', c.schematic);
      if (c.csv) await type(page, '#browse-bom-csv', '#bom-csv-path', c.csv);
      if (c.netlist) await type(page, '#browse-netlist', '#netlist-path', c.netlist);
      await type(page, '#browse-output', '#output-path', '');
      if (c.previous) await type(page, '#browse-previous', '#previous-path', c.previous);
      if (c.report) await page.check('#write-report');
      if (c.profile || c.header) {
        await page.click('#more-options summary');
        await page.click('#header-options summary');
      }
      if (c.profile) await page.selectOption('#env-profile', c.profile);
      if (c.modes) await page.fill('#max-modes', c.modes);
      if (c.domain) await page.selectOption('#product-domain', c.domain);
      for (const [field, value] of Object.entries(c.header || {})) await page.fill(field, value);
      const before = seen.length;
      await page.click('#generate-button');
      if (!c.sent) {
        assert.equal(seen.length, before, c.name);
        assert.equal(await page.evaluate(() => document.activeElement.id), c.focus, c.name);
        continue;
      }
      await page.waitForSelector('#error-card', { state: 'visible' });
      const { progress_id: id, overwrite, ...sent } = seen.at(-1);
      assert.match(id, /^[0-9a-f]{24}$/, c.name);
      assert.equal(overwrite, false, `${c.name}: nothing to overwrite there`);
      assert.deepEqual(sent, c.sent, c.name);
    }
    await screenshot(page, 'options-1280');
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('a BOM CSV + netlist pair is generated with its report, and the paths come back after a reload',
    async () => {
      const page = await openPage(browser, service, { viewport: { width: 1280, height: 900 } });
      await page.check('input[name="input-kind"][value="B"]');
      await type(page, '#browse-bom-csv', '#bom-csv-path', path.join(DEMO, 'sensor-node-bom.csv'));
      await type(page, '#browse-netlist', '#netlist-path', path.join(DEMO, 'sensor-node-netlist.csv'));
      await type(page, '#browse-output', '#output-path', outDir);
      await page.check('#write-report');
      await page.click('#generate-button');
      await page.waitForSelector('#success-card', { state: 'visible', timeout: 240000 });
      assert.ok(fs.existsSync(path.join(outDir, 'dfmea_output.xlsx')));
      const report = path.join(outDir, 'dfmea_output_summary.md');
      assert.ok(fs.statSync(report).size > 100, 'the report was written');
      assert.equal(await page.isVisible('#download-report'), true);
      assert.ok(await page.$$eval('#rows-body tr', (rs) => rs.length) > 0);

      await page.reload();
      await page.waitForSelector('html[data-ready="true"]');
      assert.equal(await page.isChecked('input[name="input-kind"][value="B"]'), true);
      assert.equal(await page.inputValue('#bom-csv-path'), path.join(DEMO, 'sensor-node-bom.csv'));
      assert.equal(await page.inputValue('#netlist-path'), path.join(DEMO, 'sensor-node-netlist.csv'));
      assert.equal(await page.inputValue('#output-path'), outDir);
      assert.equal(await page.isVisible('#schematic-path'), false);
      await screenshot(page, 'options-type-b-1280');
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });
});
