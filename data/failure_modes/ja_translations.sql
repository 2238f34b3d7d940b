-- Japanese texts of the failure-mode catalogue (optional file).
--
-- Adds the Japanese columns, which the base schema leaves out, and fills them for every
-- component type and failure mode of initial_data.sql, keyed by the English names. Terms
-- follow Japanese reliability practice (JIS Z 8115 vocabulary: 開放, 短絡, 劣化, 断続).

ALTER TABLE component_types ADD COLUMN name_ja TEXT;
ALTER TABLE failure_modes ADD COLUMN mode_ja TEXT;
ALTER TABLE failure_modes ADD COLUMN typical_cause_ja TEXT;
ALTER TABLE failure_modes ADD COLUMN typical_effect_ja TEXT;

BEGIN;

UPDATE component_types SET name_ja = 'LDOレギュレータ' WHERE name = 'LDO Regulator';
UPDATE component_types SET name_ja = 'DC-DCコンバータ' WHERE name = 'DCDC Converter';
UPDATE component_types SET name_ja = 'チップ抵抗器' WHERE name = 'Chip Resistor';
UPDATE component_types SET name_ja = '積層セラミックコンデンサ' WHERE name = 'Ceramic Capacitor';
UPDATE component_types SET name_ja = 'アルミ電解コンデンサ' WHERE name = 'Electrolytic Capacitor';
UPDATE component_types SET name_ja = 'タンタルコンデンサ' WHERE name = 'Tantalum Capacitor';
UPDATE component_types SET name_ja = 'インダクタ' WHERE name = 'Inductor';
UPDATE component_types SET name_ja = 'ダイオード' WHERE name = 'Diode';
UPDATE component_types SET name_ja = 'TVS/ESD保護素子' WHERE name = 'TVS/ESD Protection';
UPDATE component_types SET name_ja = 'MOSFET' WHERE name = 'MOSFET';
UPDATE component_types SET name_ja = 'デジタルIC' WHERE name = 'Digital IC';
UPDATE component_types SET name_ja = 'トランシーバIC' WHERE name = 'Transceiver IC';
UPDATE component_types SET name_ja = 'コネクタ' WHERE name = 'Connector';
UPDATE component_types SET name_ja = '水晶振動子/水晶発振器' WHERE name = 'Crystal Oscillator';
UPDATE component_types SET name_ja = 'ヒューズ/PTC' WHERE name = 'Fuse/PTC';
UPDATE component_types SET name_ja = 'LED（発光ダイオード）' WHERE name = 'LED';
UPDATE component_types SET name_ja = 'バイポーラトランジスタ' WHERE name = 'Bipolar Transistor';
UPDATE component_types SET name_ja = 'フェライトビーズ' WHERE name = 'Ferrite Bead';
UPDATE component_types SET name_ja = 'オペアンプ/アナログIC' WHERE name = 'Op-Amp / Analog IC';
UPDATE component_types SET name_ja = 'NTCサーミスタ' WHERE name = 'NTC Thermistor';
UPDATE component_types SET name_ja = 'バリスタ' WHERE name = 'Varistor';
UPDATE component_types SET name_ja = 'リレー' WHERE name = 'Relay';
UPDATE component_types SET name_ja = 'フォトカプラ' WHERE name = 'Optocoupler';
UPDATE component_types SET name_ja = 'スイッチ' WHERE name = 'Switch';
UPDATE component_types SET name_ja = 'テストポイント' WHERE name = 'Test Point';
UPDATE component_types SET name_ja = 'ツェナーダイオード' WHERE name = 'Zener Diode';
UPDATE component_types SET name_ja = '抵抗アレイ' WHERE name = 'Resistor Array';
UPDATE component_types SET name_ja = 'ポテンショメータ（可変抵抗器）' WHERE name = 'Potentiometer';
UPDATE component_types SET name_ja = 'フィルムコンデンサ' WHERE name = 'Film Capacitor';
UPDATE component_types SET name_ja = 'トランス' WHERE name = 'Transformer';
UPDATE component_types SET name_ja = 'メモリIC' WHERE name = 'Memory IC';
UPDATE component_types SET name_ja = '基準電圧IC' WHERE name = 'Voltage Reference';
UPDATE component_types SET name_ja = 'はんだジャンパ' WHERE name = 'Solder Jumper';
UPDATE component_types SET name_ja = '電池' WHERE name = 'Battery';
UPDATE component_types SET name_ja = '表示モジュール' WHERE name = 'Display Module';

-- LDO Regulator
UPDATE failure_modes SET mode_ja = '出力電圧変動',
    typical_cause_ja = '温度・経年による基準電圧/誤差増幅器のドリフト、帰還分圧抵抗の公差、入力電圧がドロップアウト電圧付近',
    typical_effect_ja = '負荷ICの許容範囲外の電源電圧となり、性能低下または下流ICのブラウンアウトリセットが発生'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'LDO Regulator') AND mode = 'Output Voltage Drift';
UPDATE failure_modes SET mode_ja = '開放（出力なし）',
    typical_cause_ja = 'EOS・過熱後のパス素子またはボンディングワイヤの断線、サーマルパッドのはんだオープン、イネーブル端子の浮き',
    typical_effect_ja = '電源レールが生成されず、レール上の全負荷が電源喪失、供給先機能がシステム停止'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'LDO Regulator') AND mode = 'Open Circuit (no output)';
UPDATE failure_modes SET mode_ja = '短絡（入出力間）',
    typical_cause_ja = '入力過渡（ロードダンプ、ISO 7637パルス）または逆接続によるパストランジスタの破壊',
    typical_effect_ja = '未安定化の入力電圧がレールに印加され、下流ICが過電圧で損傷、システム故障の可能性'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'LDO Regulator') AND mode = 'Short Circuit (input to output)';
UPDATE failure_modes SET mode_ja = '過熱保護による停止（サーマルシャットダウン）',
    typical_cause_ja = '最高周囲温度で損失(Vin - Vout) x Ioutがパッケージ許容値を超過、放熱用銅箔面積不足',
    typical_effect_ja = '高負荷・高温時にレールが周期的に断続し、負荷の断続動作およびリセットが発生'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'LDO Regulator') AND mode = 'Thermal Shutdown';
UPDATE failure_modes SET mode_ja = '発振（出力不安定）',
    typical_cause_ja = '出力コンデンサのESR・容量が安定範囲外（MLCCのDCバイアス容量低下、低温時の電解コンデンサESR上昇）',
    typical_effect_ja = 'レール上のリップル・ノイズによりADC・クロック回路で信号品質劣化、EMC不適合の可能性'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'LDO Regulator') AND mode = 'Oscillation (output instability)';

-- DCDC Converter
UPDATE failure_modes SET mode_ja = '出力電圧変動',
    typical_cause_ja = '帰還分圧抵抗の公差・ドリフト、基準電圧のドリフト、高負荷時の電流制限フォールドバック',
    typical_effect_ja = '負荷の許容範囲外の電源電圧となり、性能低下またはブラウンアウトリセット'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'DCDC Converter') AND mode = 'Output Voltage Drift';
UPDATE failure_modes SET mode_ja = '開放（出力なし）',
    typical_cause_ja = '入力過渡によるスイッチ/コントローラ損傷、インダクタ断線、UVLO/イネーブル異常、パワーパッドのはんだオープン',
    typical_effect_ja = '電源レールが生成されず、レール上の全負荷が電源喪失、供給先機能がシステム停止'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'DCDC Converter') AND mode = 'Open Circuit (no output)';
UPDATE failure_modes SET mode_ja = '短絡（ハイサイドスイッチ）',
    typical_cause_ja = 'アバランシェ・過電流によるハイサイドMOSFETの破壊、絶対最大定格を超える入力過渡',
    typical_effect_ja = '入力電圧が出力レールに印加され、負荷が過電圧、システム故障または発熱事象の可能性'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'DCDC Converter') AND mode = 'Short Circuit (high-side switch)';
UPDATE failure_modes SET mode_ja = '過熱保護による停止（サーマルシャットダウン）',
    typical_cause_ja = '最高周囲温度での変換損失がパッケージ許容値を超過、インダクタ飽和によるスイッチ電流増加',
    typical_effect_ja = '高負荷・高温時にレールが断続し、負荷の断続動作およびリセットが発生'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'DCDC Converter') AND mode = 'Thermal Shutdown';
