// The page's language switch: English or Japanese for every text of the
// page, chosen at first start from the browser's language and remembered;
// the workbook language follows it until the user picks one; lint findings
// and the service's errors come in the chosen language.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  FIXTURES, SOURCE_DIR, acceptTerms, launchBrowser, openPage, screenshot, startService, stubMethod,
} from './harness.mjs';

const TEXTS = JSON.parse(fs.readFileSync(path.join(SOURCE_DIR, 'data', 'i18n', 'page.json'), 'utf8'));

// English texts that a Japanese page must not show (those the two languages share are left out).
const ENGLISH_ONLY = new Set(Object.keys(TEXTS.en).filter((k) => TEXTS.en[k] !== TEXTS.ja[k])
  .map((k) => TEXTS.en[k]).filter((s) => !s.includes('{')));

// Every element's own text and the texts of its labelling attributes, as the user (or a screen reader) meets them.
function shownTexts(page) {
  return page.evaluate(() => {
    const out = [];
    document.querySelectorAll('body *').forEach((node) => {
      if (node.closest('script, style, .terms-body, #guide-heading')) return;
      const own = [...node.childNodes].filter((c) => c.nodeType === 3).map((c) => c.textContent).join('').trim();
      if (own) out.push(own);
      for (const a of ['placeholder', 'aria-label', 'title']) {
        if (node.getAttribute(a)) out.push(node.getAttribute(a));
      }
    });
    return out;
  });
}

async function stored(service, key) {
  return (await service.rpc('config', { action: 'get', key })).result?.value;
}

