#pragma once
// The manager's start-up upgrade of the installed database: the gate port
// (m_gate.port_no, t_userreq.port_no), the log service's gate view, the
// permission view with ports, the schema version column, set_mainte's values
// as text (a database made with numeric columns is converted), in the
// Mifare build the two views of log post-processing, the indexes the log
// list's name filters start from, and for every build our own columns and
// indexes (common/ownschema.h), which the services need and only check for.
// It is the one place that changes the schema.
//
// Every column and view is tested for itself, so a step that failed on one
// start is done on the next; set_mainte.db_vers is written only when every
// step of that version is in place; each failure goes to the error log. The
// start goes on in every case.
#include <QString>
#include <QtGlobal>

// Runs once per start, right after the database was opened (the shared
// connection of rdo_cntl) and before anything else uses it. Never throws.
void UpgradeDbSchema(qint16 cardType);
// The same for the card type of this build (GetCardType()).
void UpgradeDbSchema();

// The columns of log_velmqz_plus the log list filters by prefix, and the index
// the upgrade gives each of them: (column COLLATE NOCASE, log_dt, log_type,
// log_id), so that a filter matching few rows reads those rows only, already
// carrying what the list types and the period ask.
inline const char *const kLogNameColumns[] = {"user_name", "emp_name", "gate_name", "zone_name"};
QString LogNameIndex(const QString &column);
