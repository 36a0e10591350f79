#include "manager/shell/upgradedbschema.h"

#include "common/gateuserid.h"
#include "common/ownschema.h"
#include "dbaccess/rdo_cntl.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/public.h"

#include <QList>
#include <QVariant>
#include <optional>
#include <QString>
#include <QStringList>

namespace {

// One column or view: `probe` succeeds exactly when it exists and can be
// read; `statements` make it.
struct Piece
{
    QString name;
    QString probe;
    QStringList statements;
};

QString columnProbe(const QString &table, const QString &column)
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(column, table);
}
QString viewProbe(const QString &view)
{
    return QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(view);
}

// Schema version 1.0: gate ports, the gate views and the version column.
QList<Piece> version10Pieces()
{
    return {
        {QStringLiteral("m_gate.port_no"), columnProbe(QStringLiteral("m_gate"), QStringLiteral("port_no")),
         // Existing gates listen on the controller's default port. Only ever
         // right after the column was added: a configured port is never reset.
         {QStringLiteral("ALTER TABLE m_gate ADD COLUMN port_no TEXT(10)"),
          QStringLiteral("UPDATE m_gate SET port_no = 3001")}},
        {QStringLiteral("t_userreq.port_no"), columnProbe(QStringLiteral("t_userreq"), QStringLiteral("port_no")),
         {QStringLiteral("ALTER TABLE t_userreq ADD COLUMN port_no TEXT(10)")}},
        {QStringLiteral("v_unlock_gate2"), viewProbe(QStringLiteral("v_unlock_gate2")),
         {QStringLiteral(
             "CREATE VIEW v_unlock_gate2 AS SELECT m_gate.gate_id, m_gate.gate_name, m_gate.ip_addr, "
             "lock_gate.lock_flg, lock_gate.server_id, m_gate.port_no FROM m_gate INNER JOIN lock_gate ON "
             "m_gate.gate_id = lock_gate.gate_id WHERE (((lock_gate.lock_flg)=0) AND ((m_gate.use_flag)=1) AND "
             "((m_gate.delete_flag)=0));")}},
        {QStringLiteral("v_gate_user_list4"), viewProbe(QStringLiteral("v_gate_user_list4")),
         {QStringLiteral(
             "CREATE VIEW v_gate_user_list4 AS SELECT [m_user].[user_id], [m_user].[user_name], "
             "[m_emp].[emp_name], [m_gauthority].[gauthority_name], [m_gauth_type].[gauth_type_name], "
             "[m_gate].[gate_id], [m_gate].[gate_name], [m_gate].[zone_name], [t_gate_permit].[use_flag], "
             "[t_gate_permit].[sync_flag], [m_sync_flag].[sync_disp], [m_user].[guser_id], [m_user].[gauthority], "
             "[m_user].[gauth_type], [m_gate].[ip_addr], [m_gate].[port_no], [m_gate].[use_flag] AS gate_use_flag "
             "FROM (((((m_user INNER JOIN m_emp ON [m_user].[emp_id]=[m_emp].[emp_id]) INNER JOIN t_gate_permit "
             "ON [m_user].[user_id]=[t_gate_permit].[user_id]) INNER JOIN m_gauth_type ON "
             "[m_user].[gauth_type]=[m_gauth_type].[gauth_type_id]) INNER JOIN m_gauthority ON "
             "[m_user].[gauthority]=[m_gauthority].[gauthority_id]) INNER JOIN m_gate ON "
             "[t_gate_permit].[gate_id]=[m_gate].[gate_id]) INNER JOIN m_sync_flag ON "
             "[t_gate_permit].[sync_flag]=[m_sync_flag].[sync_flag] WHERE ((([t_gate_permit].[use_flag])=1));")}},
        {QStringLiteral("set_mainte.db_vers"), columnProbe(QStringLiteral("set_mainte"), QStringLiteral("db_vers")),
         {QStringLiteral("ALTER TABLE set_mainte ADD COLUMN db_vers TEXT(10)")}},
    };
}

