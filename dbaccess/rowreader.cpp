/*
 * Runs one select and hands out its rows, either by stepping the SQLite statement on the handle
 * behind Qt's connection or through QSqlQuery. The constructor picks the route, and later calls
 * follow whichever of m_native and m_query it has set. The column methods read the current row, so
 * next() must have returned true before them; finish(), which the destructor also runs, gives the
 * statement up. A statement with a keeper moves between a reader and one mutex-guarded store, and
 * belongs to just one of the two at a time.
 */
#include "rowreader.h"

#include "dbaccess/boundstatement.h"
#include "dbaccess/dblogin.h"
#include "dbaccess/vbformat.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <dlfcn.h>
#include <mutex>
#include <vector>

namespace zq::db {

namespace {

// The few SQLite calls used here, taken from the library that Qt's SQLite
// driver has already loaded (so there is no build dependency on its headers
// and the handle certainly belongs to that library).
struct SqliteApi
{
    using Stmt = void;
    int (*prepare16_v2)(void *, const void *, int, Stmt **, const void **) = nullptr;
    int (*step)(Stmt *) = nullptr;
    int (*finalize)(Stmt *) = nullptr;
    int (*reset)(Stmt *) = nullptr;
    int (*stmt_status)(Stmt *, int, int) = nullptr;
    int (*column_count)(Stmt *) = nullptr;
    const void *(*column_name16)(Stmt *, int) = nullptr;
    int (*column_type)(Stmt *, int) = nullptr;
    long long (*column_int64)(Stmt *, int) = nullptr;
    double (*column_double)(Stmt *, int) = nullptr;
    const unsigned char *(*column_text)(Stmt *, int) = nullptr;
    int (*column_bytes)(Stmt *, int) = nullptr;
    const void *(*errmsg16)(void *) = nullptr;
    int (*errcode)(void *) = nullptr;
    bool ok = false;