UPDATE failure_modes SET mode_ja = 'ループ不安定（発振）',
    typical_cause_ja = '補償回路または出力コンデンサ（ESR、DCバイアス時容量）が設計範囲外、位相余裕の低下',
    typical_effect_ja = 'サブハーモニック発振とレールの大きなリップルにより信号品質劣化、放射エミッションが規格超過'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'DCDC Converter') AND mode = 'Loop instability (Oscillation)';
UPDATE failure_modes SET mode_ja = '電圧リップル増加',
    typical_cause_ja = '出力コンデンサのESR増加または容量低下、スイッチング周波数のずれ',
    typical_effect_ja = 'レールのリップル過大によりアナログ回路で信号品質劣化、EMCマージン低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'DCDC Converter') AND mode = 'Voltage ripple increase';
UPDATE failure_modes SET mode_ja = '起動不良（ソフトスタート）',
    typical_cause_ja = '出力容量に対しソフトスタートが短い（電流制限によるヒカップ）、出力の事前バイアス、入力立ち上がりが遅い',
    typical_effect_ja = '低温始動・低バッテリ時にレールが立ち上がらず、システムが起動しない'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'DCDC Converter') AND mode = 'Start-up Failure (soft-start)';

-- Chip Resistor
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = '基板たわみ・熱衝撃による抵抗膜クラック、銀内部電極の硫化腐食、パルス過負荷',
    typical_effect_ja = '電流経路が遮断され、ノードのバイアスまたは信号が喪失、接続回路の機能喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Chip Resistor') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '抵抗値変動',
    typical_cause_ja = '負荷・温度による抵抗膜の経年変化、はんだ付け熱、湿度、パルス負荷によるトリミング部の損傷',
    typical_effect_ja = 'バイアス点・ゲイン・しきい値がずれ、性能低下、測定値が公差外'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Chip Resistor') AND mode = 'Resistance Drift';
UPDATE failure_modes SET mode_ja = '短絡',
    typical_cause_ja = '高湿・バイアス下での端子間銀マイグレーション、はんだブリッジ、導電性異物',
    typical_effect_ja = 'ノードが他端子に短絡し、駆動段の過電流または信号がレール電位に固定'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Chip Resistor') AND mode = 'Short Circuit';
UPDATE failure_modes SET mode_ja = 'はんだ接合部破断',
    typical_cause_ja = '温度サイクルによるはんだ接合部の疲労破壊（1206以上の大型チップで顕著）',
    typical_effect_ja = '振動・温度変化で断続的にオープンとなり、断続動作'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Chip Resistor') AND mode = 'Solder Joint Failure';
UPDATE failure_modes SET mode_ja = 'クラック（基板たわみ）',
    typical_cause_ja = '基板分割・ねじ締め・圧入時の基板たわみによるチップ本体または端子部のクラック',
    typical_effect_ja = '温度サイクルで進行してオープンに至る断続動作、出荷検査で検出困難'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Chip Resistor') AND mode = 'Cracking (board flexure)';
UPDATE failure_modes SET mode_ja = '信号Hレベル固着',
    typical_cause_ja = 'プルダウン抵抗・直列抵抗の短絡、またはドリフト後のプルアップ抵抗値過小',
    typical_effect_ja = '論理入力がHレベルに固定され、イネーブル・モード・チップセレクトが常時有効、ラインの通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Chip Resistor') AND mode = 'Signal stuck high';
UPDATE failure_modes SET mode_ja = '信号Lレベル固着',
    typical_cause_ja = 'プルアップ抵抗・直列抵抗のグランドへの短絡、またはドリフト後のプルダウン抵抗値過小',
    typical_effect_ja = '論理入力がLレベルに固定され、リセット・イネーブルが常時アサート、ラインの通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Chip Resistor') AND mode = 'Signal stuck low';
UPDATE failure_modes SET mode_ja = '通信障害（プルアップ開放）',
    typical_cause_ja = 'オープンドレインバス（I2C、SMBus、1-Wire）のプルアップ抵抗開放、ドリフト後の抵抗値がバス容量に対し過大',
    typical_effect_ja = 'バスラインがフローティングまたは立ち上がりが遅くなり、接続デバイスとの通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Chip Resistor') AND mode = 'Communication failure (open pull-up)';
UPDATE failure_modes SET mode_ja = '電圧制御異常（帰還誤差）',
    typical_cause_ja = '帰還分圧抵抗のドリフトまたは開放（上側抵抗の開放でレギュレータが最大出力）',
    typical_effect_ja = '安定化電源が設定値からずれ、分圧抵抗の開放では負荷が過電圧となりシステム故障の可能性'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Chip Resistor') AND mode = 'Voltage misregulation (Feedback error)';
UPDATE failure_modes SET mode_ja = '測定誤差（電流検出）',
    typical_cause_ja = '自己発熱・経年によるシャント抵抗値ドリフト、ケルビン接続部のはんだ劣化',
    typical_effect_ja = '電流検出値が誤り、過電流保護の不作動または誤作動、制御ループの性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Chip Resistor') AND mode = 'Measurement error (current sense)';
UPDATE failure_modes SET mode_ja = '過電流保護不作動（シャント短絡）',
    typical_cause_ja = 'はんだブリッジ・マイグレーションによるシャント抵抗の短絡、または検出パターンの短絡により検出電圧がほぼゼロ',
    typical_effect_ja = '過電流が検出されず保護が作動しない、負荷経路の過熱、システム故障の可能性'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Chip Resistor') AND mode = 'Overcurrent protection failure (shunt short)';
UPDATE failure_modes SET mode_ja = '信号反射（インピーダンス不整合）',
    typical_cause_ja = '終端抵抗の開放またはドリフト、誤った抵抗値の実装',
    typical_effect_ja = 'バス上の反射・リンギングにより信号品質劣化、高負荷時にビットエラーおよび通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Chip Resistor') AND mode = 'Signal reflection (Impedance mismatch)';
UPDATE failure_modes SET mode_ja = '過電流状態（電流制限喪失）',
    typical_cause_ja = '電流制限抵抗の短絡またはドリフト後の抵抗値過小、パルス過負荷',
    typical_effect_ja = 'LED・ベース・ゲート経路の過電流、駆動素子の熱暴走および信頼性低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Chip Resistor') AND mode = 'Overcurrent condition (current limit lost)';

-- Ceramic Capacitor
UPDATE failure_modes SET mode_ja = '短絡（曲げクラック）',
    typical_cause_ja = '基板たわみ・熱衝撃によるセラミック素体のクラックが内部電極に進展、サージ電圧による絶縁破壊',
    typical_effect_ja = '電源レールがグランドに短絡し負荷が電源喪失、部品および基板の局部発熱'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Ceramic Capacitor') AND mode = 'Short Circuit (flex crack)';
UPDATE failure_modes SET mode_ja = '容量低下（DCバイアス/経年）',
    typical_cause_ja = 'クラス2誘電体（X5R/X7R）のDCバイアス・温度特性による実効容量低下、強誘電体の経年変化',
    typical_effect_ja = '実効容量が設計値を下回り、リップル・ノイズが増加し供給先回路の性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Ceramic Capacitor') AND mode = 'Capacitance Loss (DC bias / ageing)';
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = '外部電極の剥離、はんだ接合部クラック、内部電極の層間剥離',
    typical_effect_ja = '回路からコンデンサが失われ、レールのノイズ・リップル増加、信号品質劣化'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Ceramic Capacitor') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = 'ESR増加',
    typical_cause_ja = '外部電極・内部電極の劣化、クラックからの吸湿',
    typical_effect_ja = 'スイッチング周波数でのインピーダンス上昇によりリップル増加、性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Ceramic Capacitor') AND mode = 'ESR Increase';
UPDATE failure_modes SET mode_ja = 'クラック（熱衝撃）',
    typical_cause_ja = 'フロー・手はんだ時の熱衝撃、大型ケース（1210以上）、組立時の基板曲げ',
    typical_effect_ja = '潜在欠陥：バイアス・湿度下でリークが短絡へ進展し、市場での信頼性低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Ceramic Capacitor') AND mode = 'Cracking (thermal shock)';
UPDATE failure_modes SET mode_ja = '高周波ノイズ増加（目標周波数でのインピーダンス上昇）',
    typical_cause_ja = 'DCバイアスによる容量低下、デカップリング網のコンデンサ開放、実装インダクタンス過大',
    typical_effect_ja = 'IC電源端子のノイズにより論理誤動作・ジッタ・放射ノイズ（EMI）、信号品質劣化'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Ceramic Capacitor') AND mode = 'High-frequency noise increase (Impedance rise at target frequency)';