// Schema version 1.1, Mifare build: log rows of users without a card carry
// the placeholder "999999999" + user_id as their gate user id. Every
// placeholder sorts at or above "9999999990000000000", every card id below.
QList<Piece> version11Pieces()
{
    using namespace zq::guser;
    const QString prefix = QString::fromLatin1(kMifarePlaceholderPrefix);
    const QString boundary = placeholderId(kCardTypeMifare, QStringLiteral("0000000000"));
    const QString columns = QStringLiteral(
        "log_velmqz.log_id, log_velmqz.log_dt, log_velmqz.log_type, m_glog_define.log_message, "
        "log_velmqz.guser_id, %1.user_id, %1.user_name, m_emp.emp_id, m_emp.emp_name, m_gate.gate_id, "
        "m_gate.gate_name, m_gate.gate_mode, m_gate.ip_addr, m_gate.zone_name, m_gauth_type.gauth_type_name, "
        "%1.gauth_type, log_velmqz.write_ok_flag");
    const QString byCard =
        QStringLiteral("SELECT ") + columns.arg(QStringLiteral("m_user"))
        + QStringLiteral(
            " FROM (((m_user LEFT JOIN m_emp ON m_user.emp_id = m_emp.emp_id) RIGHT JOIN (m_gate RIGHT JOIN "
            "log_velmqz ON m_gate.gate_id = log_velmqz.gate_id) ON m_user.guser_id = log_velmqz.guser_id) INNER "
            "JOIN m_glog_define ON log_velmqz.log_type = m_glog_define.log_type) LEFT JOIN m_gauth_type ON "
            "m_user.gauth_type = m_gauth_type.gauth_type_id  WHERE [log_velmqz].[guser_id]< '%1'").arg(boundary);
    const QString byPlaceholder =
        QStringLiteral("SELECT ") + columns.arg(QStringLiteral("v_user_plus2_M"))
        + QStringLiteral(
            " FROM (((m_gate RIGHT JOIN log_velmqz ON [m_gate].[gate_id]=[log_velmqz].[gate_id]) INNER JOIN "
            "m_glog_define ON [log_velmqz].[log_type]=[m_glog_define].[log_type]) LEFT JOIN (m_emp RIGHT JOIN "
            "v_user_plus2_M ON [m_emp].[emp_id]=[v_user_plus2_M].[emp_id]) ON "
            "[log_velmqz].[guser_id]=[v_user_plus2_M].[guser_id2]) LEFT JOIN m_gauth_type ON "
            "[v_user_plus2_M].[gauth_type]=[m_gauth_type].[gauth_type_id] WHERE [log_velmqz].[guser_id]>= "
            "'%1';").arg(boundary);
    return {
        {QStringLiteral("v_user_plus2_M"), viewProbe(QStringLiteral("v_user_plus2_M")),
         // Text join: '+' would add the two as numbers.
         {QStringLiteral("CREATE VIEW v_user_plus2_M AS SELECT m_user.*, '%1' || [user_id] AS guser_id2 "
                         "FROM m_user;").arg(prefix)}},
        {QStringLiteral("v_make_log_velmqz_plusX_M"), viewProbe(QStringLiteral("v_make_log_velmqz_plusX_M")),
         {QStringLiteral("CREATE VIEW v_make_log_velmqz_plusX_M AS ") + byCard + QStringLiteral(" UNION ")
          + byPlaceholder}},
    };
}

// Our own columns and indexes (common/ownschema.h): not part of a schema
// version, made whenever missing, for either card type.
QString text(std::string_view s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

QList<Piece> ownPieces()
{
    QList<Piece> out;
    for (const auto &c : zq::schema::kOwnColumns) {
        const QString table = text(c.table), column = text(c.column);
        out.append({table + QLatin1Char('.') + column, columnProbe(table, column),
                    {QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, text(c.declaration))}});
    }
    return out;
}

class Upgrade
{
public:
    // False once the connection is gone; the rest is then left for next start.
    bool connected = true;

    // Makes sure the piece exists; true when it does afterwards. The piece is
    // made and checked in one transaction: a data step that fails after its
    // ALTER takes the ALTER back, and a view that cannot be read (SQLite
    // accepts views over missing columns) is not kept, so the whole piece is
    // tried again on the next start.
    bool ensure(const Piece &piece)
    {
        if (!connected)
            return false;
        if (exists(piece))
            return true;
        if (!connected)
            return false;
        try {
            m_db.BeginTrans();
            bool ok = true;
            for (const QString &sql : piece.statements) {
                ok = run(sql, piece.name);
                if (!ok)
                    break;
            }
            if (ok && !exists(piece)) {
                ok = false;
                if (connected)
                    log(piece.name, zq::db::ErrDatabase, QStringLiteral("作成した列またはビューを読めません。"));
            }
            if (ok) {
                m_db.CommitTrans();
                return true;
            }
        } catch (const zq::db::DbError &e) {
            log(piece.name, e.number(), e.text());
        } catch (...) {
            log(piece.name, zq::db::ErrDatabase, QString());
        }
        rollback();
        return false;
    }