async function until(check) {
  for (let i = 0; i < 50; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail('condition not reached');
}

describe('language switch', () => {
  let service;
  let browser;
  before(async () => {
    service = await startService('language');
    await acceptTerms(service);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('the table of texts holds every key in both languages, and every key the page uses', async () => {
    assert.deepEqual(Object.keys(TEXTS.ja).sort(), Object.keys(TEXTS.en).sort());
    for (const lang of ['en', 'ja']) {
      for (const [key, value] of Object.entries(TEXTS[lang])) {
        assert.ok(typeof value === 'string' && value.trim() !== '', `${lang}.${key} is empty`);
        const names = (s) => [...s.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
        assert.deepEqual(names(value), names(TEXTS.en[key]), `${lang}.${key} fills other values`);
      }
    }
    const page = await openPage(browser, service);
    const used = await page.evaluate(() => [...document.querySelectorAll('*')].flatMap((n) =>
      ['data-t', 'data-t-placeholder', 'data-t-aria-label', 'data-t-title'].map((a) => n.getAttribute(a)))
      .filter(Boolean));
    assert.ok(used.length > 100, `only ${used.length} translated texts`);
    assert.deepEqual(used.filter((k) => !(k in TEXTS.en)), []);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('first start follows the browser, the choice is remembered, and no English is left in Japanese', async () => {
    await service.rpc('config', { action: 'set_many', values: { ui_language: null, output_language: null } });
    const page = await openPage(browser, service, { locale: 'ja-JP', viewport: { width: 1280, height: 900 } });
    assert.equal(await page.getAttribute('html', 'lang'), 'ja');
    assert.equal(await page.inputValue('#ui-language'), 'ja');
    assert.equal(await page.textContent('#tab-generate'), TEXTS.ja['tab.generate']);
    assert.equal(await page.textContent('#generate-button'), TEXTS.ja['gen.button']);
    assert.equal(await page.isChecked('input[name="language"][value="ja"]'), true);
    await until(async () => (await stored(service, 'ui_language')) === 'ja');
    assert.equal(await stored(service, 'output_language'), null);

    // Every screen of the page in Japanese: generation, lint, settings, edit dialog.
    await page.click('#browse-schematic');
    assert.equal(await page.getAttribute('#schematic-path', 'placeholder'), TEXTS.ja['input.schematic_hint']);
    await page.evaluate(() => {
      document.getElementById('edit-overlay').hidden = false;
      document.getElementById('results-card').hidden = false;
    });
    const japanese = await shownTexts(page);
    assert.deepEqual(japanese.filter((s) => ENGLISH_ONLY.has(s)), []);
    await page.evaluate(() => { document.getElementById('edit-overlay').hidden = true; });
    await page.evaluate(() => { document.getElementById('results-card').hidden = true; });
    await screenshot(page, 'language-ja-1280');
    await page.click('#settings-button');
    assert.equal(await page.getAttribute('#organization-name', 'placeholder'), TEXTS.ja['settings.org']);
    assert.equal(await page.textContent('#reset-settings'), TEXTS.ja['settings.reset']);
    await page.keyboard.press('Escape');

    // Switch to English: every text again, the workbook language follows.
    await page.selectOption('#ui-language', 'en');
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    assert.equal(await page.textContent('#tab-lint'), TEXTS.en['tab.lint']);
    assert.equal(await page.getAttribute('#schematic-path', 'placeholder'), TEXTS.en['input.schematic_hint']);
    assert.equal(await page.isChecked('input[name="language"][value="en"]'), true);
    await until(async () => (await stored(service, 'ui_language')) === 'en');
    const english = await shownTexts(page);
    const japaneseOnly = new Set(Object.keys(TEXTS.ja).filter((k) => TEXTS.en[k] !== TEXTS.ja[k])
      .map((k) => TEXTS.ja[k]).filter((s) => !s.includes('{')));
    assert.deepEqual(english.filter((s) => japaneseOnly.has(s)), []);

    // A chosen workbook language stays when the page's language changes.
    await page.check('input[name="language"][value="ja"]');
    await until(async () => (await stored(service, 'output_language')) === 'ja');
    await page.selectOption('#ui-language', 'ja');
    await page.selectOption('#ui-language', 'en');
    assert.equal(await page.isChecked('input[name="language"][value="ja"]'), true);

    // A reload (and a browser of another language) keeps both choices.
    await page.context().close();
    const again = await openPage(browser, service, { locale: 'ja-JP' });
    assert.equal(await again.getAttribute('html', 'lang'), 'en');
    assert.equal(await again.textContent('#tab-generate'), TEXTS.en['tab.generate']);
    assert.equal(await again.isChecked('input[name="language"][value="ja"]'), true);
    assert.deepEqual(again.errors, []);
    await again.context().close();
    await service.rpc('config', { action: 'set_many', values: { ui_language: 'en', output_language: null } });
  });

  test('the service\'s errors and the lint findings come in the chosen language', async () => {
    await service.rpc('config', { action: 'set_many', values: { ui_language: 'ja', output_language: null } });
    const page = await openPage(browser, service, { viewport: { width: 390, height: 844 } });
    assert.equal(await page.getAttribute('html', 'lang'), 'ja');
    const missing = '/no/such/board.kicad_sch';
    const answer = await service.rpc('generate', { schematic_path: missing, output_path: '/tmp/x.xlsx' });
    assert.match(answer.error.message, /[\u3040-\u30ff]/, 'the service answers in Japanese');
    await page.click('#browse-schematic');
    await page.fill('#schematic-path', missing);
    await page.click('#generate-button');
    await page.waitForSelector('#error-card', { state: 'visible' });
    const shown = await page.textContent('#error-text');
    assert.ok(shown.includes(missing) && /[\u3040-\u30ff]/.test(shown), shown);
    assert.equal(await page.textContent('#error-card .card-title span'), TEXTS.ja['error.title']);
    await screenshot(page, 'language-ja-390-error');

    // Lint: asked in Japanese; a switch asks again in English.
    const workbook = path.join(FIXTURES, 'markup_issue.xlsx');
    const ja = (await service.rpc('lint', { file_path: workbook, language: 'ja' })).result;
    const en = (await service.rpc('lint', { file_path: workbook, language: 'en' })).result;
    assert.notDeepEqual(ja.issues.map((i) => i.message), en.issues.map((i) => i.message));
    await page.click('#tab-lint');
    await page.click('#browse-lint');
    await page.fill('#lint-path', workbook);
    await page.click('#lint-button');
    await page.waitForSelector('#issues-card', { state: 'visible' });
    const messages = () => page.$$eval('#issues .issue-msg', (ms) => ms.map((m) => m.textContent).sort());
    assert.deepEqual(await messages(), ja.issues.map((i) => i.message).sort());
    assert.equal(await page.textContent('#lint-button'), TEXTS.ja['lint.button']);
    await screenshot(page, 'language-ja-390-lint');
    await page.selectOption('#ui-language', 'en');
    await page.waitForFunction((want) => [...document.querySelectorAll('#issues .issue-msg')]
      .some((m) => m.textContent === want), en.issues[0].message);
    assert.deepEqual(await messages(), en.issues.map((i) => i.message).sort());
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    await screenshot(page, 'language-en-390-lint');
    assert.deepEqual(page.errors, []);
    await page.context().close();
    await service.rpc('config', { action: 'set', key: 'ui_language', value: 'en' });
  });

  test('the tabs follow the arrow keys, Home and End, with one tab stop', async () => {
    const page = await openPage(browser, service);
    await page.focus('#tab-generate');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-lint');
    assert.equal(await page.isVisible('#panel-lint'), true);
    assert.equal(await page.getAttribute('#tab-generate', 'tabindex'), '-1');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-generate');
    await page.keyboard.press('End');
    assert.equal(await page.getAttribute('#tab-lint', 'aria-selected'), 'true');
    await page.keyboard.press('Home');
    assert.equal(await page.getAttribute('#tab-generate', 'aria-selected'), 'true');
    assert.equal(await page.isVisible('#panel-generate'), true);
    // Every form control has a name a screen reader can read out.
    const unnamed = await page.evaluate(() => [...document.querySelectorAll('input, select, textarea')]
      .filter((n) => n.type !== 'hidden' && !n.labels?.length && !n.getAttribute('aria-label') &&
                     !n.getAttribute('aria-labelledby'))
      .map((n) => n.id || n.name));
    assert.deepEqual(unnamed, []);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});
