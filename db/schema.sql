-- The installed database of the ZQ-VELM access-control installation, in the
-- layout a delivered database has before the manager's start-up upgrade:
-- m_gate without port_no (12 columns), set_mainte without db_vers (7 columns),
-- t_userreq without port_no (9 columns), and none of the views the upgrade
-- creates (v_unlock_gate2, v_gate_user_list4, v_user_plus2_M,
-- v_make_log_velmqz_plusX_M). The manager adds them on its first start.
--
-- Types: ids and names are TEXT; codes, flags and counters INTEGER, so that a
-- value written quoted ('0') compares equal to a number (sync_flag = 0).
-- Stored dates are text "yyyy/MM/dd HH:mm:ss" and "yyyy/MM/dd".

-- Users. user_id 10 digits; guser_id is the id the gates know (card id or
-- the "999999999" + user_id placeholder).
CREATE TABLE m_user (
    user_id     TEXT NOT NULL PRIMARY KEY,
    user_name   TEXT,
    user_yomi   TEXT,
    user_bikou  TEXT,
    emp_id      TEXT NOT NULL DEFAULT '00000',
    guser_id    TEXT,
    gauthority  INTEGER NOT NULL DEFAULT 1,
    gauth_type  INTEGER NOT NULL DEFAULT 0,
    delete_flag INTEGER NOT NULL DEFAULT 0,
    regist_dt   TEXT,
    refix_dt    TEXT
);
CREATE INDEX ix_m_user_guser_id ON m_user (guser_id);
CREATE INDEX ix_m_user_emp_id ON m_user (emp_id);

-- Departments; "00000" is the pseudo-department of users without one.
CREATE TABLE m_emp (
    emp_id    TEXT NOT NULL PRIMARY KEY,
    emp_name  TEXT,
    emp_bikou TEXT,
    regist_dt TEXT,
    refix_dt  TEXT
);

-- Gates. gate_kind and gate_option are kept for the controller line's
-- options; no program reads them.
CREATE TABLE m_gate (
    gate_id     TEXT NOT NULL PRIMARY KEY,
    gate_name   TEXT,
    zone_name   TEXT,
    ip_addr     TEXT,
    gate_mode   INTEGER NOT NULL DEFAULT 1,
    use_flag    INTEGER NOT NULL DEFAULT 0,
    gate_bikou  TEXT,
    regist_dt   TEXT,
    refix_dt    TEXT,
    delete_flag INTEGER NOT NULL DEFAULT 0,
    gate_kind   INTEGER DEFAULT 0,
    gate_option TEXT
);

-- The log service visits only gates whose row reads lock_flg 0; the gate
-- screen inserts rows without it.
CREATE TABLE lock_gate (
    gate_id   TEXT NOT NULL PRIMARY KEY,
    lock_flg  INTEGER NOT NULL DEFAULT 0,
    server_id INTEGER NOT NULL DEFAULT 0,
    regist_dt TEXT,
    refix_dt  TEXT
);

-- Gate permissions. sync_flag: 0 in step, 1 to add, 2 to send again, 3 to remove.
CREATE TABLE t_gate_permit (
    user_id   TEXT NOT NULL,
    gate_id   TEXT NOT NULL,
    sync_flag INTEGER NOT NULL DEFAULT 0,
    use_flag  INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY (user_id, gate_id)
);
CREATE INDEX ix_t_gate_permit_gate_id ON t_gate_permit (gate_id);

-- Fingerprint templates: tpl_id is the record number in the template file.
CREATE TABLE l_fptpl (
    user_id   TEXT NOT NULL,
    fp_no     INTEGER NOT NULL,
    tpl_id    INTEGER,
    edit_flag INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (user_id, fp_no)
);
CREATE INDEX ix_l_fptpl_tpl_id ON l_fptpl (tpl_id);

-- Daily maintenance settings (one row). Every value is text as the settings
-- dialog writes it: day_mainte_time "HHMM", logqz_leave_days two digits at
-- least ("01" to "90", so "09" stays "09"), the three flags "0" or "1".
CREATE TABLE set_mainte (
    mainte_id         INTEGER NOT NULL PRIMARY KEY,
    day_mainte_time   TEXT,
    logqz_leave_days  TEXT,
    db_mainte_flag    TEXT,
    set_time_flag     TEXT,
    guser_mainte_flag TEXT,
    last_mainte_dt    TEXT
);

-- Requests from the manager to the services: 1 log service, 2 user service.
CREATE TABLE t_srv_ctrl (
    server_id  INTEGER NOT NULL PRIMARY KEY,
    req_cmd    INTEGER NOT NULL DEFAULT 0,
    req_arg1   TEXT,
    req_arg2   TEXT,
    result     INTEGER NOT NULL DEFAULT 0,
    res_detail TEXT
);

-- The single-row mailbox from the manager to the user service.
CREATE TABLE t_userreq (
    req_id     TEXT NOT NULL PRIMARY KEY,
    req_cmd    INTEGER,
    ip_addr    TEXT,
    user_id    TEXT,
    guser_id   TEXT,
    gauthority INTEGER,
    gauth_type INTEGER,
    result     INTEGER,
    detail     TEXT
);