    // An index is made in one statement that does nothing when it is there.
    void ensureIndex(const QString &name, const QString &definition)
    {
        if (!connected)
            return;
        try {
            run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 %2").arg(name, definition), name);
        } catch (const zq::db::DbError &e) {
            log(name, e.number(), e.text());
        } catch (...) {
            log(name, zq::db::ErrDatabase, QString());
        }
    }

    // The stored schema version; nullopt when it cannot be read.
    std::optional<QString> version()
    {
        try {
            m_db.letDataSource(QStringLiteral("set_mainte"));
            m_db.letWhere(QStringLiteral("mainte_id = 1"));
            return m_db.GetData(QStringLiteral("db_vers")).toString().trimmed();
        } catch (const zq::db::DbError &e) {
            log(QStringLiteral("set_mainte.db_vers"), e.number(), e.text());
        } catch (...) {
            log(QStringLiteral("set_mainte.db_vers"), zq::db::ErrDatabase, QString());
        }
        return std::nullopt;
    }

    void setVersion(const QString &value)
    {
        const QString name = QStringLiteral("db_vers = ") + value;
        try {
            run(QStringLiteral("UPDATE set_mainte SET db_vers = ") + value, name);
        } catch (const zq::db::DbError &e) {
            log(name, e.number(), e.text());
        } catch (...) {
            log(name, zq::db::ErrDatabase, QString());
        }
    }

    // set_mainte keeps its values as text, as the settings dialog writes them
    // ("09" stays "09", flags "0"/"1"). A database made with numeric value
    // columns gets the table rebuilt in one transaction with those columns as
    // TEXT, numbers written the dialog's way; every other column, its order
    // and the row stay as they were.
    void ensureSetMainteText()
    {
        if (!connected)
            return;
        const QString name = QStringLiteral("set_mainte text values");
        QList<Column> columns;
        try {
            columns = setMainteColumns();
        } catch (...) {
            return; // no column list to go by: an engine without it keeps its table
        }
        bool numeric = false;
        for (const Column &c : columns)
            numeric = numeric || (valueColumn(c.name) && !textAffinity(c.type));
        if (!numeric)
            return;

        QStringList defs, names, values;
        for (const Column &c : columns) {
            const QString type = valueColumn(c.name) ? QStringLiteral("TEXT") : c.type;
            defs << c.name + (type.isEmpty() ? QString() : QStringLiteral(" ") + type)
                        + (c.key ? QStringLiteral(" NOT NULL PRIMARY KEY") : QString());
            names << c.name;
            values << (valueColumn(c.name) ? numberAsText(c.name) : c.name);
        }
        // Made anew rather than renamed: a rename has SQLite check every
        // view of the database, and one it cannot read would stop it.
        const QStringList statements = {
            QStringLiteral("CREATE TEMP TABLE set_mainte_copy AS SELECT * FROM set_mainte"),
            QStringLiteral("DROP TABLE set_mainte"),
            QStringLiteral("CREATE TABLE set_mainte (%1)").arg(defs.join(QStringLiteral(", "))),
            QStringLiteral("INSERT INTO set_mainte (%1) SELECT %2 FROM set_mainte_copy")
                .arg(names.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
            QStringLiteral("DROP TABLE set_mainte_copy"),
        };
        try {
            m_db.BeginTrans();
            bool ok = true;
            for (const QString &sql : statements) {
                ok = run(sql, name);
                if (!ok)
                    break;
            }
            if (ok) {
                m_db.CommitTrans();
                return;
            }
        } catch (const zq::db::DbError &e) {
            log(name, e.number(), e.text());
        } catch (...) {
            log(name, zq::db::ErrDatabase, QString());
        }
        rollback();
    }

private:
    rdo_cntl m_db;

    struct Column
    {
        QString name;
        QString type;
        bool key = false;
    };

    // The columns of set_mainte in their order, as SQLite declares them.
    static QList<Column> setMainteColumns()
    {
        rdo_cntl info;
        info.letDataSource(QStringLiteral("pragma_table_info('set_mainte')"));
        info.letOrder(QStringLiteral("cid"));
        QVariantList names(64), types(64), keys(64);
        const int n = info.GetDataS(names, QStringLiteral("name"));
        info.GetDataS(types, QStringLiteral("type"));
        info.GetDataS(keys, QStringLiteral("pk"));
        QList<Column> out;
        for (int i = 0; i < n; ++i)
            out.append({names[i].toString(), types[i].toString(), keys[i].toString() == QLatin1String("1")});
        return out;
    }

    static bool valueColumn(const QString &name)
    {
        static const QStringList values = {QStringLiteral("logqz_leave_days"), QStringLiteral("db_mainte_flag"),
                                           QStringLiteral("set_time_flag"), QStringLiteral("guser_mainte_flag")};
        return values.contains(name, Qt::CaseInsensitive);
    }

    // SQLite's rule: a declared type holding INT is integer, else one holding
    // CHAR, CLOB or TEXT keeps text as written.
    static bool textAffinity(const QString &declared)
    {
        const QString t = declared.toUpper();
        return !t.contains(QLatin1String("INT"))
               && (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB"))
                   || t.contains(QLatin1String("TEXT")));
    }

    // A stored number as the dialog writes it: the days with two digits at
    // least, a flag as it is; text and NULL stay.
    static QString numberAsText(const QString &column)
    {
        const QString pattern = column.compare(QLatin1String("logqz_leave_days"), Qt::CaseInsensitive) == 0
                                    ? QStringLiteral("%02d")
                                    : QStringLiteral("%d");
        return QStringLiteral("CASE WHEN typeof(%1) IN ('integer', 'real') THEN printf('%2', %1) ELSE %1 END")
            .arg(column, pattern);
    }

    bool exists(const Piece &piece)
    {
        try {
            if (m_db.Execute(piece.probe))
                return true;
            lostConnection(piece.name);
        } catch (...) {
            // Rejected: the column or view is not there (or not usable).
        }
        return false;
    }

    // Execute answers false only when the connection cannot be (re)opened.
    bool run(const QString &sql, const QString &name)
    {
        if (m_db.Execute(sql))
            return true;
        lostConnection(name);
        return false;
    }

    void lostConnection(const QString &name)
    {
        if (connected)
            log(name, zq::db::ErrDatabase, QStringLiteral("データベースに接続できません。"));
        connected = false;
    }

    void rollback()
    {
        try {
            m_db.RollbackTrans();
        } catch (...) {
        }
    }

    static void log(const QString &name, qint32 number, const QString &text)
    {
        WriteErrorLog(number, QStringLiteral("データベース更新エラー[%1]：%2").arg(name, text));
    }
};

// "not a number, or not greater than `than`"
bool below(const QString &version, double than, bool orEqual)
{
    bool ok = false;
    const double v = version.toDouble(&ok);
    return !ok || v < than || (orEqual && v == than);
}

} // namespace

