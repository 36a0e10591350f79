#pragma once
// The manager's start-up upgrade of the installed database: the gate port
// (m_gate.port_no, t_userreq.port_no), the log service's gate view, the
// permission view with ports, the schema version column, set_mainte's values
// as text (a database made with numeric columns is converted), in the
// Mifare build the two views of log post-processing, and for every build our
// own columns and indexes (common/ownschema.h), which the services need and
// only check for. It is the one place that changes the schema.
//
// Every column and view is tested for itself, so a step that failed on one
// start is done on the next; set_mainte.db_vers is written only when every
// step of that version is in place; each failure goes to the error log. The
// start goes on in every case.
#include <QtGlobal>

// Runs once per start, right after the database was opened (the shared
// connection of rdo_cntl) and before anything else uses it. Never throws.
void UpgradeDbSchema(qint16 cardType);
// The same for the card type of this build (GetCardType()).
void UpgradeDbSchema();