-- Automatic log file settings (one row).
CREATE TABLE t_autolog_info (
    id        INTEGER NOT NULL PRIMARY KEY,
    file_path TEXT,
    log_mode  INTEGER NOT NULL DEFAULT 0,
    item_1  INTEGER DEFAULT 0, item_2  INTEGER DEFAULT 0, item_3  INTEGER DEFAULT 0,
    item_4  INTEGER DEFAULT 0, item_5  INTEGER DEFAULT 0, item_6  INTEGER DEFAULT 0,
    item_7  INTEGER DEFAULT 0, item_8  INTEGER DEFAULT 0, item_9  INTEGER DEFAULT 0,
    item_10 INTEGER DEFAULT 0, item_11 INTEGER DEFAULT 0, item_12 INTEGER DEFAULT 0,
    item_13 INTEGER DEFAULT 0
);

-- Log rows as uploaded from the gates, until post-processing is done with them.
-- write_ok_flag bits: 1 raw copy, 2 display copy, 4 automatic log file.
CREATE TABLE log_velmqz (
    log_id        INTEGER PRIMARY KEY AUTOINCREMENT,
    gate_id       TEXT,
    guser_id      TEXT,
    log_type      INTEGER,
    log_dt        TEXT,
    write_ok_flag INTEGER NOT NULL DEFAULT 0
);

-- Archive copy, written by position. No key: a copy repeated after a lost
-- flag update must not block post-processing for good.
CREATE TABLE log_velmqz_raw (
    log_id    INTEGER,
    gate_id   TEXT,
    guser_id  TEXT,
    log_type  INTEGER,
    log_dt    TEXT,
    regist_dt TEXT,
    refix_dt  TEXT
);
CREATE INDEX ix_log_velmqz_raw_log_dt ON log_velmqz_raw (log_dt);

-- Display copy with user, department and gate data, written by position.
CREATE TABLE log_velmqz_plus (
    log_id          INTEGER,
    log_dt          TEXT,
    log_type        INTEGER,
    log_message     TEXT,
    guser_id        TEXT,
    user_id         TEXT,
    user_name       TEXT,
    emp_id          TEXT,
    emp_name        TEXT,
    gate_id         TEXT,
    gate_name       TEXT,
    gate_mode       TEXT,
    ip_addr         TEXT,
    zone_name       TEXT,
    gauth_type_name TEXT,
    gauth_type      INTEGER,
    regist_dt       TEXT,
    refix_dt        TEXT
);
CREATE INDEX ix_log_velmqz_plus_log_dt ON log_velmqz_plus (log_dt, log_type, log_id);

-- Code tables, delivered with the database and never written by a program.
CREATE TABLE m_gauthority (
    gauthority_id   INTEGER NOT NULL PRIMARY KEY,
    gauthority_name TEXT
);
CREATE TABLE m_gauth_type (
    gauth_type_id   INTEGER NOT NULL PRIMARY KEY,
    gauth_type_name TEXT
);
CREATE TABLE m_sync_flag (
    sync_flag INTEGER NOT NULL PRIMARY KEY,
    sync_disp TEXT
);
CREATE TABLE m_glog_define (
    log_type    INTEGER NOT NULL PRIMARY KEY,
    log_message TEXT
);

-- Views of the installed database.

-- Users with their department (lists and pickers add "delete_flag = 0").
CREATE VIEW v_emp_user AS
SELECT m_user.user_id, m_user.user_name, m_user.user_yomi, m_user.user_bikou,
       m_user.emp_id, m_emp.emp_name, m_user.delete_flag
FROM m_user LEFT JOIN m_emp ON m_user.emp_id = m_emp.emp_id;

-- Active users with their department name, for the user export.
CREATE VIEW v_user_emp AS
SELECT m_user.user_id, m_user.user_name, m_user.user_yomi, m_user.emp_id,
       m_emp.emp_name, m_user.user_bikou, m_user.gauthority
FROM m_user LEFT JOIN m_emp ON m_user.emp_id = m_emp.emp_id
WHERE m_user.delete_flag = 0;

-- Gates with their direction as a word.
CREATE VIEW v_gate AS
SELECT gate_id, zone_name, gate_name,
       CASE gate_mode WHEN 1 THEN '入室' WHEN 2 THEN '退室' ELSE '' END AS gate_direction
FROM m_gate;

-- Permitted users per gate. Users without a department, or with a code the
-- code tables lack, are still listed (the gates must learn about them).
CREATE VIEW v_gate_user_list AS
SELECT m_user.user_id, m_user.user_name, m_emp.emp_name,
       m_gauthority.gauthority_name, m_gauth_type.gauth_type_name, m_sync_flag.sync_disp,
       m_user.guser_id, m_user.gauthority, m_user.gauth_type, t_gate_permit.sync_flag,
       t_gate_permit.gate_id, m_gate.ip_addr
