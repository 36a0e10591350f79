#pragma once
// What the manager's "データベースへの接続に失敗しました。" names below its
// text: the file or folder it could not write or open, so that an operator
// account without write access to the program folder learns which file to
// ask for (the reason itself goes to the error log, or to standard error
// where the error log cannot be written either).
#include "dbaccess/dblogin.h"

#include <QString>
#include <QStringList>

namespace zq::shell {

// The file itself when it exists and cannot be written, or its folder when
// the file is missing and cannot be made there; empty when it can be written.
QString UnwritablePath(const QString &file);

// One line per finding, for the message: the database (a file that is
// missing, cannot be written, or lies in a folder where its journal files
// cannot be made; else the file that did not open; the data source of an
// ODBC login, with why a DSN that is no plain name was refused) and the error
// log when it cannot be written.
QStringList ConnectFailureNotes(const zq::db::DbLogin &login, const QString &errorLog);

} // namespace zq::shell