UPDATE failure_modes SET mode_ja = '電圧リップル増加',
    typical_cause_ja = 'DCバイアス・温度によるバルク容量低下、またはバンク内コンデンサのクラックによる開放',
    typical_effect_ja = 'レールのリップルが負荷許容値を超え、性能低下、コンバータの不安定化'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Ceramic Capacitor') AND mode = 'Voltage ripple increase';
UPDATE failure_modes SET mode_ja = '時定数ドリフト（周波数ずれ）',
    typical_cause_ja = 'RCタイミング回路にクラス2誘電体を使用し、温度・バイアス・経年で容量が変化',
    typical_effect_ja = 'タイマ・フィルタのカットオフ・発振周波数がずれ、タイミングが仕様外となり性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Ceramic Capacitor') AND mode = 'Time constant drift (Frequency shift)';
UPDATE failure_modes SET mode_ja = 'ループ不安定（位相余裕低下）',
    typical_cause_ja = '補償・出力コンデンサの容量変化（DCバイアス、温度）によりクロスオーバ周波数と位相余裕が変化',
    typical_effect_ja = 'レギュレータ・アンプがリンギングまたは発振し、出力電圧リップル、信号品質劣化'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Ceramic Capacitor') AND mode = 'Loop instability (Phase margin degradation)';
UPDATE failure_modes SET mode_ja = '信号減衰（低域カットオフ周波数ずれ）',
    typical_cause_ja = '結合コンデンサの容量低下（DCバイアス、クラス2誘電体）または開放',
    typical_effect_ja = 'ハイパスのカットオフが上昇し低周波成分が減衰、信号品質劣化'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Ceramic Capacitor') AND mode = 'Signal attenuation (Low-frequency cutoff shift)';

-- Electrolytic Capacitor
UPDATE failure_modes SET mode_ja = '短絡',
    typical_cause_ja = '過電圧・逆電圧・リップル発熱による酸化皮膜の絶縁破壊、箔のバリによるセパレータ貫通',
    typical_effect_ja = 'レールがグランドに短絡し電源喪失、ヒューズ溶断またはコンバータ電流制限、防爆弁作動の可能性'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Electrolytic Capacitor') AND mode = 'Short Circuit';
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = 'リードとタブ・箔接続部の腐食（ハロゲン系洗浄剤）、振動によるリード疲労',
    typical_effect_ja = 'バルク容量が失われ、レールのリップル・過渡的な電圧低下、性能低下またはリセット'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Electrolytic Capacitor') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '電解液漏れ',
    typical_cause_ja = '高温による封口部劣化、逆電圧、内圧上昇、スリーブの機械的損傷',
    typical_effect_ja = '腐食性の電解液が基板に付着し、近傍パターンのリーク電流・腐食、信頼性低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Electrolytic Capacitor') AND mode = 'Electrolyte Leakage';
UPDATE failure_modes SET mode_ja = '容量低下（ドライアップ）',
    typical_cause_ja = '封口部からの電解液蒸発による経年劣化（10℃上昇ごとに約2倍に加速：アレニウス則）',
    typical_effect_ja = '寿命末期にリップルが増加し性能低下、コンバータの不安定化'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Electrolytic Capacitor') AND mode = 'Capacitance Loss (dry-out)';
UPDATE failure_modes SET mode_ja = 'ESR増加',
    typical_cause_ja = '経年・温度による電解液の減少、低温（-40℃）でのESR大幅上昇',
    typical_effect_ja = 'リップル電圧と自己発熱が増加し性能低下、コンバータの安定余裕低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Electrolytic Capacitor') AND mode = 'ESR Increase';
UPDATE failure_modes SET mode_ja = '電圧リップル増加',
    typical_cause_ja = '経年または低温でバルク容量・ESRが設計範囲外',
    typical_effect_ja = 'リップルが負荷の許容値を超え、性能低下、可聴ノイズ、EMCマージン低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Electrolytic Capacitor') AND mode = 'Voltage ripple increase';
UPDATE failure_modes SET mode_ja = '突入電流による故障',
    typical_cause_ja = '電源投入・活線挿抜時の充電サージがリップル・サージ定格を超過',
    typical_effect_ja = '電源投入時にコンデンサが損傷または上流ヒューズが溶断し電源喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Electrolytic Capacitor') AND mode = 'Inrush current failure';
UPDATE failure_modes SET mode_ja = 'ループ不安定（ESRが安定範囲外）',
    typical_cause_ja = '出力コンデンサのESRがレギュレータの安定条件範囲外（低温で過大、ポリマー品への置換で過小）',
    typical_effect_ja = 'レギュレータが発振し、レールのリップル・ノイズ、信号品質劣化'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Electrolytic Capacitor') AND mode = 'Loop instability (ESR out of stability window)';

-- Tantalum Capacitor
UPDATE failure_modes SET mode_ja = '短絡',
    typical_cause_ja = 'サージ電流または電圧ディレーティング不足（MnO2品は約50%必要）による誘電体欠陥部での絶縁破壊',
    typical_effect_ja = 'レールが短絡し電源喪失、MnO2品は発火のおそれ：発煙・基板焼損、システム故障の可能性'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Tantalum Capacitor') AND mode = 'Short Circuit';
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = '陽極リード・端子の剥離、はんだ接合部クラック、短絡後の自己修復による焼損開放',
    typical_effect_ja = '容量喪失によりリップル・過渡的な電圧低下・レギュレータ不安定、性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Tantalum Capacitor') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '容量低下',
    typical_cause_ja = '温度・湿度による特性変化、高温でのポリマー品の経年劣化',
    typical_effect_ja = 'フィルタ効果が設計値を下回り、性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Tantalum Capacitor') AND mode = 'Capacitance Loss';
UPDATE failure_modes SET mode_ja = 'ESR増加',
    typical_cause_ja = '陰極（MnO2・ポリマー）の劣化、吸湿、リフロー時の熱ストレス',
    typical_effect_ja = 'リップルと自己発熱の増加、レギュレータ位相余裕の変化、性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Tantalum Capacitor') AND mode = 'ESR Increase';
UPDATE failure_modes SET mode_ja = '突入電流による故障',
    typical_cause_ja = '直列抵抗やソフトスタートなしに低インピーダンス電源から電源投入時に充電',
    typical_effect_ja = '電源投入時の短絡（発火のおそれ）により電源喪失、熱損傷'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Tantalum Capacitor') AND mode = 'Inrush current failure';
UPDATE failure_modes SET mode_ja = '電圧リップル増加',
    typical_cause_ja = '経年により容量・ESRが設計値外',
    typical_effect_ja = 'リップルが負荷の許容値を超え、性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Tantalum Capacitor') AND mode = 'Voltage ripple increase';
UPDATE failure_modes SET mode_ja = 'ループ不安定（位相余裕低下）',
    typical_cause_ja = 'ESRの変化によりLDO・コンバータの出力コンデンサのゼロ点が移動',
    typical_effect_ja = 'レギュレータがリンギングまたは発振し、リップル・ノイズ、信号品質劣化'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Tantalum Capacitor') AND mode = 'Loop instability (Phase margin degradation)';

-- Inductor
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = '温度サイクル・振動による巻線・端子部の断線、過電流による細線の溶断',
    typical_effect_ja = '電力経路が遮断されコンバータ出力喪失、負荷が電源喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Inductor') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '短絡（層間短絡）',
    typical_cause_ja = '過熱・ターン間電圧ストレスによる巻線絶縁の破壊',
    typical_effect_ja = 'インダクタンスが低下しスイッチ電流が増加、コンバータの電流制限またはサーマルシャットダウン、性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Inductor') AND mode = 'Short Circuit (inter-turn)';
UPDATE failure_modes SET mode_ja = 'インダクタンス変動（コア飽和）',
    typical_cause_ja = 'ピーク負荷・高温時の飽和電流超過、コアクラック、温度によるインダクタンス変化',
    typical_effect_ja = 'ピーク電流が急増し、コンバータの不安定化、スイッチの過電流、信頼性低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Inductor') AND mode = 'Inductance Drift (core saturation)';
UPDATE failure_modes SET mode_ja = 'クラック（コア）',
    typical_cause_ja = '基板たわみ・熱衝撃・機械的衝撃によるフェライトコアの割れ',
    typical_effect_ja = 'インダクタンス低下と可聴ノイズ、性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Inductor') AND mode = 'Cracking (core)';