void UpgradeDbSchema(qint16 cardType)
{
    try {
        Upgrade up;
        bool v10 = true;
        for (const Piece &p : version10Pieces())
            v10 = up.ensure(p) && v10;
        bool v11 = cardType == 2;
        if (v11) {
            for (const Piece &p : version11Pieces())
                v11 = up.ensure(p) && v11;
        }
        for (const Piece &p : ownPieces())
            up.ensure(p);
        for (const auto &index : zq::schema::kOwnIndexes)
            up.ensureIndex(text(index.name), text(index.definition));
        if (v10)
            up.ensureSetMainteText();
        // The log list's name-filter indexes: SQLite reads a prefix LIKE
        // through an index of NOCASE collation only.
        for (const char *c : kLogNameColumns) {
            const QString column = QString::fromLatin1(c);
            up.ensureIndex(LogNameIndex(column), QStringLiteral("ON log_velmqz_plus (%1 COLLATE NOCASE, "
                                                                "log_dt, log_type, log_id)")
                                                     .arg(column));
        }
        if (!v10 || !up.connected)
            return;
        std::optional<QString> stored = up.version();
        if (!stored)
            return;
        if (below(*stored, 1.0, false)) {
            up.setVersion(QStringLiteral("1.0"));
            stored = up.version();
            if (!stored)
                return;
        }
        if (v11 && below(*stored, 1.0, true))
            up.setVersion(QStringLiteral("1.1"));
    } catch (...) {
        // The start goes on whatever happens here.
    }
}

QString LogNameIndex(const QString &column)
{
    return QStringLiteral("ix_log_velmqz_plus_") + column;
}

void UpgradeDbSchema()
{
    UpgradeDbSchema(GetCardType());
}