FROM t_gate_permit
     INNER JOIN m_user ON t_gate_permit.user_id = m_user.user_id
     INNER JOIN m_gate ON t_gate_permit.gate_id = m_gate.gate_id
     LEFT JOIN m_emp ON m_user.emp_id = m_emp.emp_id
     LEFT JOIN m_gauthority ON m_user.gauthority = m_gauthority.gauthority_id
     LEFT JOIN m_gauth_type ON m_user.gauth_type = m_gauth_type.gauth_type_id
     LEFT JOIN m_sync_flag ON t_gate_permit.sync_flag = m_sync_flag.sync_flag
WHERE t_gate_permit.use_flag = 1;

-- The template record for a new finger: the lowest record number from 1 up
-- that no row uses (records of deleted fingers are reused, so the 16-bit
-- numbering is not used up); NULL while no template exists.
CREATE VIEW v_tplid_new AS
SELECT CASE
         WHEN NOT EXISTS (SELECT 1 FROM l_fptpl) THEN NULL
         WHEN NOT EXISTS (SELECT 1 FROM l_fptpl WHERE tpl_id = 1) THEN 1
         ELSE (SELECT MIN(a.tpl_id) + 1 FROM l_fptpl AS a
               WHERE a.tpl_id >= 1
                 AND NOT EXISTS (SELECT 1 FROM l_fptpl AS b WHERE b.tpl_id = a.tpl_id + 1))
       END AS new_tpl_id;

-- Templates allowed to log in to the manager: complete templates of active
-- administrators who authenticate by fingerprint (alone or with a card), in
-- user and finger order, so the first of several matches is always the same.
CREATE VIEW v_login_fptpl AS
SELECT l_fptpl.tpl_id
FROM l_fptpl INNER JOIN m_user ON l_fptpl.user_id = m_user.user_id
WHERE m_user.gauthority = 2 AND m_user.delete_flag = 0 AND m_user.gauth_type IN (1, 3)
  AND l_fptpl.edit_flag = 0 AND l_fptpl.tpl_id IS NOT NULL
ORDER BY m_user.user_id, l_fptpl.fp_no;

-- The log list: 1 authentication logs, 2 operation logs, 3 error logs, 4 all,
-- with the same log-type sets as the automatic log file.
CREATE VIEW v_log_velmqz_plus_4 AS
SELECT log_id, log_dt, log_type, log_message, guser_id, user_id, user_name, emp_id,
       emp_name, gate_id, gate_name, gate_mode, ip_addr, zone_name, gauth_type_name,
       gauth_type
FROM log_velmqz_plus;

CREATE VIEW v_log_velmqz_plus_1 AS
SELECT * FROM v_log_velmqz_plus_4 WHERE log_type = 1;

CREATE VIEW v_log_velmqz_plus_2 AS
SELECT * FROM v_log_velmqz_plus_4
WHERE log_type IN (18, 19, 24, 25, 30, 31, 32, 33, 34, 35, 36, 37, 38, 144, 160, 161, 162,
                   164, 165, 166, 178, 179, 180, 181, 192, 209, 210, 211);

CREATE VIEW v_log_velmqz_plus_3 AS
SELECT * FROM v_log_velmqz_plus_4
WHERE log_type IN (28, 29, 48, 49, 231, 234, 236, 246, 250);

-- Pending log rows of the FeliCa build, as v_make_log_velmqz_plusX_M gives them
-- for the Mifare build. FeliCa gate user ids are 32 hexadecimal digits, so a
-- text boundary cannot split card ids from the fingerprint-only placeholders
-- ("999999999" + user_id) as the Mifare view does: the placeholders are
-- recognised by their form instead. (The log service reads the rows by the
-- same joins from log_velmqz outwards, which can use an index.)
CREATE VIEW v_make_log_velmqz_plusX_F AS
SELECT log_velmqz.log_id, log_velmqz.log_dt, log_velmqz.log_type, m_glog_define.log_message,
       log_velmqz.guser_id, m_user.user_id, m_user.user_name, m_emp.emp_id, m_emp.emp_name,
       m_gate.gate_id, m_gate.gate_name, m_gate.gate_mode, m_gate.ip_addr, m_gate.zone_name,
       m_gauth_type.gauth_type_name, m_user.gauth_type, log_velmqz.write_ok_flag
FROM log_velmqz
     INNER JOIN m_glog_define ON log_velmqz.log_type = m_glog_define.log_type
     LEFT JOIN m_gate ON m_gate.gate_id = log_velmqz.gate_id
     LEFT JOIN m_user ON log_velmqz.guser_id =
         CASE WHEN length(COALESCE(log_velmqz.guser_id, '')) = 19
                   AND substr(log_velmqz.guser_id, 1, 9) = '999999999'
              THEN '999999999' || m_user.user_id
              ELSE m_user.guser_id
         END
     LEFT JOIN m_emp ON m_emp.emp_id = m_user.emp_id
     LEFT JOIN m_gauth_type ON m_gauth_type.gauth_type_id = m_user.gauth_type;