-- Diode
UPDATE failure_modes SET mode_ja = '短絡',
    typical_cause_ja = 'サージ電流・逆方向過電圧・過熱による接合部の破壊',
    typical_effect_ja = '逆接保護・整流機能が失われ回路に逆電流、シャント・整流ダイオードでは電源ネットが短絡（電源喪失）'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Diode') AND mode = 'Short Circuit';
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = 'サージ・温度サイクル後のボンディングワイヤ・ダイアタッチ不良、はんだ接合部クラック',
    typical_effect_ja = '電流経路が遮断され、ダイオード後段の電源喪失またはクランプ/フリーホイール経路の喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Diode') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '特性変動（逆方向漏れ電流増加）',
    typical_cause_ja = '高温または逆方向過大ストレス後の接合部劣化、接合部パッシベーションの汚染・吸湿',
    typical_effect_ja = '漏れ電流が回路に負荷をかけバッテリを消耗、性能低下、信頼性低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Diode') AND mode = 'Parameter Drift (Reverse Leakage Increase)';
UPDATE failure_modes SET mode_ja = 'はんだ接合部破断',
    typical_cause_ja = 'パワーパッケージ（SMA/SMB/PowerDI）・ガラスMELFの温度サイクルによるはんだ疲労',
    typical_effect_ja = '振動・温度変化による断続動作'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Diode') AND mode = 'Solder Joint Failure';

-- TVS/ESD Protection
UPDATE failure_modes SET mode_ja = '短絡',
    typical_cause_ja = 'ピークパルス電力定格を超えるサージ・ESDエネルギーによる接合部の溶融（TVSは短絡故障）',
    typical_effect_ja = '保護対象のライン・レールがグランドに固定され、電源喪失またはラインの通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'TVS/ESD Protection') AND mode = 'Short Circuit';
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = '接合部短絡後の極端なサージによるボンディングワイヤ溶断、はんだオープン',
    typical_effect_ja = '保護機能が気付かれずに失われ、次のESD・過渡で保護対象ICが損傷、信頼性低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'TVS/ESD Protection') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '逆方向漏れ電流増加',
    typical_cause_ja = '破壊に至らない反復ESDパルスによる接合部劣化、高温',
    typical_effect_ja = '漏れ電流がラインに負荷となり、高インピーダンス入力で信号品質劣化、待機電流増加'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'TVS/ESD Protection') AND mode = 'Reverse Leakage Increase';
UPDATE failure_modes SET mode_ja = '応答時間劣化（クランプ電圧上昇）',
    typical_cause_ja = '接合部の劣化とループインダクタンスの増加により、保護対象端子に現れるクランプ電圧が上昇',
    typical_effect_ja = '過渡電圧が定格を超えてICに到達し潜在損傷、信頼性低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'TVS/ESD Protection') AND mode = 'Response Time Degradation (clamping voltage rise)';
UPDATE failure_modes SET mode_ja = '信号減衰（過大な寄生容量）',
    typical_cause_ja = '保護素子の容量がデータレート（USB 2.0 HS、LVDS）に対して過大、またはストレス後に増加',
    typical_effect_ja = 'アイパターンが閉じてビットエラー、信号品質劣化、高速通信時の通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'TVS/ESD Protection') AND mode = 'Signal attenuation (excess capacitance)';

-- MOSFET
UPDATE failure_modes SET mode_ja = '短絡（ドレイン-ソース間）',
    typical_cause_ja = 'アバランシェ・線形動作での過大ストレス、ゲート過電圧・ESDによるゲート酸化膜破壊、過熱',
    typical_effect_ja = '負荷が常時ONまたはレールが短絡し、負荷が制御不能、システム故障または発熱事象の可能性'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'MOSFET') AND mode = 'Short Circuit (drain-source)';
UPDATE failure_modes SET mode_ja = '出力Lレベル固着（OFF故障）',
    typical_cause_ja = 'ゲート駆動の喪失（ドライバ・ゲート抵抗の開放）、ゲート-ソース間短絡、ボンディングワイヤの剥離',
    typical_effect_ja = '負荷をONできず機能喪失、スイッチ側ブランチが電源喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'MOSFET') AND mode = 'Output Stuck Low (fails off)';
UPDATE failure_modes SET mode_ja = '特性変動（オン抵抗/しきい値電圧）',
    typical_cause_ja = 'バイアス温度不安定性によるしきい値変動、ダイアタッチ・はんだボイドによるオン抵抗増加',
    typical_effect_ja = '損失と温度が上昇し性能低下、信頼性低下、熱暴走の可能性'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'MOSFET') AND mode = 'Parameter Drift (Rds(on) / threshold)';
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = '過電流によるソースボンディングワイヤの溶断、ドレインタブのはんだ接合部クラック',
    typical_effect_ja = '負荷経路が遮断され機能喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'MOSFET') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '出力Hレベル固着（ON故障）',
    typical_cause_ja = 'リーク・ドライバ故障によるゲートON保持、ゲート-ドレイン間短絡',
    typical_effect_ja = '負荷をOFFできず意図しない動作、バッテリ消耗'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'MOSFET') AND mode = 'Output Stuck High (fails on)';

-- Digital IC
UPDATE failure_modes SET mode_ja = '入出力端子開放',
    typical_cause_ja = '温度サイクル後のI/O端子のボンディングワイヤ剥離・はんだオープン、EOSによるI/O構造の溶断',
    typical_effect_ja = '入力がフローティングまたは出力が喪失し端子機能喪失、機能により通信障害またはシステム故障'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Digital IC') AND mode = 'Pin Open (input/output open)';
UPDATE failure_modes SET mode_ja = '電源端子開放',
    typical_cause_ja = '電源・GND端子のはんだオープンまたはボンディング不良、ラッチアップ後の電源ボンディング溶断',
    typical_effect_ja = 'デバイスが無給電またはI/O経由で逆給電され、機能のシステム故障、不安定動作'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Digital IC') AND mode = 'Supply Pin Open';
UPDATE failure_modes SET mode_ja = '出力Lレベル固着',
    typical_cause_ja = 'EOS/ESD、または駆動ラインのGND短絡による出力ドライバの損傷',
    typical_effect_ja = '信号がLレベルに固定され、イネーブル・リセットが常時有効、通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Digital IC') AND mode = 'Output Stuck Low';
UPDATE failure_modes SET mode_ja = '出力Hレベル固着',
    typical_cause_ja = 'EOS/ESD、または駆動ラインの電源短絡による出力ドライバの損傷',
    typical_effect_ja = '信号がHレベルに固定され負荷が常時駆動、意図しない動作'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Digital IC') AND mode = 'Output Stuck High';
UPDATE failure_modes SET mode_ja = '端子間短絡（はんだブリッジ）',
    typical_cause_ja = '狭ピッチ端子間のはんだブリッジ、高湿・フラックス残渣下でのデンドライト成長',
    typical_effect_ja = '隣接信号が短絡し、誤レベル・出力衝突電流、通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Digital IC') AND mode = 'Pin Short (solder bridge)';
UPDATE failure_modes SET mode_ja = 'はんだ接合部破断（BGA/QFN）',
    typical_cause_ja = 'BGAボール・QFNサーマルパッド接合部の温度サイクル疲労、基板たわみ',
    typical_effect_ja = '温度変化・振動下での断続動作：リセットや機能喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Digital IC') AND mode = 'Solder Joint Failure (BGA/QFN)';
UPDATE failure_modes SET mode_ja = 'ラッチアップ',
    typical_cause_ja = '電源レールを超えるI/O電流注入・電源過渡による寄生サイリスタの導通（JESD78）',
    typical_effect_ja = '電源電流が増大し電源再投入までデバイスが停止、システム故障、熱損傷の可能性'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Digital IC') AND mode = 'Latch-up';
UPDATE failure_modes SET mode_ja = 'ESD破壊',
    typical_cause_ja = '十分な保護なしにコネクタから到達可能な端子への放電（ISO 10605 / IEC 61000-4-2）',
    typical_effect_ja = '端子またはデバイス全体が損傷し、即時故障または潜在的な信頼性低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Digital IC') AND mode = 'ESD Damage';

-- Transceiver IC
UPDATE failure_modes SET mode_ja = '出力Lレベル固着（バス・ドミナント固着）',
    typical_cause_ja = 'バス異常（バッテリ短絡、グランドシフト、ESD）によるドライバの損傷、TXDドミナントタイムアウトの不作動',
    typical_effect_ja = 'バス全体がブロックされ全ノードが通信障害、システム故障の可能性'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Transceiver IC') AND mode = 'Output Stuck Low (Bus stuck dominant)';
UPDATE failure_modes SET mode_ja = '入力端子開放',
    typical_cause_ja = '温度サイクル・EOS後のRXD/TXD・バス端子のはんだ・ボンディングオープン',
    typical_effect_ja = 'ノードが受信または送信できず通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Transceiver IC') AND mode = 'Pin Open (input open)';
