-- Rows every program expects to find; no program inserts them.

INSERT INTO m_emp (emp_id, emp_name, emp_bikou, regist_dt, refix_dt)
VALUES ('00000', '無所属', '', NULL, NULL);

INSERT INTO t_srv_ctrl (server_id, req_cmd, req_arg1, req_arg2, result, res_detail) VALUES
    (1, 0, '', '', 0, '終了'),
    (2, 0, '', '', 0, '終了');

-- result 1: no request pending.
INSERT INTO t_userreq (req_id, req_cmd, ip_addr, user_id, guser_id, gauthority, gauth_type, result, detail)
VALUES ('1', 0, '', '', '', 0, 0, 1, '0');

INSERT INTO set_mainte (mainte_id, day_mainte_time, logqz_leave_days, db_mainte_flag,
                        set_time_flag, guser_mainte_flag, last_mainte_dt)
VALUES (1, '0300', '90', '1', '1', '0', NULL);

INSERT INTO t_autolog_info (id, file_path, log_mode, item_1, item_2, item_3, item_4, item_5,
                            item_6, item_7, item_8, item_9, item_10, item_11, item_12, item_13)
VALUES (1, '', 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0);

INSERT INTO m_gauthority (gauthority_id, gauthority_name) VALUES
    (1, 'ユーザ'),
    (2, '管理者');

INSERT INTO m_gauth_type (gauth_type_id, gauth_type_name) VALUES
    (0, '認証なし'),
    (1, '指紋'),
    (2, 'カード'),
    (3, 'カード＋指紋');

INSERT INTO m_sync_flag (sync_flag, sync_disp) VALUES
    (0, '済'),
    (1, '追加待ち'),
    (2, '変更待ち'),
    (3, '削除待ち');

-- Log types the gates report. Type 1 is a passage (the log service words it
-- as entry or exit); the operation and error sets match the log list and the
-- automatic log file.
INSERT INTO m_glog_define (log_type, log_message) VALUES
    (1,   '認証しました。'),
    (18,  '管理者メニューを開始しました。'),
    (19,  '管理者メニューを終了しました。'),
    (24,  'ユーザを登録しました。'),
    (25,  'ユーザを削除しました。'),
    (28,  '指紋認証に失敗しました。'),
    (29,  'カード認証に失敗しました。'),
    (30,  '時計を設定しました。'),
    (31,  '通信設定を変更しました。'),
    (32,  '開錠時間を変更しました。'),
    (33,  '認証設定を変更しました。'),
    (34,  'センサー設定を変更しました。'),
    (35,  '警報設定を変更しました。'),
    (36,  'ドアモードを変更しました。'),
    (37,  'ログを削除しました。'),
    (38,  '全ユーザを削除しました。'),
    (48,  'ドアのこじ開けを検知しました。'),
    (49,  'ドアの開放異常を検知しました。'),
    (144, '遠隔開錠しました。'),
    (160, '常時開錠に設定しました。'),
    (161, '常時施錠に設定しました。'),
    (162, '通常モードに設定しました。'),
    (164, '警報を解除しました。'),
    (165, '警報を設定しました。'),
    (166, '警報を停止しました。'),
    (178, 'ユーザを登録しました（遠隔）。'),
    (179, 'ユーザを削除しました（遠隔）。'),
    (180, 'ユーザを照会しました（遠隔）。'),
    (181, '全ユーザを削除しました（遠隔）。'),
    (192, '時計を設定しました（遠隔）。'),
    (209, '装置設定を変更しました（遠隔）。'),
    (210, '装置を再起動しました。'),
    (211, '装置を初期化しました。'),
    (231, '指紋センサーの異常を検知しました。'),
    (234, 'カードリーダーの異常を検知しました。'),
    (236, '記憶装置の異常を検知しました。'),
    (246, '通信異常を検知しました。'),
    (250, '電源異常を検知しました。'),
    (255, '不明なログです。');

-- Every other type a gate can report gets a generic text, so no uploaded row
-- is left out of post-processing.
WITH RECURSIVE n(v) AS (SELECT 0 UNION ALL SELECT v + 1 FROM n WHERE v < 255)
INSERT OR IGNORE INTO m_glog_define (log_type, log_message)
SELECT v, 'ログ種別' || v FROM n;
