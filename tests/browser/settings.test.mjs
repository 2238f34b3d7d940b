// The settings panel (profile stored by the service, the reset) and the
// format guide viewer in English and Japanese.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { acceptTerms, launchBrowser, openPage, rgb, screenshot, startService, style } from './harness.mjs';

describe('settings and format guide', () => {
  let service;
  let browser;
  before(async () => {
    service = await startService('settings');
    await acceptTerms(service);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  const stored = async (key) => (await service.rpc('config', { action: 'get', key })).result.value;

  async function until(check) {
    for (let i = 0; i < 100; i++) {
      if (await check()) return;
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.fail('condition not met in 5 s');
  }

  test('profile fields are stored on change, shown on the next start and reset on request', async () => {
    let page = await openPage(browser, service);
    assert.equal(await page.isVisible('#settings-panel'), false);
    assert.equal(await page.getAttribute('#settings-button', 'title'), 'Settings');
    await page.click('#settings-button');
    assert.equal(await page.isVisible('#settings-panel'), true);
    assert.equal(await page.isVisible('#settings-dim'), true);
    assert.equal(await page.textContent('.settings-head h2'), 'Settings');
    assert.equal(await style(page, '#settings-panel', 'width'), '360px');
    await page.fill('#organization-name', 'ACME <Electronics>');
    await page.fill('#author-name', '山田 太郎');
    await page.press('#author-name', 'Tab');
    await until(async () => (await stored('author_name')) === '山田 太郎');
    assert.equal(await stored('organization_name'), 'ACME <Electronics>');
    await screenshot(page, 'settings-panel');

    // The overlay closes the panel; a new start shows the stored profile.
    await page.mouse.click(40, 400);
    assert.equal(await page.isVisible('#settings-panel'), false);
    assert.equal(await page.isVisible('#settings-dim'), false);
    await page.context().close();
    page = await openPage(browser, service);
    assert.equal(await page.inputValue('#organization-name'), 'ACME <Electronics>');
    assert.equal(await page.inputValue('#author-name'), '山田 太郎');

    // Declining the confirmation changes nothing.
    const dialogs = [];
    let confirmAnswer = false;
    page.on('dialog', (d) => {
      dialogs.push([d.type(), d.message()]);
      if (d.type() === 'confirm' && !confirmAnswer) d.dismiss(); else d.accept();
    });
    await page.click('#settings-button');
    await page.click('#reset-settings');
    assert.deepEqual(dialogs, [['confirm', 'Reset profile settings?']]);
    assert.equal(await stored('organization_name'), 'ACME <Electronics>');

    confirmAnswer = true;
    await page.click('#reset-settings');
    await until(() => dialogs.length === 3);
    assert.deepEqual(dialogs.slice(1), [['confirm', 'Reset profile settings?'], ['alert', 'Profile settings reset.']]);
    assert.equal(await page.inputValue('#organization-name'), '');
    assert.equal(await page.inputValue('#author-name'), '');
    assert.equal(await stored('organization_name'), '');
    assert.equal(await stored('disclaimer_accepted'), false);
    // This page stays usable; the next start asks for the terms again.
    assert.equal(await page.isVisible('#terms-overlay'), false);
    await page.click('#settings-close');
    await page.click('#tab-lint');
    assert.equal(await page.isVisible('#panel-lint'), true);
    await page.context().close();
    page = await openPage(browser, service);
    assert.equal(await page.isVisible('#terms-overlay'), true);
    assert.deepEqual(page.errors, []);
    await page.context().close();
    await acceptTerms(service);
  });

  test('a failed reset is announced with the error text and the fields stay', async () => {
    const page = await openPage(browser, service);
    await page.click('#settings-button');
    await page.fill('#organization-name', 'Kept Org');
    await page.route('**/rpc', (route) => {
      const body = JSON.parse(route.request().postData());
      if (body.params?.action !== 'set_many') return route.continue();
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({
        id: body.id, error: { code: -32000, message: 'Permission denied: config.json' } }) });
    });
    const dialogs = [];
    page.on('dialog', (d) => { dialogs.push(d.message()); d.accept(); });
    await page.click('#reset-settings');
    await until(() => dialogs.length === 2);
    assert.deepEqual(dialogs, ['Reset profile settings?', 'Error: Permission denied: config.json']);
    assert.equal(await page.inputValue('#organization-name'), 'Kept Org');
    await page.context().close();
  });

  test('the terms button of the settings panel shows the dialog', async () => {
    const page = await openPage(browser, service);
    await page.click('#settings-button');
    assert.equal(await page.textContent('.about-row:nth-of-type(1)'), 'Versionv0.1.0-beta');
    await page.click('#settings-terms');
    assert.equal(await page.isVisible('#terms-overlay'), true);
    assert.equal(await style(page, '#app', 'pointer-events'), 'auto');
    await page.context().close();
  });

  async function guideFrame(page, lang) {
    const suffix = `/docs/input_format_guide_${lang}.html`;
    for (let i = 0; i < 100; i++) {
      const frame = page.frames().find((f) => f.url().endsWith(suffix));
      if (frame) {
        await frame.waitForLoadState();
        return frame;
      }
      await page.waitForTimeout(50);
    }
    return assert.fail(`the frame never showed ${suffix}`);
  }

  test('the format guide opens in the browser language and switches between English and Japanese', async () => {
    const cases = [
      { locale: 'en-US', link: '📖 Format Guide', first: 'en', other: 'ja' },
      { locale: 'ja-JP', link: '📖 入力フォーマットガイド', first: 'ja', other: 'en' },
    ];
    for (const c of cases) {
      // A first start: the page (and the guide) take the browser's language.
      await service.rpc('config', { action: 'set', key: 'ui_language', value: null });
      const page = await openPage(browser, service, { locale: c.locale });
      assert.equal(await page.textContent('#guide-link'), c.link);
      await page.click('#guide-link');
      assert.equal(await page.isVisible('#guide-overlay'), true);
      assert.equal(await page.textContent('#guide-heading'), '入力フォーマットガイド / Input Format Guide');
      assert.equal(await style(page, '#guide-frame', 'background-color'), rgb('#0f172a'));
      for (const lang of [c.first, c.other]) {
        if (lang !== c.first) await page.click(`#guide-${lang}`);
        const frame = await guideFrame(page, lang);
        assert.equal(await frame.evaluate(() => document.documentElement.lang), lang);
        assert.ok((await frame.evaluate(() => document.body.textContent.length)) > 1000);
        assert.equal(await style(page, `#guide-${lang}`, 'background-color'), rgb('#2563eb'));
        const otherLang = lang === 'ja' ? 'en' : 'ja';
        assert.equal(await style(page, `#guide-${otherLang}`, 'background-color'), rgb('#ffffff'));
        await screenshot(page, `guide-${lang}`);
      }
      await page.click('#guide-close');
      assert.equal(await page.isVisible('#guide-overlay'), false);
      assert.equal(await page.getAttribute('#guide-frame', 'src'), 'about:blank');
      assert.deepEqual(page.errors, []);
      await page.context().close();
    }
    await service.rpc('config', { action: 'set', key: 'ui_language', value: 'en' });
  });
});