UPDATE failure_modes SET mode_ja = '出力開放',
    typical_cause_ja = 'バス過電流によるドライバ出力構造の溶断',
    typical_effect_ja = 'ノードがバス上で無応答となり通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Transceiver IC') AND mode = 'Open Circuit (output open)';
UPDATE failure_modes SET mode_ja = '電源端子開放',
    typical_cause_ja = 'VCC/VIOのはんだ・ボンディングオープン、電源過電圧による損傷',
    typical_effect_ja = 'トランシーバが無給電となりノードが通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Transceiver IC') AND mode = 'Supply Pin Open';
UPDATE failure_modes SET mode_ja = 'ESD破壊（バス端子）',
    typical_cause_ja = 'ハーネス上のESD・過渡が端子定格を超過（ISO 10605、ISO 7637-3）',
    typical_effect_ja = 'バス端子が損傷し通信障害、漏れ電流によるバス負荷'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Transceiver IC') AND mode = 'ESD Damage (bus pins)';
UPDATE failure_modes SET mode_ja = 'プロトコル異常（EMI感受性）',
    typical_cause_ja = '受信器範囲を超えるコモンモードノイズ、コモンモードチョーク・スプリット終端の欠落または不整合',
    typical_effect_ja = 'エラーフレームと再送、断続動作、EMCストレス下での通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Transceiver IC') AND mode = 'Protocol failure (EMI susceptibility)';

-- Connector
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = '振動・温度サイクルによる接点離れ、圧着/はんだ接合部の破断、ハウジングからの端子抜け',
    typical_effect_ja = '接点上の信号・電源が喪失し、端子機能により電源喪失または通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Connector') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '接触抵抗増大（断続）',
    typical_cause_ja = '微摺動による錫めっき接点のフレッティング腐食、接圧の低下、汚染',
    typical_effect_ja = '断続動作と接点の電圧降下によりリセット、信号品質劣化'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Connector') AND mode = 'Contact Resistance Increase (intermittent)';
UPDATE failure_modes SET mode_ja = '短絡（端子間）',
    typical_cause_ja = 'ピン曲がり、導電性異物、接点間の水分・イオン汚染、絶縁物の損傷',
    typical_effect_ja = '隣接信号または電源とグランドが短絡し電源喪失、接続回路の損傷'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Connector') AND mode = 'Short Circuit (pin to pin)';
UPDATE failure_modes SET mode_ja = 'ピン損傷',
    typical_cause_ja = '嵌合時の位置ずれ、嵌合回数の超過、露出ピンへの機械的衝撃',
    typical_effect_ja = '接点が失われまたは隣接と短絡し、通信障害または電源喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Connector') AND mode = 'Pin Damage';
UPDATE failure_modes SET mode_ja = '嵌合不良（半嵌合）',
    typical_cause_ja = '組付け時のロック未係合、嵌合保証（CPA）なし、ハウジングのラッチ破損',
    typical_effect_ja = '使用中にコネクタが抜け、断続動作の後にオープン'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Connector') AND mode = 'Mating Failure (incomplete mating)';
UPDATE failure_modes SET mode_ja = '腐食',
    typical_cause_ja = '非防水部からの水分・塩分侵入、異種めっきのガルバニック腐食',
    typical_effect_ja = '接触抵抗が経年で上昇し信号品質劣化、断続動作'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Connector') AND mode = 'Corrosion';
UPDATE failure_modes SET mode_ja = '電源遮断（電源入力）',
    typical_cause_ja = '電源接点の開放、負荷電流に対する定格不足、接点発熱',
    typical_effect_ja = '基板への電源が遮断され電源喪失、システム停止'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Connector') AND mode = 'Supply interruption (power input)';
UPDATE failure_modes SET mode_ja = '電圧降下（接点発熱）',
    typical_cause_ja = '大電流時の電源端子の接触抵抗上昇',
    typical_effect_ja = '基板側の電圧不足と接点過熱により性能低下、信頼性低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Connector') AND mode = 'Voltage drop (contact heating)';
UPDATE failure_modes SET mode_ja = 'データ化け（信号I/O）',
    typical_cause_ja = '信号端子の接触断続またはクロストーク',
    typical_effect_ja = 'サンプルの欠落・化けにより信号品質劣化、断続動作'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Connector') AND mode = 'Data corruption (signal I/O)';
UPDATE failure_modes SET mode_ja = 'EMI感受性（シールド/グランド接点）',
    typical_cause_ja = 'シールド・グランド接点の接触抵抗増加、ピグテール式のシールド処理',
    typical_effect_ja = 'ノイズが基板に結合しEMCストレス下で信号品質劣化'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Connector') AND mode = 'EMI susceptibility (shield / ground contact)';
UPDATE failure_modes SET mode_ja = 'バス固着（バスライン短絡）',
    typical_cause_ja = 'コネクタ部でのバスラインのGND・電源短絡（ピン曲がり、水分）',
    typical_effect_ja = 'バス全体がブロックされ全ノードが通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Connector') AND mode = 'Bus stuck (bus line short)';
UPDATE failure_modes SET mode_ja = 'プロトコル異常（バス接点の断続）',
    typical_cause_ja = 'バスラインまたは終端経路の接触断続',
    typical_effect_ja = 'エラーフレーム発生やノードのバスオフにより通信障害、断続動作'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Connector') AND mode = 'Protocol failure (intermittent bus contact)';

-- Crystal Oscillator
UPDATE failure_modes SET mode_ja = '発振起動不良',
    typical_cause_ja = '負性抵抗マージン不足（負荷容量の不整合、低温時のESR上昇）、励振レベル不足',
    typical_effect_ja = '低温時や電源再投入後にクロックが発振せず、システムが起動しない'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Crystal Oscillator') AND mode = 'Start-up Failure';
UPDATE failure_modes SET mode_ja = '周波数ドリフト',
    typical_cause_ja = '水晶片の経年変化、負荷容量の公差・温度特性、過励振',
    typical_effect_ja = 'クロックが公称値からずれ、CAN/USB/UARTのタイミング予算で通信障害、タイマ誤差'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Crystal Oscillator') AND mode = 'Frequency Drift';
UPDATE failure_modes SET mode_ja = '開放（水晶片の割れ）',
    typical_cause_ja = '落下による機械的衝撃、超音波洗浄、基板たわみによる水晶片・支持部の割れ',
    typical_effect_ja = 'クロックが停止しクロック供給先デバイスのシステム故障'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Crystal Oscillator') AND mode = 'Open Circuit (cracked blank)';
UPDATE failure_modes SET mode_ja = 'アクティビティディップ',
    typical_cause_ja = '特定温度での副振動モードとの結合によるESR上昇と周波数変動',
    typical_effect_ja = '特定温度でクロックが停止または周波数が跳び、断続動作'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Crystal Oscillator') AND mode = 'Activity Dip';
UPDATE failure_modes SET mode_ja = '周波数ずれ（タイミング）',
    typical_cause_ja = '負荷コンデンサの誤りや浮遊容量による周波数の引き込み',
    typical_effect_ja = 'プロトコル許容値を超えるタイミング誤差により通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Crystal Oscillator') AND mode = 'Frequency shift (timing)';

-- Fuse/PTC
UPDATE failure_modes SET mode_ja = '溶断しない（過電流保護不作動）',
    typical_cause_ja = '故障電流に対しヒューズ定格が過大、低温時のPTC保持電流が過大、誤部品の実装',
    typical_effect_ja = '故障電流が遮断されず、ハーネス・基板が過熱、発火のおそれ、システム故障'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Fuse/PTC') AND mode = 'Fails to Open (no overcurrent protection)';
UPDATE failure_modes SET mode_ja = '溶断遅れ',
    typical_cause_ja = '故障電流での時間-電流特性が遅い、低温時のPTCトリップ時間が長い',
    typical_effect_ja = '遮断前に下流部品が過大ストレスを受け、信頼性低下、損傷の可能性'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Fuse/PTC') AND mode = 'Slow to Open';
UPDATE failure_modes SET mode_ja = '開放（早期溶断/誤トリップ）',
    typical_cause_ja = '突入電流・パルス疲労によるヒューズエレメントの溶断、高温時に定格以下の電流でPTCがトリップ、トリップ後の抵抗上昇',
    typical_effect_ja = '故障がないのに電源が遮断され電源喪失、システム停止'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Fuse/PTC') AND mode = 'Open Circuit (premature opening / nuisance trip)';