    static const SqliteApi &get()
    {
        // Loaded once, on the first call; its result, also a failed one, then holds for the whole
        // process.
        static const SqliteApi api = load();
        return api;
    }

private:
    static SqliteApi load()
    {
        SqliteApi a;
        // RTLD_NOLOAD gives a handle only if the library is already in the process, so no second
        // copy of SQLite comes in. Without it `ok` stays false and readers use QSqlQuery.
        void *lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            return a;
        // Casts the address to the type of the pointer it fills. The && chain below stops at the
        // first missing name, so `ok` means that the whole table is filled.
        auto sym = [lib](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        a.ok = sym(a.prepare16_v2, "sqlite3_prepare16_v2") && sym(a.step, "sqlite3_step")
               && sym(a.finalize, "sqlite3_finalize") && sym(a.reset, "sqlite3_reset")
               && sym(a.stmt_status, "sqlite3_stmt_status") && sym(a.column_count, "sqlite3_column_count")
               && sym(a.column_name16, "sqlite3_column_name16") && sym(a.column_type, "sqlite3_column_type")
               && sym(a.column_int64, "sqlite3_column_int64") && sym(a.column_double, "sqlite3_column_double")
               && sym(a.column_text, "sqlite3_column_text") && sym(a.column_bytes, "sqlite3_column_bytes")
               && sym(a.errmsg16, "sqlite3_errmsg16") && sym(a.errcode, "sqlite3_errcode");
        return a; // the library stays loaded as long as Qt's driver uses it
    }
};

constexpr int kRow = 100, kDone = 101;
constexpr int kStatusReprepare = 5;
// Text and blob columns have no constant here: they take the default branches below.
constexpr int kInteger = 1, kFloat = 2, kNull = 5;

// The variant holds the pointer itself, so its data is read as a pointer to a pointer; the type
// name is checked before that cast. A nullptr sends the reader to QSqlQuery.
void *sqliteHandle(const QSqlDatabase &db)
{
    if (db.driverName() != QLatin1String("QSQLITE") || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<void *const *>(h.constData());
}

// The statements kept prepared between readers, by connection, keeper and
// text; a few, the one unused longest finalized first. Readers on other
// threads have connections of their own, but share this store.
class KeptStatements
{
public:
    static KeptStatements &get()
    {
        static KeptStatements store;
        return store;
    }
    ~KeptStatements()
    {
        for (const Entry &e : m_entries)
            SqliteApi::get().finalize(e.stmt);
    }

    // The statement kept for `sql` on `db`, now the caller's; nullptr if none.
    SqliteApi::Stmt *take(void *db, const void *keeper, const QString &sql)
    {
        const std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->db == db && it->keeper == keeper && it->sql == sql) {
                SqliteApi::Stmt *stmt = it->stmt;
                // Removed while in use: a second reader of the same text finds nothing here and
                // prepares its own, so two readers never step one statement.
                m_entries.erase(it);
                return stmt;
            }
        }
        return nullptr;
    }
    // Keeps a reset statement; one is kept per text, the extra finalized.
    void give(void *db, const void *keeper, const QString &sql, SqliteApi::Stmt *stmt)
    {
        // The statement to finalize is only noted under the lock and finalized after it, so other
        // threads do not wait for SQLite.
        SqliteApi::Stmt *extra = nullptr;
        {
            const std::lock_guard lock(m_mutex);
            // Two readers of one text can overlap; the first to finish has its statement kept, the
            // second finds that entry and its own becomes the extra.
            for (const Entry &e : m_entries)
                if (e.db == db && e.keeper == keeper && e.sql == sql)
                    extra = stmt;
            if (!extra) {
                // take() erases and this appends, so the front entry is the one returned longest
                // ago. With 8 kept, a ninth makes the size 9 and the front one goes.
                m_entries.push_back({db, keeper, sql, stmt});
                if (m_entries.size() > kMaxKept) {
                    extra = m_entries.front().stmt;
                    m_entries.erase(m_entries.begin());
                }
            }
        }
        if (extra)
            SqliteApi::get().finalize(extra);
    }
    // Finalizes the statements kept on `db` (or for `keeper`).
    void drop(void *db, const void *keeper)
    {
        std::vector<SqliteApi::Stmt *> dropped;
        {
            const std::lock_guard lock(m_mutex);
            for (auto it = m_entries.begin(); it != m_entries.end();) {
                // The callers pass one criterion and leave the other null; the null checks keep
                // the unused one from matching.
                if ((db && it->db == db) || (keeper && it->keeper == keeper)) {
                    dropped.push_back(it->stmt);
                    it = m_entries.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (SqliteApi::Stmt *stmt : dropped)
            SqliteApi::get().finalize(stmt);
    }

private:
    // Counted over all connections and keepers together.
    static constexpr size_t kMaxKept = 8;
    struct Entry
    {
        void *db;
        const void *keeper;
        QString sql;
        SqliteApi::Stmt *stmt;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries; // the one used last at the end
};

} // namespace

// State of a reader on the direct route. `db` is borrowed from Qt's connection and never closed
// here; `stmt` stays null for a text without a statement.
struct RowReader::Native
{
    const SqliteApi &api = SqliteApi::get();
    void *db = nullptr;
    SqliteApi::Stmt *stmt = nullptr;
    const void *keeper = nullptr; // set while the statement goes back to the kept ones
    QString keptSql;
    int reprepared = 0; // how often SQLite prepared a kept statement anew

    // Reads the connection's latest error, so it has to run before another SQLite call replaces
    // that error.
    [[noreturn]] void fail() const
    {
        const int code = api.errcode(db);
        const QString text = QString::fromUtf16(static_cast<const char16_t *>(api.errmsg16(db)));
        throw DbError(code ? code : ErrDatabase, text);
    }
};

// A constructor that throws gets no destructor call, so each throw below first releases what the
// reader already holds.
RowReader::RowReader(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, const void *keeper)
{
    if (!db.isOpen())
        throw DbError(91, QStringLiteral("no database connection"));
    // The function table has no bind calls, so a statement with values goes through QSqlQuery.
    void *handle = binds.isEmpty() ? sqliteHandle(db) : nullptr;
    if (handle && SqliteApi::get().ok) {
        m_native = new Native;
        m_native->db = handle;
        const SqliteApi &api = m_native->api;
        if (keeper) {
            m_native->stmt = KeptStatements::get().take(handle, keeper, sql);
            if (m_native->stmt) {
                m_native->keeper = keeper;
                m_native->keptSql = sql;
                // The counter is read without resetting it and keeps growing while the statement
                // is kept. next() therefore compares with this starting value, not with zero.
                m_native->reprepared = api.stmt_status(m_native->stmt, kStatusReprepare, 0);
                readNames();
                return;
            }
        }
        const void *tail = nullptr;
        // The length is in bytes, two per UTF-16 unit: "SELECT 1" passes 16. `tail` is set to the
        // first unit after the statement.
        if (api.prepare16_v2(handle, sql.utf16(), int(sql.size() * 2), &m_native->stmt, &tail) != 0) {
            Native *n = m_native;
            m_native = nullptr;
            // The message is copied before finalize and delete, since finalize may change the
            // connection's error.
            const DbError error(api.errcode(handle), QString::fromUtf16(static_cast<const char16_t *>(api.errmsg16(handle))));
            if (n->stmt)
                api.finalize(n->stmt);
            delete n;
            throw error;
        }
        // One statement per call, as Qt's driver insists: nothing may ride
        // along behind the first one.
        const qsizetype used = static_cast<const char16_t *>(tail) - reinterpret_cast<const char16_t *>(sql.utf16());
        // `used` counts UTF-16 units and so serves as a QString index. For "SELECT 1; SELECT 2" it
        // is 9, and the rest "SELECT 2" is refused; "SELECT 1;" leaves nothing.
        const QString rest = sql.mid(used).trimmed();
        if (!rest.isEmpty() && rest != QLatin1String(";")) {
            finish();
            throw DbError(ErrDatabase, QStringLiteral("Unable to execute multiple statements at a time"));
        }
        if (!m_native->stmt) // only white space or a comment: no rows
            return;
        if (keeper) {
            m_native->keeper = keeper;
            m_native->keptSql = sql;
            m_native->reprepared = api.stmt_status(m_native->stmt, kStatusReprepare, 0);
        }
        readNames();
        return;
    }
    m_query.emplace(db);
    try {
        StartBound(*m_query, sql, binds);
    } catch (const DbError &) {
        m_query.reset();
        throw;
    }
    const QSqlRecord rec = m_query->record();
    for (int i = 0; i < rec.count(); ++i)
        m_names << rec.fieldName(i);
}

RowReader::~RowReader() { finish(); }

// Appends to m_names, so a caller that reads the names again must clear the list first.
void RowReader::readNames()
{
    const SqliteApi &api = m_native->api;
    const int n = api.column_count(m_native->stmt);
    for (int i = 0; i < n; ++i)
        m_names << QString::fromUtf16(static_cast<const char16_t *>(api.column_name16(m_native->stmt, i)));
}

// Clears both routes, so a second call does nothing and a later next() returns false. m_names
// stays readable.
void RowReader::finish()
{
    if (m_native) {
        if (m_native->stmt && m_native->keeper) {
            // The reset ends the read before the statement is given away; after give() the store
            // owns it. The result is ignored, as reset only repeats the error of the last step.
            m_native->api.reset(m_native->stmt);
            KeptStatements::get().give(m_native->db, m_native->keeper, m_native->keptSql, m_native->stmt);
        } else if (m_native->stmt) {
            m_native->api.finalize(m_native->stmt);
        }
        delete m_native;
        m_native = nullptr;
    }
    if (m_query) {
        m_query->finish();
        m_query.reset();
    }
}

// With duplicate column names the first one wins.
int RowReader::indexOf(const QString &name) const
{
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool RowReader::next()
{
    if (m_native) {
        if (!m_native->stmt)
            return false;
        const SqliteApi &api = m_native->api;
        const int rc = api.step(m_native->stmt);
        // A kept statement learns of a changed schema only at its step,
        // where SQLite prepares it anew: its columns are read again.
        if (m_native->keeper) {
            // Checked before the result of the step is looked at, so the names are current even
            // when there is no row. A kept "SELECT *" whose table gained a column shows it from
            // here on.
            const int reprepared = api.stmt_status(m_native->stmt, kStatusReprepare, 0);
            if (reprepared != m_native->reprepared) {
                m_native->reprepared = reprepared;
                m_names.clear();
                readNames();
            }
        }
        if (rc == kRow)
            return true;
        if (rc == kDone)
            return false;
        m_native->fail();
    }
    if (!m_query)
        return false;
    if (m_query->next())
        return true;
    // QSqlQuery::next() returns false both at the end and on a failure; only lastError() tells
    // them apart.
    if (m_query->lastError().isValid())
        throw DbError::fromSql(m_query->lastError());
    return false;
}

bool RowReader::isNull(int column) const
{
    if (m_native)
        return m_native->api.column_type(m_native->stmt, column) == kNull;
    return m_query->isNull(column);
}

QVariant RowReader::value(int column) const
{
    if (m_native) {
        const SqliteApi &api = m_native->api;
        switch (api.column_type(m_native->stmt, column)) {
        case kNull:
            // A null becomes a null string variant, so it is valid yet isNull() is true.
            return QVariant(QMetaType::fromType<QString>());
        case kInteger:
            return qlonglong(api.column_int64(m_native->stmt, column));
        case kFloat:
            return api.column_double(m_native->stmt, column);
        default:
            return text(column);
        }
    }
    return m_query->value(column);
}

QString RowReader::text(int column) const
{
    QString out;
    appendText(column, out);
    return out;
}

void RowReader::appendText(int column, QString &out) const
{
    if (!m_native) {
        out += valueText(m_query->value(column));
        return;
    }
    const SqliteApi &api = m_native->api;
    SqliteApi::Stmt *s = m_native->stmt;
    switch (api.column_type(s, column)) {
    case kNull:
        return;
    case kInteger:
        out += QString::number(api.column_int64(s, column));
        return;
    case kFloat:
        // Uses the same rules as the QSqlQuery route: a stored 3.0 gives "3".
        out += valueText(api.column_double(s, column));
        return;
    default: {
        // UTF-8 as stored: no conversion inside SQLite; ASCII needs no decoding.
        const char *p = reinterpret_cast<const char *>(api.column_text(s, column));
        // Asked after column_text, so it is the length of the UTF-8 form just made. Working by
        // length also keeps text with a zero byte whole.
        const int bytes = api.column_bytes(s, column);
        if (!p)
            return;
        // Bytes below 0x80 mean the same in Latin-1 and UTF-8 and can be appended directly; a
        // single higher byte sends the whole value through fromUtf8.
        bool ascii = true;
        for (int i = 0; i < bytes && ascii; ++i)
            ascii = quint8(p[i]) < 0x80;
        if (ascii)
            out.append(QLatin1StringView(p, bytes));
        else
            out.append(QString::fromUtf8(p, bytes));
    }
    }
}

void DropKeptStatements(const QSqlDatabase &db)
{
    // The handle is the search key, so this works only while the connection is open; for a closed
    // one or another driver it does nothing.
    if (void *handle = db.isOpen() ? sqliteHandle(db) : nullptr)
        KeptStatements::get().drop(handle, nullptr);
}

void DropKeptStatements(const void *keeper)
{
    if (keeper)
        KeptStatements::get().drop(nullptr, keeper);
}

} // namespace zq::db
