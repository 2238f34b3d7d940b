// The terms-of-use gate: nothing can be used until the terms were scrolled
// through and accepted, and the acceptance is stored by the service.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  acceptTerms, launchBrowser, openPage, rgb, screenshot, settledStyle, startService, style,
} from './harness.mjs';

describe('terms of use', () => {
  let service;
  let browser;
  before(async () => {
    service = await startService('terms');
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  test('a first start blocks the application until the terms are read and accepted', async () => {
    const page = await openPage(browser, service);
    assert.equal(await page.title(), 'Ondrava — DFMEA');
    // Self-contained: the page asks nothing of anyone but its own service.
    assert.deepEqual(page.requested.filter((u) => !u.startsWith(`${service.url}/`)), []);
    assert.deepEqual([...new Set(page.requested.map((u) => new URL(u).pathname))].sort(), ['/', '/rpc']);
    await page.waitForSelector('#terms-overlay', { state: 'visible' });
    assert.equal(await page.textContent('#terms-heading'), 'Terms of Use & Disclaimer');
    assert.equal(await page.textContent('.terms-version'), 'v0.1.0 | Effective: 2026-03-22');

    // The application area is inert, faded and blurred behind the dialog.
    assert.equal(await style(page, '#app', 'pointer-events'), 'none');
    assert.equal(await settledStyle(page, '#app', 'opacity', '0.3'), '0.3');
    assert.equal(await settledStyle(page, '#app', 'filter', 'blur(2px)'), 'blur(2px)');
    const onTop = await page.evaluate(() => {
      document.getElementById('generate-button').scrollIntoView({ block: 'center' });
      const r = document.getElementById('generate-button').getBoundingClientRect();
      return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2).id;
    });
    assert.notEqual(onTop, 'generate-button');

    // The keyboard still reaches the buttons behind the dialog; they refuse too.
    const blockedCalls = [];
    page.on('request', (r) => {
      if (r.url().endsWith('/rpc')) blockedCalls.push(JSON.parse(r.postData()).method);
    });
    await page.$eval('#schematic-path', (el) => { el.value = '/a/board.kicad_sch'; });
    await page.$eval('#lint-path', (el) => { el.value = '/a/fmea.xlsx'; });
    for (const button of ['#generate-button', '#tab-lint', '#lint-button']) {
      await page.focus(button);
      await page.keyboard.press('Enter');
    }
    await page.waitForTimeout(200);
    assert.deepEqual(blockedCalls, []);
    // Nothing behind the dialog takes the keyboard either: the tab stayed.
    assert.equal(await page.isVisible('#lint-button'), false);
    await page.focus('#tab-generate');
    await page.keyboard.press('Enter');
    assert.equal(await page.isVisible('#terms-overlay'), true);

    // Consent is locked until the body was scrolled to within 40 px of its end.
    assert.equal(await page.isDisabled('#terms-check'), true);
    assert.equal(await page.isDisabled('#terms-accept'), true);
    assert.equal(await style(page, '#terms-accept', 'background-color'), rgb('#d1d5db'));
    await screenshot(page, 'terms-dialog');

    const scrollTo = (gap) => page.$eval('#terms-body', (body, g) => {
      body.scrollTop = body.scrollHeight - body.clientHeight - g;
      return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    }, gap);
    await scrollTo(41);
    assert.equal(await page.isDisabled('#terms-check'), true, 'enabled 41 px before the end');
    await scrollTo(40);
    assert.equal(await page.isDisabled('#terms-check'), false, 'still locked 40 px before the end');
    await scrollTo(400);
    assert.equal(await page.isDisabled('#terms-check'), false, 'the checkbox stays enabled');

    await page.check('#terms-check');
    assert.equal(await page.isDisabled('#terms-accept'), false);
    assert.equal(await settledStyle(page, '#terms-accept', 'background-color', rgb('#1e3a5f')), rgb('#1e3a5f'));
    await page.uncheck('#terms-check');
    assert.equal(await page.isDisabled('#terms-accept'), true);
    await page.check('#terms-check');

    const sent = [];
    page.on('request', (r) => {
      if (r.url().endsWith('/rpc')) sent.push(JSON.parse(r.postData()));
    });
    const before = Date.now();
    await page.click('#terms-accept');
    assert.equal(await page.isVisible('#terms-overlay'), false);
    assert.equal(await style(page, '#app', 'pointer-events'), 'auto');
    await page.waitForFunction(() => getComputedStyle(document.getElementById('app')).opacity === '1');
    assert.equal(await style(page, '#app', 'filter'), 'none');

    // Both settings are sent without waiting for each other.
    for (let i = 0; i < 50 && sent.length < 2; i++) await page.waitForTimeout(50);
    assert.deepEqual(sent.map((b) => [b.method, b.params.action, b.params.key]),
                     [['config', 'set', 'disclaimer_accepted'], ['config', 'set', 'disclaimer_accepted_at']]);
    assert.equal(sent[0].params.value, true);
    assert.match(sent[1].params.value, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.ok(Date.parse(sent[1].params.value) >= before - 1000);
    assert.ok(typeof sent[0].id === 'number' && sent[0].id >= before - 1000, 'ids are the time in ms');
    let accepted;
    for (let i = 0; i < 50; i++) {
      accepted = await service.rpc('config', { action: 'get', key: 'disclaimer_accepted' });
      if (accepted.result?.value === true) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.equal(accepted.result.value, true);
    await screenshot(page, 'generate-tab');
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('a body that fits whole in a tall window counts as read', async () => {
    await service.rpc('config', { action: 'set_many', values: { disclaimer_accepted: false } });
    const page = await openPage(browser, service, { viewport: { width: 1200, height: 3200 } });
    await page.waitForSelector('#terms-overlay', { state: 'visible' });
    const fits = await page.$eval('#terms-body', (b) => b.scrollHeight <= b.clientHeight);
    assert.ok(fits, 'the window is not tall enough for this check');
    assert.equal(await page.isDisabled('#terms-check'), false);
    await page.context().close();
    await acceptTerms(service);
  });

  test('a failing start-up leaves the page usable, without the dialog and with empty profile fields', async () => {
    const context = await browser.newContext({ locale: 'ja-JP' });
    const page = await context.newPage();
    const logged = [];
    page.on('console', (m) => logged.push(m.text()));
    await page.route('**/rpc', (route) => route.fulfill({
      status: 200, contentType: 'application/json',
      body: JSON.stringify({ id: 1, error: { code: -32601, message: 'Unknown method: config' } }) }));
    await page.goto(service.page);
    await page.waitForSelector('html[data-ready="true"]');
    assert.equal(await page.isVisible('#terms-overlay'), false);
    assert.equal(await style(page, '#app', 'pointer-events'), 'auto');
    assert.ok(logged.some((t) => t.startsWith('Init error:')), logged.join('\n'));
    // Without the stored language the page still speaks the browser's.
    assert.equal(await page.textContent('#guide-link'), '📖 入力フォーマットガイド');
    assert.equal(await page.getAttribute('html', 'lang'), 'ja');
    assert.equal(await page.inputValue('#organization-name'), '');
    await context.close();
  });

  test('after acceptance a new start shows no dialog, and the footer link reopens it unblocked', async () => {
    const page = await openPage(browser, service);
    assert.equal(await page.isVisible('#terms-overlay'), false);
    await page.click('#footer-terms');
    await page.waitForSelector('#terms-overlay', { state: 'visible' });
    assert.equal(await style(page, '#app', 'pointer-events'), 'auto');
    assert.equal(await page.isDisabled('#terms-check'), true);
    await page.$eval('#terms-body', (b) => { b.scrollTop = b.scrollHeight; });
    await page.waitForFunction(() => !document.getElementById('terms-check').disabled);
    await page.check('#terms-check');
    await page.click('#terms-accept');
    assert.equal(await page.isVisible('#terms-overlay'), false);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
});