UPDATE failure_modes SET mode_ja = '抵抗値変動（PTCトリップ後）',
    typical_cause_ja = 'PTCのトリップ後に抵抗値が高いまま残り回復が遅い（R1max）',
    typical_effect_ja = '電源ラインの電圧降下が増加し、低バッテリ時に性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Fuse/PTC') AND mode = 'Resistance Drift (PTC post-trip)';

-- LED
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = '温度サイクル（封止樹脂の応力）・過電流・ESDによるボンディングワイヤの断線',
    typical_effect_ja = '表示灯が消灯しステータスが表示されない（機能により外観上～中程度の影響）'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'LED') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '短絡',
    typical_cause_ja = 'ESD・逆電圧による接合部の損傷、ダイクラック',
    typical_effect_ja = '表示灯が消灯し直列抵抗に全電流が流れ、ドライバの信頼性低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'LED') AND mode = 'Short Circuit';
UPDATE failure_modes SET mode_ja = '光度劣化',
    typical_cause_ja = '高接合温度・高電流による光束低下、封止樹脂の黄変',
    typical_effect_ja = '表示灯が暗くなり日中に視認困難、外観上の不具合、性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'LED') AND mode = 'Luminous Intensity Degradation';
UPDATE failure_modes SET mode_ja = 'はんだ接合部破断',
    typical_cause_ja = '温度サイクルによるはんだ接合部の疲労、端子のぬれ不良',
    typical_effect_ja = '表示灯がちらつき断続動作'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'LED') AND mode = 'Solder Joint Failure';

-- Bipolar Transistor
UPDATE failure_modes SET mode_ja = '短絡（コレクタ-エミッタ間）',
    typical_cause_ja = '二次降伏・過電流、ベース-エミッタ間の逆過電圧、ESD',
    typical_effect_ja = '駆動負荷がONのままとなり意図しない動作、過熱の可能性'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Bipolar Transistor') AND mode = 'Short Circuit (collector-emitter)';
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = 'ボンディングワイヤ・ダイアタッチ不良、はんだ接合部クラック',
    typical_effect_ja = '駆動負荷をONできず機能喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Bipolar Transistor') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '特性変動（電流増幅率/漏れ電流）',
    typical_cause_ja = 'ベース-エミッタ間逆ストレス後のhFE低下、高温での漏れ電流増加',
    typical_effect_ja = '駆動不足または高温時の誤ON、性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Bipolar Transistor') AND mode = 'Parameter Drift (gain / leakage)';
UPDATE failure_modes SET mode_ja = '熱暴走',
    typical_cause_ja = 'エミッタ抵抗なしの線形動作での正の温度帰還',
    typical_effect_ja = 'トランジスタが破壊され負荷が制御不能、システム故障の可能性'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Bipolar Transistor') AND mode = 'Thermal runaway';

-- Ferrite Bead
UPDATE failure_modes SET mode_ja = '開放（過電流による溶断）',
    typical_cause_ja = '定格を超える直流・突入電流による内部導体の溶断',
    typical_effect_ja = '電源・信号経路が遮断され、フィルタ後段が電源喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Ferrite Bead') AND mode = 'Open Circuit (overcurrent fusing)';
UPDATE failure_modes SET mode_ja = 'インピーダンス低下（DCバイアス飽和）',
    typical_cause_ja = '直流電流でフェライトが飽和し、ノイズ周波数でのインピーダンスがデータシート値を大きく下回る',
    typical_effect_ja = 'ノイズがフィルタを通過し、EMC不適合、敏感回路の信号品質劣化'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Ferrite Bead') AND mode = 'Impedance Loss (DC bias saturation)';
UPDATE failure_modes SET mode_ja = 'クラック（素体）',
    typical_cause_ja = '基板たわみ・熱衝撃による素体の割れ',
    typical_effect_ja = '振動下での断続動作またはオープン'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Ferrite Bead') AND mode = 'Cracking (body)';
UPDATE failure_modes SET mode_ja = '高周波ノイズ増加',
    typical_cause_ja = '後段コンデンサとのLC共振（ピーキング）またはビーズの飽和',
    typical_effect_ja = 'IC電源端子のノイズにより信号品質劣化、放射ノイズ（EMI）'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Ferrite Bead') AND mode = 'High-frequency noise increase';

-- Op-Amp / Analog IC
UPDATE failure_modes SET mode_ja = '出力電圧変動',
    typical_cause_ja = '温度・経年によるオフセット・バイアス電流のドリフト、入力範囲超過による出力飽和',
    typical_effect_ja = '計測・制御信号が誤り、性能低下、測定誤差'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Op-Amp / Analog IC') AND mode = 'Output Voltage Drift (improper output)';
UPDATE failure_modes SET mode_ja = '開放（出力なし）',
    typical_cause_ja = '入出力へのEOS、電源オープン、ボンディング不良',
    typical_effect_ja = '信号経路が途切れ計測値喪失、機能喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Op-Amp / Analog IC') AND mode = 'Open Circuit (no output)';
UPDATE failure_modes SET mode_ja = '発振',
    typical_cause_ja = 'アンプの位相余裕を超える容量性負荷・レイアウト寄生成分',
    typical_effect_ja = '出力が発振し信号品質劣化、測定誤差、放射ノイズ（EMI）'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Op-Amp / Analog IC') AND mode = 'Oscillation';
UPDATE failure_modes SET mode_ja = 'ラッチアップ',
    typical_cause_ja = '電源レールを超える入力（センサライン、電源投入シーケンス）',
    typical_effect_ja = '電源再投入までデバイスが大電流で停止し機能喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Op-Amp / Analog IC') AND mode = 'Latch-up';

-- NTC Thermistor
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = '熱衝撃・基板たわみによる素体・端子部のクラック、リード疲労',
    typical_effect_ja = '温度が低温限界として読まれ過温度保護が不作動、保護対象機能のシステム故障'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'NTC Thermistor') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '抵抗値変動',
    typical_cause_ja = '高温でのセラミックの経年変化、吸湿',
    typical_effect_ja = '温度の読み値がずれ、ディレーティング開始が遅すぎ/早すぎ、性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'NTC Thermistor') AND mode = 'Resistance Drift';
UPDATE failure_modes SET mode_ja = '短絡',
    typical_cause_ja = '銀マイグレーション、クラックへの水分侵入、過負荷',
    typical_effect_ja = '温度が高温限界として読まれ誤停止、保護対象機能の電源喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'NTC Thermistor') AND mode = 'Short Circuit';
UPDATE failure_modes SET mode_ja = '測定誤差（自己発熱）',
    typical_cause_ja = 'バイアス電流過大、または測定対象との熱結合不良',
    typical_effect_ja = '測定温度が実温度と異なり性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'NTC Thermistor') AND mode = 'Measurement error (self-heating)';

-- Varistor
UPDATE failure_modes SET mode_ja = '短絡（熱暴走）',
    typical_cause_ja = '漏れ電流が増加した劣化バリスタが連続電圧下で発熱、エネルギー定格を超えるサージ',
    typical_effect_ja = '電源が短絡しヒューズ溶断により電源喪失、温度ヒューズがない場合は発火のおそれ'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Varistor') AND mode = 'Short Circuit (thermal runaway)';
UPDATE failure_modes SET mode_ja = '漏れ電流増加',
    typical_cause_ja = '反復サージによる粒界の劣化',
    typical_effect_ja = 'クランプ電圧が低下し漏れ電流が増加、待機電流増加、信頼性低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Varistor') AND mode = 'Leakage Current Increase (degradation)';
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = '大サージ後のリード・電極の剥離、温度ヒューズの作動',
    typical_effect_ja = '保護機能が気付かれずに失われ、次の過渡が回路に到達、信頼性低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Varistor') AND mode = 'Open Circuit';

-- Relay
UPDATE failure_modes SET mode_ja = '切替不良（接点が切り替わらない）',
    typical_cause_ja = 'コイル断線、アーマチュアの固着、低電流開閉時の接点汚染（皮膜）',
    typical_effect_ja = '負荷が切り替わらず機能喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Relay') AND mode = 'Fails to Switch (contact does not transfer)';
UPDATE failure_modes SET mode_ja = '誤動作（接点チャタリング）',
    typical_cause_ja = 'コイル電圧が復帰電圧付近、衝撃・振動、磁気干渉',
    typical_effect_ja = '負荷が意図せずまたは断続的に切り替わり断続動作'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Relay') AND mode = 'Spurious Switching (contact chatter)';
