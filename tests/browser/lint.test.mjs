// The lint tab: a real lint run of a small workbook, the score, grade and
// category tables, and issue texts shown as text even when they hold markup.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  FIXTURES, acceptTerms, launchBrowser, openPage, rgb, screenshot, settledStyle, startService, stubMethod,
  style,
} from './harness.mjs';

// The page lists findings grouped by rule, by row within a rule.
function pageOrder(issues) {
  return issues.map((issue, i) => ({ issue, i })).sort((a, b) =>
    (a.issue.rule_id < b.issue.rule_id ? -1 : a.issue.rule_id > b.issue.rule_id ? 1
      : (a.issue.row_index - b.issue.row_index) || (a.i - b.i))).map((e) => e.issue);
}

describe('lint tab', () => {
  let service;
  let browser;
  before(async () => {
    service = await startService('lint');
    await acceptTerms(service);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  // A page in the given language (the stored choice wins over the browser's).
  async function openIn(lang) {
    const answer = await service.rpc('config', { action: 'set', key: 'ui_language', value: lang });
    assert.ok(!answer.error, JSON.stringify(answer));
    return openPage(browser, service);
  }

  const SEVERITY_JA = { critical: '重大', warning: '警告', info: '情報' };

  async function lintPath(page, file) {
    await page.click('#tab-lint');
    await page.click('#browse-lint');
    assert.equal(await page.getAttribute('#lint-path', 'placeholder'),
                 await page.evaluate(() => document.documentElement.lang) === 'ja'
                   ? 'FMEA Excel ファイルのフルパスを貼り付け...' : 'Paste full path to FMEA Excel file...');
    await page.fill('#lint-path', file);
    await page.click('#lint-button');
  }

  test('a workbook is linted through the service and its findings shown literally', async () => {
    const page = await openIn('ja');
    const workbook = path.join(FIXTURES, 'markup_issue.xlsx');
    const expected = (await service.rpc('lint', { file_path: workbook, language: 'ja' })).result;
    assert.ok(expected, 'the service lints the fixture');

    assert.equal(await page.isVisible('#score-card'), false);
    assert.equal(await page.isVisible('#issues-card'), false);
    assert.equal(await style(page, '#lint-button', 'background-color'), rgb('#0d6efd'));
    await lintPath(page, `  ${workbook}  `);
    await page.waitForSelector('#issues-card', { state: 'visible' });
    assert.equal(await page.textContent('#lint-button'), 'Lint 実行');

    // Score, grade and colour follow the service's score.
    assert.equal(await page.textContent('#score-value'), String(expected.quality_score));
    const grades = [[90, '#16a34a', '高品質'], [70, '#ca8a04', '概ね良好'], [50, '#ea580c', '要改善'],
                    [-1, '#dc2626', '大幅な見直しが必要']];
    const [, colour, label] = grades.find(([min]) => expected.quality_score >= min);
    assert.equal(await page.textContent('#grade-pill'), label);
    assert.equal(await style(page, '#score-value', 'color'), rgb(colour));
    assert.equal(await style(page, '#grade-pill', 'background-color'), rgb(colour));

    const rows = await page.$$eval('#categories .cat-row', (rs) => rs.map((r) => ({
      label: r.querySelector('.cat-label').textContent,
      width: r.querySelector('.cat-bar').style.width,
      score: r.querySelector('.cat-score').textContent,
    })));
    const names = { completeness: '網羅性', consistency: '整合性', specificity: '具体性', compliance: '規格準拠性' };
    assert.deepEqual(rows, Object.entries(expected.category_scores).map(([k, v]) => ({
      label: names[k], width: `${v}%`, score: String(v),
    })));

    const badges = await page.$$eval('#count-badges .count-badge', (bs) => bs.map((b) => b.textContent));
    const counts = expected.issue_counts;
    assert.deepEqual(badges, [`重大 ${counts.critical ?? 0}`, `警告 ${counts.warning ?? 0}`,
                              `情報 ${counts.info ?? 0}`, `合計 ${expected.issues.length}`]);

    const boxes = await page.$$eval('#issues .issue', (bs) => bs.map((b) => ({
      severity: b.querySelector('.issue-sev').textContent,
      rule: b.querySelector('.issue-rule').textContent,
      message: b.querySelector('.issue-msg').textContent,
      fix: b.querySelector('.issue-fix')?.textContent ?? null,
    })));
    assert.deepEqual(boxes, pageOrder(expected.issues).map((i) => ({
      severity: SEVERITY_JA[i.severity], rule: i.rule_id, message: i.message,
      fix: i.suggestion ? `改善: ${i.suggestion}` : null,
    })));

    // The detection control "<i>目視</i>" comes back inside a message: as text.
    const marked = boxes.find((b) => b.message.includes('<i>目視</i>'));
    assert.ok(marked, `no issue quotes the markup: ${JSON.stringify(boxes)}`);
    assert.equal(await page.$$eval('#issues i, #issues b, #issues img', (n) => n.length), 0);
    await screenshot(page, 'lint-result');
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('the FMEA workbooks of the corpus: the page shows what the service finds', async (t) => {
    const corpus = process.env.ONDRAVA_CORPUS_DIR;
    const folder = corpus && path.join(corpus, 'fmea_xlsx');
    if (!folder || !fs.existsSync(folder)) return t.skip('no corpus folder');
    const workbooks = fs.readdirSync(folder).sort().flatMap((d) =>
      fs.readdirSync(path.join(folder, d)).filter((f) => /\.xls[xm]$/.test(f)).map((f) => path.join(folder, d, f)));
    assert.ok(workbooks.length > 0);
    const page = await openIn('en');
    await page.click('#tab-lint');
    await page.click('#browse-lint');
    for (const workbook of workbooks) {
      const answer = await service.rpc('lint', { file_path: workbook, language: 'en' });
      await page.fill('#lint-path', workbook);
      await page.click('#lint-button');
      await page.waitForFunction(() => !document.getElementById('lint-button').disabled);
      if (answer.error) {
        const { message, user_hint: hint } = answer.error;
        assert.equal(await page.textContent('#lint-error'),
                     `Lint Error: ${hint ? `${message}\n${hint}` : message}`, workbook);
        continue;
      }
      assert.equal(await page.isVisible('#lint-error'), false, workbook);
      assert.equal(await page.textContent('#score-value'), String(answer.result.quality_score), workbook);
      assert.equal(await page.$$eval('#issues .issue', (n) => n.length), answer.result.issues.length, workbook);
      const messages = await page.$$eval('#issues .issue-msg', (n) => n.map((m) => m.textContent));
      assert.deepEqual(messages, pageOrder(answer.result.issues).map((i) => i.message), workbook);
      // The form read is named: sheet, header row and the key columns found.
      assert.match(await page.textContent('#lint-form .lint-line'),
                   new RegExp(`^Sheet “.*”, header row ${answer.result.header_row}, `), workbook);
      for (const column of answer.result.missing_columns) {
        assert.ok((await page.textContent('#lint-form')).includes(column), `${workbook}: ${column}`);
      }
      await screenshot(page, `lint-corpus-${path.basename(path.dirname(workbook))}`);
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('tabs swap panels, restyle their buttons and reset nothing', async () => {
    const page = await openPage(browser, service);
    const look = (id) => page.$eval(id, (el) => {
      const c = getComputedStyle(el);
      return [c.color, c.borderBottomWidth, c.borderBottomColor, c.fontWeight];
    });
    const active = [rgb('#2563eb'), '2px', rgb('#2563eb'), '600'];
    assert.deepEqual(await look('#tab-generate'), active);
    assert.equal((await look('#tab-lint'))[0], rgb('#475569'));  // muted text, AA contrast on white
    assert.equal((await look('#tab-lint'))[3], '500');
    assert.equal(await page.isVisible('#panel-lint'), false);

    await page.click('#tab-lint');
    assert.equal(await page.isVisible('#panel-generate'), false);
    assert.equal(await page.isVisible('#panel-lint'), true);
    await page.click('#browse-lint');
    await page.fill('#lint-path', '/keep/me.xlsx');
    await page.click('#tab-generate');
    await page.click('#tab-lint');
    assert.equal(await page.inputValue('#lint-path'), '/keep/me.xlsx');
    await page.mouse.move(0, 400);
    await settledStyle(page, '#tab-lint', 'color', rgb('#2563eb'));
    assert.deepEqual(await look('#tab-lint'), active);
    assert.equal(await page.getAttribute('#tab-lint', 'aria-selected'), 'true');
    await page.context().close();
  });

  test('grades, bar colours, unknown categories and severities follow their tables', async () => {
    const page = await openIn('ja');
    const cases = [
      { score: 90, colour: '#16a34a', grade: '高品質' },
      { score: 70, colour: '#ca8a04', grade: '概ね良好' },
      { score: 69.9, colour: '#ea580c', grade: '要改善' },
      { score: 50, colour: '#ea580c', grade: '要改善' },
      { score: 49.9, colour: '#dc2626', grade: '大幅な見直しが必要' },
    ];
    let current;
    await stubMethod(page, 'lint', () => ({ result: current }));
    await page.click('#tab-lint');
    await page.click('#browse-lint');
    await page.fill('#lint-path', '/any.xlsx');
    for (const c of cases) {
      current = {
        quality_score: c.score,
        category_scores: { compliance: 95, completeness: 70, made_up: 50, specificity: 49.5 },
        issue_counts: { warning: 2 },
        issues: [{ severity: 'notice', rule_id: 'R999', message: '<script>x</script>', suggestion: '' }],
      };
      await page.click('#lint-button');
      await page.waitForFunction((s) => document.getElementById('score-value').textContent === String(s), c.score);
      assert.equal(await page.textContent('#grade-pill'), c.grade, JSON.stringify(c));
      assert.equal(await style(page, '#score-value', 'color'), rgb(c.colour));
    }
    const bars = await page.$$eval('#categories .cat-row', (rs) => rs.map((r) => [
      r.querySelector('.cat-label').textContent, getComputedStyle(r.querySelector('.cat-bar')).backgroundColor,
    ]));
    assert.deepEqual(bars, [['規格準拠性', rgb('#4ade80')], ['網羅性', rgb('#facc15')],
                            ['made_up', rgb('#fb923c')], ['具体性', rgb('#f87171')]]);
    const badges = await page.$$eval('#count-badges .count-badge', (bs) => bs.map((b) => b.textContent));
    assert.deepEqual(badges, ['重大 0', '警告 2', '情報 0', '合計 1']);
    // An unknown severity is drawn as info; an empty suggestion adds no line.
    assert.equal(await page.textContent('#issues .issue-sev'), 'NOTICE');
    assert.equal(await style(page, '#issues .issue', 'background-color'), rgb('#eff6ff'));
    assert.equal(await page.textContent('#issues .issue-msg'), '<script>x</script>');
    assert.equal(await page.$$eval('#issues .issue-fix', (n) => n.length), 0);

    current = { quality_score: 100, category_scores: {}, issue_counts: {}, issues: [] };
    await page.click('#lint-button');
    await page.waitForSelector('#issues .no-issues');
    assert.equal(await page.textContent('#issues .no-issues'), '指摘はありません');

    // The same result in English: labels, grade and badges.
    current = { quality_score: 49.9, category_scores: { completeness: 40 }, issue_counts: { info: 1 },
                issues: [{ severity: 'info', rule_id: 'R1', message: 'm', suggestion: 's' }] };
    await page.click('#lint-button');
    await page.waitForFunction(() => document.getElementById('score-value').textContent === '49.9');
    await page.selectOption('#ui-language', 'en');
    assert.equal(await page.textContent('#grade-pill'), 'Needs a thorough revision');
    assert.equal(await page.textContent('#categories .cat-label'), 'Completeness');
    assert.deepEqual(await page.$$eval('#count-badges .count-badge', (bs) => bs.map((b) => b.textContent)),
                     ['Critical 0', 'Warning 0', 'Info 1', 'Total 1']);
    assert.equal(await page.textContent('#issues .issue-sev'), 'INFO');
    assert.equal(await page.textContent('#issues .issue-fix'), 'Fix: s');
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test('a failed lint is announced and the earlier result stays', async () => {
    const page = await openIn('en');
    await lintPath(page, path.join(FIXTURES, 'markup_issue.xlsx'));
    await page.waitForSelector('#issues-card', { state: 'visible' });
    const before = await page.textContent('#score-value');

    const alerts = [];
    page.on('dialog', (d) => { alerts.push([d.type(), d.message()]); d.accept(); });
    await page.fill('#lint-path', '/no/such/workbook.xlsx');
    await page.click('#lint-button');
    await page.waitForFunction(() => document.getElementById('lint-button').textContent === 'Run lint' &&
                                     !document.getElementById('lint-button').disabled);
    // In the page, beside the button, with the path: no alert box.
    assert.equal(await page.textContent('#lint-error'),
                 'Lint Error: Workbook not found: /no/such/workbook.xlsx\nCheck the file path and try again');
    assert.equal(await page.getAttribute('#lint-error', 'role'), 'alert');
    assert.deepEqual(alerts, []);
    assert.equal(await page.textContent('#score-value'), before);
    assert.equal(await page.isVisible('#issues-card'), true);

    // An empty field sends nothing and says what is missing.
    const seen = await stubMethod(page, 'lint', { result: {} });
    await page.fill('#lint-path', '   ');
    await page.click('#lint-button');
    await page.waitForTimeout(200);
    assert.equal(seen.length, 0);
    assert.match(await page.textContent('#lint-error'), /^Choose or type the path of a workbook/);
    assert.deepEqual(alerts, []);
    await page.context().close();
  });
});