UPDATE failure_modes SET mode_ja = '短絡（接点溶着）',
    typical_cause_ja = '突入電流（容量性・ランプ負荷）や開離時のアークによる接点溶着',
    typical_effect_ja = '負荷をOFFできず意図しない動作、バッテリ消耗'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Relay') AND mode = 'Short Circuit (contact welding)';
UPDATE failure_modes SET mode_ja = '接触抵抗増大',
    typical_cause_ja = '開閉寿命による接点の消耗と皮膜の生成',
    typical_effect_ja = '電圧降下と接点発熱により性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Relay') AND mode = 'Contact Resistance Increase';

-- Optocoupler
UPDATE failure_modes SET mode_ja = '特性変動（電流伝達率CTRの低下）',
    typical_cause_ja = '寿命中に電流・温度によりLED光出力が低下し、電流伝達率（CTR）が低下',
    typical_effect_ja = '絶縁信号が弱くなり出力がスイッチせず、通信障害または帰還誤差'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Optocoupler') AND mode = 'Parameter Drift (CTR degradation)';
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = '温度サイクル・過電流後のLEDまたは受光素子のボンディングワイヤ断線',
    typical_effect_ja = '絶縁経路が失われ通信障害、安定化帰還の喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Optocoupler') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '短絡',
    typical_cause_ja = '過電圧による受光トランジスタの破壊、逆電圧によるLEDの損傷',
    typical_effect_ja = '出力がONに固着し意図しない動作'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Optocoupler') AND mode = 'Short Circuit';
UPDATE failure_modes SET mode_ja = '絶縁破壊',
    typical_cause_ja = 'サージや部分放電により動作電圧を超える絶縁ストレス',
    typical_effect_ja = 'ドメイン間の絶縁が失われ安全絶縁の喪失、システム故障の可能性'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Optocoupler') AND mode = 'Isolation Breakdown';

-- Switch
UPDATE failure_modes SET mode_ja = '開放（接点が閉じない）',
    typical_cause_ja = '接点の摩耗・汚染、アクチュエータの破損、はんだ付け時のフラックス侵入',
    typical_effect_ja = 'ユーザ入力が認識されず機能を使用できない'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Switch') AND mode = 'Open Circuit (fails to make contact)';
UPDATE failure_modes SET mode_ja = '固着（閉じたまま）',
    typical_cause_ja = '汚れ・変形・氷結によるアクチュエータ機構の固着',
    typical_effect_ja = '入力が常時有効となり意図しない動作（リセット状態が解除されない）'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Switch') AND mode = 'Sticking (stays closed)';
UPDATE failure_modes SET mode_ja = '短絡',
    typical_cause_ja = '汚れ・水分による端子間のブリッジ',
    typical_effect_ja = '入力が押下状態と判定され意図しない動作'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Switch') AND mode = 'Short Circuit';
UPDATE failure_modes SET mode_ja = 'チャタリング',
    typical_cause_ja = 'デバウンス時間を超える接点バウンス、接点の摩耗',
    typical_effect_ja = '入力の多重検出または取りこぼしにより断続動作'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Switch') AND mode = 'Contact Bounce (intermittent)';

-- Test Point
UPDATE failure_modes SET mode_ja = '短絡（プローブずれ）',
    typical_cause_ja = 'インサーキットテスト・ベンチ試験時のプローブの隣接ネットへのずれ',
    typical_effect_ja = '試験中にネットが短絡し接続デバイスが損傷、信頼性低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Test Point') AND mode = 'Short Circuit (probe slip)';
UPDATE failure_modes SET mode_ja = '開放（プローブ接触不良）',
    typical_cause_ja = '酸化またはソルダーレジストで覆われたパッド、フラックス残渣',
    typical_effect_ja = '出荷検査でテストカバレッジが失われ不良が市場流出、信頼性低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Test Point') AND mode = 'Open Circuit (no probe contact)';
UPDATE failure_modes SET mode_ja = '腐食（露出パッド）',
    typical_cause_ja = '高湿・含硫黄雰囲気での露出銅・銀パッドの腐食',
    typical_effect_ja = 'リーク経路と隣接へのデンドライト成長により信頼性低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Test Point') AND mode = 'Corrosion (exposed pad)';

-- Zener Diode
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = 'クランプ時の過大損失、ボンディングワイヤの溶断',
    typical_effect_ja = 'クランプ・基準電圧が失われ、保護対象ノードが過電圧、システム故障の可能性'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Zener Diode') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '特性変動（ツェナー電圧）',
    typical_cause_ja = '温度係数・接合部発熱・経年によるツェナー電圧の変動',
    typical_effect_ja = 'クランプ・基準電圧レベルがずれ、性能低下または誤クランプ'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Zener Diode') AND mode = 'Parameter Drift (zener voltage)';
UPDATE failure_modes SET mode_ja = '短絡',
    typical_cause_ja = '定格を超えるサージエネルギーによる接合部の破壊',
    typical_effect_ja = '保護対象ラインまたはレールがグランドに固定され、電源喪失または信号喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Zener Diode') AND mode = 'Short Circuit';

-- Resistor Array
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = '基板たわみによる素子・端子クラック、硫化腐食、一端子のはんだオープン',
    typical_effect_ja = 'バイアス・終端抵抗が欠落し信号がフローティング、通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Resistor Array') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '短絡（素子間）',
    typical_cause_ja = '狭ピッチ端子間のはんだブリッジ、銀マイグレーション',
    typical_effect_ja = '隣接信号が短絡し通信障害、誤レベル'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Resistor Array') AND mode = 'Short Circuit (element to element)';
UPDATE failure_modes SET mode_ja = '抵抗値変動',
    typical_cause_ja = '負荷・温度による抵抗膜の経年変化',
    typical_effect_ja = 'バイアスレベルがずれ性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Resistor Array') AND mode = 'Resistance Drift';

-- Potentiometer
UPDATE failure_modes SET mode_ja = '開放（ワイパ接触離れ）',
    typical_cause_ja = '摩耗・汚れ・振動によるワイパ接触の喪失、抵抗体トラックの割れ',
    typical_effect_ja = '設定値が失われ出力がフローティング、機能喪失または設定誤り'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Potentiometer') AND mode = 'Open Circuit (wiper lift-off)';
UPDATE failure_modes SET mode_ja = '出力不安定（ノイズ/断続）',
    typical_cause_ja = 'ワイパ下の抵抗体トラックの摩耗と汚れ',
    typical_effect_ja = '設定値がノイズ状に変動または跳び、断続動作、信号品質劣化'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Potentiometer') AND mode = 'Erratic Output (noise / intermittent)';
UPDATE failure_modes SET mode_ja = '短絡',
    typical_cause_ja = 'トラック端間の汚れや導電性異物',
    typical_effect_ja = '設定値が端の値に固定され設定誤り'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Potentiometer') AND mode = 'Short Circuit';

-- Film Capacitor
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = 'セルフヒーリングの繰り返しによる電極の消失、メタリコン接続部の劣化',
    typical_effect_ja = '容量喪失によりフィルタ・スナバ機能喪失、EMC不適合またはスイッチの過電圧'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Film Capacitor') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '短絡',
    typical_cause_ja = 'セルフヒーリング能力を超える過電圧パルスによる誘電体の絶縁破壊',
    typical_effect_ja = 'ラインまたはレールが短絡し、ヒューズ溶断、電源喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Film Capacitor') AND mode = 'Short Circuit';
UPDATE failure_modes SET mode_ja = '容量低下',
    typical_cause_ja = 'セルフヒーリングの累積と湿度による電極腐食',
    typical_effect_ja = 'フィルタのカットオフがずれ、性能低下、EMCマージン低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Film Capacitor') AND mode = 'Capacitance Loss';
UPDATE failure_modes SET mode_ja = '時定数ドリフト（周波数ずれ）',
    typical_cause_ja = 'RCタイミング回路での湿度・経年による容量変化',
    typical_effect_ja = 'タイミング・フィルタ周波数がずれ、性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Film Capacitor') AND mode = 'Time constant drift (Frequency shift)';
UPDATE failure_modes SET mode_ja = '信号減衰（低域カットオフ周波数ずれ）',
    typical_cause_ja = '結合コンデンサの容量低下または開放',
    typical_effect_ja = '低周波成分が減衰し信号品質劣化'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Film Capacitor') AND mode = 'Signal attenuation (Low-frequency cutoff shift)';

-- Transformer
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = '振動・温度サイクル・過電流による巻線・端子の断線',
    typical_effect_ja = '絶縁電源・信号が失われ、絶縁境界を越えた電源喪失または通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Transformer') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '短絡（巻線間）',
    typical_cause_ja = '過電圧・過熱・部分放電による巻線間・ターン間の絶縁破壊',
    typical_effect_ja = '絶縁喪失または電源の崩壊、システム故障の可能性、安全絶縁の喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Transformer') AND mode = 'Short Circuit (inter-winding)';
UPDATE failure_modes SET mode_ja = '特性変動（インダクタンス/結合）',
    typical_cause_ja = 'コアの飽和・割れ、コア材の温度特性',
    typical_effect_ja = 'コンバータの安定化・信号結合が劣化し性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Transformer') AND mode = 'Parameter Drift (inductance / coupling)';

-- Memory IC
UPDATE failure_modes SET mode_ja = 'データビット消失（データ保持）',
    typical_cause_ja = '高温でのFlash/EEPROMセルの電荷抜け、頻繁な書き込みによる書換え回数超過、放射線ソフトエラー',
    typical_effect_ja = 'パラメータ・コードが破損しデータ化け、起動時のシステム故障'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Memory IC') AND mode = 'Data Bit Loss (data retention)';
UPDATE failure_modes SET mode_ja = '短絡',
    typical_cause_ja = 'EOSによる酸化膜・接合部破壊、はんだブリッジ',
    typical_effect_ja = 'メモリが使用不能となりバスに負荷、機能のシステム故障'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Memory IC') AND mode = 'Short Circuit';
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = '端子のはんだ・ボンディングオープン',
    typical_effect_ja = 'メモリにアクセスできずデバイスとの通信障害'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Memory IC') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = 'データ転送遅延（タイミング）',
    typical_cause_ja = '温度極限・低電源電圧でのアクセス時間劣化',
    typical_effect_ja = '読み書きタイミング違反によりデータ化け、断続動作'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Memory IC') AND mode = 'Slow Data Transfer (timing)';

-- Voltage Reference
UPDATE failure_modes SET mode_ja = '出力電圧変動',
    typical_cause_ja = '温度・長期ドリフト、リフロー後の基板応力（ヒステリシス）による基準電圧の変動',
    typical_effect_ja = 'ADC・しきい値の基準が誤り、測定誤差、性能低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Voltage Reference') AND mode = 'Output Voltage Drift';
UPDATE failure_modes SET mode_ja = '開放',
    typical_cause_ja = 'EOS後のダイ・ボンディング不良、はんだオープン',
    typical_effect_ja = '基準電圧がなく測定・しきい値が無効、計測機能のシステム故障'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Voltage Reference') AND mode = 'Open Circuit';
UPDATE failure_modes SET mode_ja = '短絡',
    typical_cause_ja = '過電圧・逆電流による接合部の破壊',
    typical_effect_ja = '基準電圧がグランドに引き込まれ計測機能喪失'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Voltage Reference') AND mode = 'Short Circuit';

COMMIT;

-- Solder Jumper
UPDATE failure_modes SET mode_ja = '開放（はんだブリッジ欠落・クラック）',
    typical_cause_ja = '実装時のはんだ量不足でギャップが閉じない、基板たわみ・熱サイクルによるブリッジのクラック、リワーク時のブリッジ除去',
    typical_effect_ja = 'ブリッジが作る接続が失われ、その設定または給電経路が開放となる'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Solder Jumper') AND mode = 'Open Circuit (bridge missing or cracked)';
UPDATE failure_modes SET mode_ja = '短絡（意図しないはんだブリッジ）',
    typical_cause_ja = '開放のままにすべきジャンパがはんだ過多・ギャップ不足でブリッジ、リワーク時の誤ブリッジ',
    typical_effect_ja = '開放ジャンパが分離しているネットが接続され、選択されていない設定が選択される'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Solder Jumper') AND mode = 'Short Circuit (unintended solder bridge)';
UPDATE failure_modes SET mode_ja = '腐食（露出したジャンパパッド）',
    typical_cause_ja = '表面処理のない開放ジャンパの露出銅が高湿・含硫黄雰囲気で腐食',
    typical_effect_ja = '開放ジャンパのパッド間にリーク経路が生じ信頼性低下'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Solder Jumper') AND mode = 'Corrosion (exposed jumper pads)';

-- Battery
UPDATE failure_modes SET mode_ja = '内部抵抗増加（容量低下）',
    typical_cause_ja = '経年劣化と自己放電、リチウム一次電池の保管中の不動態化、定格を超える負荷パルス、定格温度を超える保管・使用',
    typical_effect_ja = '負荷パルスでセル電圧が落ち込み、ブラウンアウトリセットや駆動時間の短縮が起こる'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Battery') AND mode = 'High Internal Resistance (capacity fade)';
UPDATE failure_modes SET mode_ja = '開放（セルまたはホルダ接点）',
    typical_cause_ja = 'セルの未装着・放電しきり・逆挿入、ホルダばねの接触力低下、異常使用後のセル内部断',
    typical_effect_ja = '電池から給電されず、電池が給電する機能が失われる'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Battery') AND mode = 'Open Circuit (cell or holder contact)';
UPDATE failure_modes SET mode_ja = 'ホルダ接点の接触不安定（フレッティング、振動）',
    typical_cause_ja = '接触力不足または振動・熱サイクルによるすずめっき接点のフレッティング、ホルダ内でのセルの動き',
    typical_effect_ja = '瞬間的な給電断によりリセット、時計やバックアップデータの消失が起こる'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Battery') AND mode = 'Intermittent Holder Contact (fretting, vibration)';
UPDATE failure_modes SET mode_ja = '電解液漏れ（接点・基板の腐食）',
    typical_cause_ja = '過放電、一次電池への逆充電、定格温度を超える保管、寿命末期による封止不良',
    typical_effect_ja = '電解液がホルダ接点と周辺の銅箔を腐食し、接触不良やリーク経路が生じる'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Battery') AND mode = 'Leaked Electrolyte (corroded contacts and board)';
UPDATE failure_modes SET mode_ja = '短絡（内部またはホルダ端子間）',
    typical_cause_ja = 'セパレータ破損（デンドライト、圧壊、貫通）、導電物や誤挿入セルによるホルダ接点間のブリッジ、ホルダのはんだブリッジ',
    typical_effect_ja = '制御されない放電でセルが発熱し噴出のおそれがあり、負荷は電源を失う'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Battery') AND mode = 'Short Circuit (internal or across the holder)';

-- Display Module
UPDATE failure_modes SET mode_ja = 'FPC接合部の開放・クラック',
    typical_cause_ja = '最小曲げ半径を下回るFPCの曲げや組立時の屈曲、補強板端での配線クラック、熱サイクル後のホットバー・ZIF接合の開放',
    typical_effect_ja = '表示が消える、または線・領域が欠け、情報が表示されない'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Display Module') AND mode = 'FPC Joint Open or Cracked';
UPDATE failure_modes SET mode_ja = 'バックライトLED列の開放',
    typical_cause_ja = '過電流・高接合温度によるバックライトLEDの開放、FPC内のバックライト配線のクラック、バックライト電源・電流制限の欠落',
    typical_effect_ja = '表示が暗く読めない（OLEDなどバックライトのないモジュールにはこのモードはない）'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Display Module') AND mode = 'Backlight LED String Open';
UPDATE failure_modes SET mode_ja = 'コネクタ・ホットバー接合の接触不安定',
    typical_cause_ja = 'ZIFロックの閉め忘れやFPCの挿入不足、振動による接点のフレッティング、はんだ量不足のホットバー接合',
    typical_effect_ja = '振動や温度変化でちらつき、表示の乱れ、表示のリセットが起こる'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Display Module') AND mode = 'Intermittent Connector or Hot-bar Joint';
UPDATE failure_modes SET mode_ja = 'ガラスパネルの割れ',
    typical_cause_ja = '衝撃・落下、筐体によるガラスへの押圧、モジュール下の基板たわみ、接着ガラスの熱応力',
    typical_effect_ja = '表示の一部または全部が失われ、液晶が漏れるおそれ'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Display Module') AND mode = 'Cracked Glass Panel';
UPDATE failure_modes SET mode_ja = 'ドライバIC損傷（ESD、過電圧）',
    typical_cause_ja = '取扱い時のFPC・ガラス端へのESD、モジュール定格を超えるロジック電源・バックライト電源',
    typical_effect_ja = '表示が消える、または乱れる'
  WHERE component_type_id = (SELECT id FROM component_types WHERE name = 'Display Module') AND mode = 'Driver IC Damage (ESD, over-voltage)';
