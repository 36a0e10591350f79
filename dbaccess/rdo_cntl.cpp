/*
 * Builds SQL from an object's properties and its field or bind list, runs it on a connection
 * shared by the whole thread, and moves the results into strings, grids, lists, bound controls or
 * a CSV file. Setters fill the properties and lists first; a call then makes sure of the
 * connection, composes the statement, stores its text in m_lastStatement and runs it. Login, mode
 * and connection are thread-local, so one object's Init serves the others on that thread. Insert,
 * update and delete calls turn exceptions into false plus a stored error, while the readers and
 * Execute let DbError reach the caller.
 */
#include "rdo_cntl.h"

#include "dbaccess/boundstatement.h"
#include "dbaccess/busywait.h"
#include "dbaccess/cp932fast.h"
#include "dbaccess/rowreader.h"
#include "dbaccess/vbformat.h"
#include "platform/datafolder.h"
#include "platform/ui/controlvalue.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/hourglass.h"
#include "platform/ui/listcontrol.h"
#include "platform/ui/messagebox.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSet>
#include <QThread>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

using zq::db::DbError;

namespace {

// The connection every rdo_cntl object of a thread shares, and its saved
// login. The data source name is the database file (SQLite) or the DSN (ODBC).
struct SharedState
{
    // Only the Init and InitMDB overloads taking a DbLogin change this. The overloads taking
    // strings keep the previous driver, which decides whether dataSource is read as a file or as a
    // DSN.
    QString driver = QStringLiteral("SQLITE");
    QStringList requiredTables; // of the last login given whole (Init/InitMDB with a DbLogin)
    QString dataSource;
    QString user;
    QString password;
    // Read by letDataSource, which drops the database qualifier, and by LoadGrid, which then
    // applies Limit itself instead of putting it into the SQL.
    bool mdbMode = false;
    QString lastOpenError;
    // Qt lets a connection be used only in the thread that created it, so the name carries the
    // thread id in hexadecimal: id 255 gives "Quillo_rdo:ff".
    QString connectionName =
        QStringLiteral("Quillo_rdo:%1").arg(quintptr(QThread::currentThreadId()), 0, 16);
};

// Each thread gets its own state on first use, so no lock is needed. A login set on one thread is
// unknown to the others.
SharedState &shared()
{
    thread_local SharedState state;
    return state;
}

QSqlDatabase sharedDb() { return zq::db::SharedConnection(); }

bool connectionOpen()
{
    const SharedState &s = shared();
    // Tells whether the connection was opened and not closed since. No statement is sent, so a
    // database that became unreachable meanwhile still counts as open.
    return QSqlDatabase::contains(s.connectionName) && sharedDb().isOpen();
}

// Closes the shared connection, first dropping the statements its grids keep
// prepared (a connection with statements left cannot close).
void closeShared()
{
    const QString &name = shared().connectionName;
    if (QSqlDatabase::contains(name))
        zq::db::DropKeptStatements(sharedDb());
    zq::db::closeDatabase(name);
}

// Opens the shared connection from the saved login; the MDB-mode flag is left
// as it is, so a re-opening keeps the mode the connection was opened in.
bool openShared()
{
    SharedState &s = shared();
    zq::db::DbLogin login;
    login.driver = s.driver;
    login.requiredTables = s.requiredTables;
    login.uid = s.user;
    login.pwd = s.password;
    // Closed before the data source is looked at, so a call with an empty one leaves the thread
    // without a connection, not on the old one.
    closeShared();
    if (s.dataSource.isEmpty()) {
        s.lastOpenError = QStringLiteral("no data source");
        return false;
    }
    // Any driver other than ODBC takes the path branch. A name that is neither SQLITE nor ODBC is
    // then refused by openDatabase, with its reason in lastOpenError.
    if (login.isOdbc())
        login.dsn = s.dataSource;
    else
        login.path = zq::dataFile(s.dataSource);
    QString why;
    const bool ok = zq::db::openDatabase(s.connectionName, login, &why);
    s.lastOpenError = ok ? QString() : why;
    // The statements of one operation share one bound of waiting for a
    // database another connection holds.
    if (ok)
        zq::db::InstallBusyWait(sharedDb());
    return ok;
}

// Init and InitMDB: the login and the mode are saved before opening, so they
// stay when the opening fails.
bool openWithLogin(const QString &dataSource, const QString &user, const QString &password, bool mdb)
{
    SharedState &s = shared();
    s.dataSource = dataSource;
    s.user = user;
    s.password = password;
    s.mdbMode = mdb;
    return openShared();
}

// Being noreturn, it lets value-returning functions such as columnIndex end with it. The number
// travels in the DbError: writeFailed stores it and PrintCSV returns it negated.
[[noreturn]] void fail(int number, const QString &text) { throw DbError(number, text); }

// The shared connection for a statement; the methods that do not re-open
// report a closed one as an error.
QSqlDatabase liveDb()
{
    QSqlDatabase db = sharedDb();
    if (!db.isOpen())
        fail(91, QStringLiteral("no database connection"));
    return db;
}

// The hourglass for the length of a call, cleared however the call ends.
class HourglassScope
{
public:
    explicit HourglassScope(bool on) : m_on(on)
    {
        if (m_on)
            zq::setHourglass();
    }
    ~HourglassScope()
    {
        if (m_on)
            zq::clearHourglass();
    }

private:
    // The constructor and the destructor test the same stored flag, so each set is matched by one
    // clear, also when an exception leaves the call.
    bool m_on;
};

// The column `name` of a result; a single-column result also answers to the
// expression that produced it ("count(*) as n") when that expression was
// what the statement selected.
int columnIndex(const zq::db::RowReader &rec, const QString &name, bool selectedAlone = false)
{
    const int i = rec.indexOf(name);
    if (i >= 0)
        return i;
    // For "count(*) as n" the result column is named n, so the lookup by the whole expression
    // fails and the only column is taken. An empty name, as after "Select *", is still refused.
    if (selectedAlone && !name.isEmpty() && rec.fieldCount() == 1)
        return 0;
    fail(3265, QStringLiteral("Item not found in this collection: %1").arg(name));
}

// A value written without enclosing characters must be a number.
QString numericLiteral(const QString &text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // The C locale also parses "inf" and "nan", which are no SQL numbers, hence the finite test.
    // The literal is then written from the parsed double, so none of the original text reaches the
    // unquoted place in the statement.
    if (!ok || !std::isfinite(v))
        fail(zq::db::ErrTypeMismatch, QStringLiteral("Type mismatch: \"%1\" is not a number").arg(text));
    return zq::db::valueText(v);
}

// A number as SQLite's numeric columns take it (no group separators, which
// would leave the value text).
bool isNumber(const QString &text)
{
    // Spaces around the number are allowed, but empty text is no number: " 12 " passes, while ""
    // and "1,234" fail. An empty value for a numeric column therefore fails the write.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(v);
}

// The columns of a table that hold numbers, by SQLite's rules of type affinity
// (INTEGER, REAL or NUMERIC). SQLite itself would store text in them; a typed
// database refuses it, and so does the component: a value that is no number
// for such a column fails the statement before it is run.
class NumericColumns
{
public:
    explicit NumericColumns(const QString &table)
    {
        try {
            // SQLite answers no rows for a table it does not know. The set then stays empty, check
            // passes everything, and the statement that follows reports the missing table.
            zq::db::RowReader q(sharedDb(), QStringLiteral("PRAGMA table_info(") + zq::db::sqlQuote(table)
                                                 + QLatin1Char(')'));
            const int name = q.indexOf(QStringLiteral("name")), type = q.indexOf(QStringLiteral("type"));
            while (name >= 0 && type >= 0 && q.next())
                if (numericAffinity(q.text(type)))
                    m_names.insert(q.text(name).toLower());
            q.finish();
        } catch (const DbError &) {
            // Not a database that answers this: its own types decide.
        }
    }
    void check(const QString &column, const QString &value) const
    {
        // Names are compared in lower case without outer spaces, as SQLite ignores case in column
        // names. A column that is not in the set is not checked.
        if (m_names.contains(column.trimmed().toLower()) && !isNumber(value))
            fail(zq::db::ErrDatabase,
                 QStringLiteral("Data type mismatch: column %1 takes numbers, not \"%2\"").arg(column, value));
    }

private:
    static bool numericAffinity(const QString &declared)
    {
        // "INT" is tested first because SQLite gives it precedence over the text types: "CHARINT"
        // is numeric, "VARCHAR(20)" is not. A column declared without a type takes anything.
        const QString t = declared.toUpper();
        if (t.contains(QLatin1String("INT")))
            return true;
        // Whatever is left counts as numeric, including "DATETIME" and "DATE", so a date text such
        // as 2020/01/31 is refused for a column declared that way.
        return !t.isEmpty() && !t.contains(QLatin1String("CHAR")) && !t.contains(QLatin1String("CLOB"))
               && !t.contains(QLatin1String("TEXT")) && !t.contains(QLatin1String("BLOB"));
    }
    QSet<QString> m_names;
};

QString controlDefaultValue(const QWidget *control)
{
    // Null when the bind was set without a control or the widget has been destroyed since; the key
    // and value lists of a statement cannot be built then.
    if (!control)
        fail(91, QStringLiteral("Object variable not set: the bound control no longer exists"));
    if (!zq::hasControlValue(control))
        fail(438, QStringLiteral("Object doesn't support this property or method: %1").arg(control->objectName()));
    return zq::controlValue(control);
}

// The runtime error number of a refused file open: a file or folder we may not
// write (or a program file in use) is "Permission denied", a missing folder
// "Path not found", anything else "Path/File access error".
int openErrorNumber(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return zq::db::ErrPermissionDenied;
    case ENOENT:
    case ENOTDIR:
        return zq::db::ErrPathNotFound;
    default:
        return zq::db::ErrPathFileAccess;
    }
}

// Output of PrintCSV: CP932 lines with CR LF, written in large chunks.
class Cp932Writer
{
public:
    // A flush comes only after the line that crosses the chunk size. The extra 4096 bytes take
    // that last line without a reallocation up to about 2000 characters, since appendCp932 first
    // claims two bytes per character.
    explicit Cp932Writer(QFile &file) : m_file(file) { m_buffer.reserve(kChunk + 4096); }
    void line(const QString &text)
    {
        zq::db::appendCp932(m_buffer, text);
        m_buffer += "\r\n";
        if (m_buffer.size() >= kChunk)
            flush();
    }
    // There is no flush in a destructor, so the user of the writer must call this after the last
    // line or the rest of the buffer is lost.
    void flush()
    {
        if (m_buffer.isEmpty())
            return;
        const qint64 written = m_file.write(m_buffer);
        const bool ok = written == m_buffer.size();
        // Emptied before the failure is reported. PrintCSV flushes once more after an error, and
        // the same bytes must not be written a second time.
        m_buffer.clear();
        if (!ok)
            fail(57, QStringLiteral("Device I/O error: %1").arg(m_file.errorString()));
    }

private:
    static constexpr qsizetype kChunk = 1024 * 1024;
    QFile &m_file;
    QByteArray m_buffer;
};

} // namespace

// Starts as an empty string, not as an invalid variant, so a screen can show errMsg before any
// duplicate was met.
rdo_cntl::rdo_cntl() : m_errMsg(QString()) {}
// LoadGrid keeps statements under this object's address. They are dropped here so that a later
// object at the same address does not meet them.
rdo_cntl::~rdo_cntl() { zq::db::DropKeptStatements(this); }

// ---------------------------------------------------------------- properties

QVariant rdo_cntl::errMsg() const { return m_errMsg; }
void rdo_cntl::setRecSet(const zq::db::RecordSet &recSet) { m_RecSet = recSet; }
const zq::db::RecordSet &rdo_cntl::RecSet() const { return m_RecSet; }

// WhereS holds the last piece, Where the sum of them: "a = 1" and then "b = 2" give WhereS "b = 2"
// and Where "a = 1 AND b = 2". Pieces are joined without parentheses, so one holding OR must bring
// its own. letWhere with empty text starts again.
void rdo_cntl::letWhereS(const QString &value)
{
    m_WhereS = value;
    m_Where = m_Where.isEmpty() ? value : m_Where + QStringLiteral(" AND ") + value;
}

QString rdo_cntl::WhereS() const { return m_WhereS; }
// Password, user and DBName belong to the thread's saved login. Setting them leaves an open
// connection as it is; they count from the next opening, which ensureConnection does only after a
// close.
void rdo_cntl::letPassWd(const QString &value) { shared().password = value; }
QString rdo_cntl::PassWd() const { return shared().password; }
void rdo_cntl::letUserID(const QString &value) { shared().user = value; }
QString rdo_cntl::UserID() const { return shared().user; }
void rdo_cntl::letFormName(const QString &value) { m_FormName = value; }
QString rdo_cntl::FormName() const { return m_FormName; }
void rdo_cntl::letControl(QWidget *value) { m_Control = value; }
void rdo_cntl::setControl(QWidget *value) { m_Control = value; }
QWidget *rdo_cntl::Control() const { return m_Control; }
void rdo_cntl::letcurCode(const QString &value) { m_curCode = value; }
QString rdo_cntl::curCode() const { return m_curCode; }
void rdo_cntl::letcurData(const QString &value) { m_curData = value; }
QString rdo_cntl::curData() const { return m_curData; }
void rdo_cntl::letCodeField(const QString &value) { m_CodeField = value; }
QString rdo_cntl::CodeField() const { return m_CodeField; }
void rdo_cntl::letOrder(const QString &value) { m_Order = value; }
QString rdo_cntl::Order() const { return m_Order; }
void rdo_cntl::letGroup(const QString &value) { m_Group = value; }
QString rdo_cntl::Group() const { return m_Group; }
void rdo_cntl::letWhere(const QString &value) { m_Where = value; }
QString rdo_cntl::Where() const { return m_Where; }
void rdo_cntl::letDBName(const QString &value) { shared().dataSource = value; }
QString rdo_cntl::DBName() const { return shared().dataSource; }
void rdo_cntl::letDataField(const QString &value) { m_DataField = value; }
QString rdo_cntl::DataField() const { return m_DataField; }

void rdo_cntl::letDataSource(const QString &value)
{
    // In MDB mode the database qualifier ("velmqz_v1.") is dropped here, when
    // the property is set, not when a statement is built.
    if (shared().mdbMode) {
        // Cuts up to the first dot: "velmqz_v1.m_user" becomes "m_user", and "a.b.c" becomes
        // "b.c". InitMDB has to come before this property, as a name set earlier keeps its
        // qualifier.
        const qsizetype dot = value.indexOf(QLatin1Char('.'));
        m_DataSource = dot >= 0 ? value.mid(dot + 1) : value;
    } else {
        m_DataSource = value;
    }
}

QString rdo_cntl::DataSource() const { return m_DataSource; }
void rdo_cntl::letLimit(const QString &value) { m_Limit = value; }
QString rdo_cntl::Limit() const { return m_Limit; }

// ---------------------------------------------------------------- lists

// The position a list setter writes: IsNew starts the list again; a 52nd
// entry is refused with error 9 and leaves the list as it was.
int rdo_cntl::nextListEntry(qint16 &counter, bool IsNew, const char *what)
{
    // Starting again only resets the count. Older entries stay in the array until their slot is
    // written, and the loops over the list stop at the count.
    if (IsNew)
        counter = 0;
    if (counter > kListSize - 1)
        fail(zq::db::ErrSubscript,
             QStringLiteral("Subscript out of range: more than %1 %2").arg(kListSize).arg(QLatin1String(what)));
    // Gives the old count as the index and raises the count: the first entry gets index 0 and
    // leaves the count at 1.
    return counter++;
}

QVariant rdo_cntl::SetField(const QString &DataField, const QString &dataFormat, bool IsKey, bool IsNew,
                            qint32 ForeColor, const QString &FiledDisp, const QString &KakoiMoji)
{
    // The field and its format share one index, which LoadGrid and PrintCSV rely on. The Data
    // member of the slot keeps what an earlier SetData put there.
    const int i = nextListEntry(m_fieldCount, IsNew, "fields");
    Field &f = m_fields[i];
    f.DataField = DataField;
    f.IsKey = IsKey;
    f.FiledDisp = FiledDisp;
    f.KakoiMoji = KakoiMoji;
    Format &fmt = m_formats[i];
    fmt.dataFormat = dataFormat;
    fmt.ForeColor = ForeColor;
    return QVariant();
}

QVariant rdo_cntl::SetData(const QString &DataField, const QVariant &Data, bool IsKey, bool IsNew,
                           const QString &KakoiMoji)
{
    // Uses the same array and count as SetField. An object that first described grid columns must
    // pass IsNew with its first value, or the columns would be written as values too.
    Field &f = m_fields[nextListEntry(m_fieldCount, IsNew, "fields")];
    f.DataField = DataField;
    f.Data = Data;
    f.IsKey = IsKey;
    f.KakoiMoji = KakoiMoji;
    return QVariant();
}

bool rdo_cntl::SetBind(const QString &DataField, QWidget *cntrl, bool IsKey, bool IsNew, const QString &dataFormat)
{
    Bind &b = m_binds[nextListEntry(m_bindCount, IsNew, "binds")];
    b.control = cntrl;
    b.DataField = DataField;
    b.IsKey = IsKey;
    b.dataFormat = dataFormat;
    // This answer is the same for every accepted call and says nothing about success; a full list
    // is reported by the exception from nextListEntry.
    return false;
}

// ---------------------------------------------------------------- statements

bool rdo_cntl::ensureConnection()
{
    // A closed connection is opened again from the saved login, so work goes on after Term. On
    // false, LastConnectError has the reason.
    return connectionOpen() || openShared();
}

// The select of GetData and GetDataS.
QString rdo_cntl::readerStatement() const
{
    // DataField serves both as the select list and as the column to read. With DataField "name",
    // DataSource "m_user" and Where "id = 1" this gives "Select name from m_user Where id = 1".
    return (m_DataField.isEmpty() ? QStringLiteral("Select * from ")
                                  : QStringLiteral("Select ") + m_DataField + QStringLiteral(" from "))
           + m_DataSource + selectTail(true);
}

QString rdo_cntl::selectTail(bool withLimit) const
{
    QString sql;
    if (!m_Where.isEmpty())
        sql += QStringLiteral(" Where ") + m_Where;
    if (!m_Order.isEmpty())
        sql += QStringLiteral(" Order by ") + m_Order;
    // SQL fixes the order Where, Order by, Limit. LoadGrid asks for no limit here because it
    // treats Limit by mode, and LoadBind because it reads one row.
    if (withLimit && !m_Limit.isEmpty())
        sql += QStringLiteral(" Limit ") + m_Limit;
    return sql;
}

namespace {
// Runs a statement on the shared connection, to its end.
void runStatement(QString *last, const QString &sql, const QVariantList &binds = {})
{
    *last = sql;
    // liveDb throws error 91 on a closed connection. The text is already stored by then, so
    // LastStatement names the statement that failed.
    zq::db::RunBound(liveDb(), sql, binds);
}
} // namespace

QString rdo_cntl::fieldLiteral(int i, bool useKakoi, bool firstAlwaysQuoted) const
{
    const Field &f = m_fields.at(i);
    const QString text = zq::db::valueText(f.Data);
    // Single quotes are used whatever KakoiMoji holds; it only matters whether it is empty.
    // Without it, in an InsertDataEx call, "007" in the second field is parsed and written as the
    // number 7, while in the first inserted field it stays the text '007'.
    if (!useKakoi || (firstAlwaysQuoted && i == 0) || !f.KakoiMoji.isEmpty())
        return zq::db::sqlQuote(text);
    return numericLiteral(text);
}

QString rdo_cntl::bindValue(int i, bool forKey) const
{
    const Bind &b = m_binds.at(i);
    // A combo box after the first entry gives the number attached to its selected item, not its
    // text. The first entry and key comparisons take the control's own value, so a combo box used
    // as a key may be written and compared with different values.
    if (!forKey && i > 0 && b.control && zq::isComboBox(b.control)) {
        const int index = zq::listIndex(b.control);
        bool ok = false;
        const qint32 data = zq::listItemData(b.control, index, &ok);
        if (!ok)
            fail(381, QStringLiteral("Invalid property array index: %1 has no selected item").arg(b.control->objectName()));
        return zq::db::formatPattern(QString::number(data), b.dataFormat);
    }
    return controlDefaultValue(b.control);
}

QString rdo_cntl::keyConditions(bool fromBinds, bool useKakoi) const
{
    // Two key entries give "a = '1' AND b = '2'". Without a key entry the result is empty, and the
    // callers must cope with that after their WHERE.
    QString sql;
    bool first = true;
    const int n = fromBinds ? m_bindCount : m_fieldCount;
    for (int i = 0; i < n; ++i) {
        const bool key = fromBinds ? m_binds.at(i).IsKey : m_fields.at(i).IsKey;
        if (!key)
            continue;
        if (!first)
            sql += QStringLiteral(" AND ");
        first = false;
        if (fromBinds)
            sql += m_binds.at(i).DataField + QStringLiteral(" = ") + zq::db::sqlQuote(bindValue(i, true));
        else
            sql += m_fields.at(i).DataField + QStringLiteral(" = ") + fieldLiteral(i, useKakoi, false);
    }
    return sql;
}

// Every entry of the list is written, and key entries are also compared, so
// each value goes to its column, as a typed database checks them.
void rdo_cntl::checkColumnTypes(bool fromBinds) const
{
    // Asks the table's column types anew for each insert or update. It runs before the statement
    // is built, so a refused value changes nothing in the database.
    const NumericColumns numeric(m_DataSource);
    const int n = fromBinds ? m_bindCount : m_fieldCount;
    for (int i = 0; i < n; ++i) {
        if (!fromBinds) {
            numeric.check(m_fields.at(i).DataField, zq::db::valueText(m_fields.at(i).Data));
            continue;
        }
        const Bind &b = m_binds.at(i);
        // Must choose the value by the same rule as insertFrame and updateFrame (the first entry
        // as a key, the rest as data), or the check would judge another value than the one
        // written.
        numeric.check(b.DataField, bindValue(i, i == 0));
        if (b.IsKey)
            numeric.check(b.DataField, bindValue(i, true));
    }
}

bool rdo_cntl::runDuplicateCheck(const QString &sql)
{
    m_lastStatement = sql;
    zq::db::RowReader q(sharedDb(), m_lastStatement);
    QList<QVariantList> rows;
    const int cols = q.fieldCount();
    // All matching rows are copied into m_RecSet, so the caller can look at the entries that were
    // in the way. The plain readers store only the column names there.
    while (q.next()) {
        QVariantList row;
        row.reserve(cols);
        for (int c = 0; c < cols; ++c)
            row.append(q.value(c));
        rows.append(row);
    }
    m_RecSet = zq::db::RecordSet(q.fieldNames(), rows, true);
    q.finish();
    return !rows.isEmpty();
}

// Answers false in every case, so callers can return its result directly. A null exception stands
// for a connection that could not be opened.
bool rdo_cntl::writeFailed(const std::exception *e)
{
    m_lastWriteCode = zq::db::ErrDatabase;
    if (!e) {
        m_lastWriteError = QStringLiteral("no database connection: ") + LastConnectError();
    } else if (const auto *db = dynamic_cast<const zq::db::DbError *>(e)) {
        // Takes number and text apart, because what() of a DbError puts the number in front of the
        // text.
        m_lastWriteCode = db->number();
        m_lastWriteError = db->text();
    } else {
        m_lastWriteError = QString::fromLocal8Bit(e->what());
    }
    return false;
}

bool rdo_cntl::insertFrame(bool bMousePointerChange, bool fromBinds, bool ex)
{
    HourglassScope hourglass(bMousePointerChange);
    // Cleared first, so that false with an empty write error means a duplicate and false with a
    // text means a fault.
    m_lastWriteError.clear();
    if (!ensureConnection())
        return writeFailed(nullptr);
    try {
        const int n = fromBinds ? m_bindCount : m_fieldCount;
        if (n < 1)
            fail(zq::db::ErrSubscript, QStringLiteral("Subscript out of range: empty field list"));
        // Ahead of the duplicate check, so a value of the wrong type is reported as such and not
        // hidden by "already registered".
        checkColumnTypes(fromBinds);
        auto name = [&](int i) { return fromBinds ? m_binds.at(i).DataField : m_fields.at(i).DataField; };
        auto value = [&](int i) {
            return fromBinds ? zq::db::sqlQuote(bindValue(i, i == 0)) : fieldLiteral(i, ex, true);
        };

        QString check = QStringLiteral("SELECT ") + name(0) + QStringLiteral(" FROM ") + m_DataSource
                        + QStringLiteral(" WHERE ");
        const QString keys = keyConditions(fromBinds, ex);
        // Only InsertDataEx brings the Where property into the check. With neither Where nor a key
        // entry the SELECT ends after WHERE, SQLite refuses it, and nothing is inserted.
        if (ex && !m_Where.isEmpty())
            check += m_Where + (keys.isEmpty() ? QString() : QStringLiteral(" AND ") + keys);
        else
            check += keys;
        // Check and INSERT are two statements, and no transaction is opened here. A caller that
        // needs them as one unit puts the call between BeginTrans and CommitTrans.
        if (runDuplicateCheck(check)) {
            // Nothing in these methods clears this text after a later success, so it only has a
            // meaning when the insert has just answered false.
            m_errMsg = QStringLiteral("既に登録されています。");
            return false;
        }

        // For the fields a = 1 and b = x in table t this builds "INSERT INTO t ( a,b ) VALUES (
        // '1','x' )". Names and values are walked in the same order, which keeps each value with
        // its column.
        QString sql = QStringLiteral("INSERT INTO ") + m_DataSource + QStringLiteral(" ( ") + name(0);
        for (int i = 1; i < n; ++i)
            sql += QLatin1Char(',') + name(i);
        sql += QStringLiteral(" ) VALUES ( ") + value(0);
        for (int i = 1; i < n; ++i)
            sql += QLatin1Char(',') + value(i);
        sql += QStringLiteral(" )");
        runStatement(&m_lastStatement, sql);
        return true;
    } catch (const std::exception &e) {
        return writeFailed(&e);
    }
}

bool rdo_cntl::updateFrame(bool bMousePointerChange, bool fromBinds, bool ex)
{
    HourglassScope hourglass(bMousePointerChange);
    m_lastWriteError.clear();
    if (!ensureConnection())
        return writeFailed(nullptr);
    try {
        const int n = fromBinds ? m_bindCount : m_fieldCount;
        if (n < 1)
            fail(zq::db::ErrSubscript, QStringLiteral("Subscript out of range: empty field list"));
        checkColumnTypes(fromBinds);
        QString sql = QStringLiteral("UPDATE ") + m_DataSource + QStringLiteral(" SET ");
        // Key entries are set as well, usually to the value they are compared with. Field values
        // are always quoted here, also in UpdateDataEx; SQLite turns '12' back into a number for a
        // numeric column.
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                sql += QLatin1Char(',');
            if (fromBinds)
                sql += m_binds.at(i).DataField + QStringLiteral(" = ") + zq::db::sqlQuote(bindValue(i, i == 0));
            else
                sql += m_fields.at(i).DataField + QStringLiteral(" = ")
                       + zq::db::sqlQuote(zq::db::valueText(m_fields.at(i).Data));
        }
        const QString keys = keyConditions(fromBinds, false);
        // Written even when no condition follows. The statement then ends in a syntax error, so an
        // update without keys fails instead of changing every row.
        sql += QStringLiteral(" WHERE ");
        if (ex && !m_Where.isEmpty())
            sql += m_Where + (keys.isEmpty() ? QString() : QStringLiteral(" AND ") + keys);
        else
            sql += keys;
        runStatement(&m_lastStatement, sql);
        return true;
    } catch (const std::exception &e) {
        return writeFailed(&e);
    }
}

// The second argument chooses the bind list or the field list, the third the Ex behaviour. The
// plain calls ignore the Where property and go by the key entries alone.
bool rdo_cntl::InsertBind(bool bMousePointerChange) { return insertFrame(bMousePointerChange, true, false); }
bool rdo_cntl::UpdateBind(bool bMousePointerChange) { return updateFrame(bMousePointerChange, true, false); }
bool rdo_cntl::InsertData(bool bMousePointerChange) { return insertFrame(bMousePointerChange, false, false); }
bool rdo_cntl::UpdateData(bool bMousePointerChange) { return updateFrame(bMousePointerChange, false, false); }
bool rdo_cntl::UpdateBindEx(bool bMousePointerChange) { return updateFrame(bMousePointerChange, true, true); }
bool rdo_cntl::InsertDataEx(bool bMousePointerChange) { return insertFrame(bMousePointerChange, false, true); }
bool rdo_cntl::UpdateDataEx(bool bMousePointerChange) { return updateFrame(bMousePointerChange, false, true); }

// ---------------------------------------------------------------- readers

QVariant rdo_cntl::GetData(const QString &DataField)
{
    // The argument replaces the DataField property for good, so later calls without an argument,
    // LoadCombo included, use it too.
    if (!DataField.isEmpty())
        m_DataField = DataField;
    if (!ensureConnection())
        return QString();
    m_lastStatement = readerStatement();
    zq::db::RowReader q(sharedDb(), m_lastStatement);
    m_RecSet = zq::db::RecordSet(q.fieldNames(), {}, false);
    QString result;
    // The column is looked up only when there is a row, so an empty result gives empty text and no
    // error. Empty text is also the answer without a connection; LastConnectError tells the two
    // apart.
    if (q.next())
        result = q.text(columnIndex(q, m_DataField, true));
    q.finish();
    return result;
}

qint16 rdo_cntl::GetDataS(QVariantList &DataS, const QString &DataField)
{
    if (!DataField.isEmpty())
        m_DataField = DataField;
    if (!ensureConnection())
        return 0;
    m_lastStatement = readerStatement();
    zq::db::RowReader q(sharedDb(), m_lastStatement);
    m_RecSet = zq::db::RecordSet(q.fieldNames(), {}, false);
    int count = 0;
    int column = -1;
    while (q.next()) {
        if (column < 0)
            column = columnIndex(q, m_DataField, true);
        // The caller sizes the array beforehand. Elements past the returned count keep their old
        // values, and one row too many fails after the earlier ones were filled in.
        if (count >= DataS.size())
            fail(zq::db::ErrSubscript,
                 QStringLiteral("Subscript out of range: the array holds %1 elements").arg(DataS.size()));
        // The count is returned in 16 bits, so 32767 rows can still be reported and the next one
        // is refused.
        if (count >= 32767)
            fail(6, QStringLiteral("Overflow: more than 32767 rows"));
        DataS[count] = q.text(column);
        ++count;
    }
    q.finish();
    return qint16(count);
}

QVariant rdo_cntl::ExecFunction(const QString &strSQL) { return ExecFunction(strSQL, {}); }

QVariant rdo_cntl::ExecFunction(const QString &strSQL, const QVariantList &binds)
{
    if (!ensureConnection())
        return QString();
    m_lastStatement = strSQL;
    zq::db::RowReader q(sharedDb(), m_lastStatement, binds);
    m_RecSet = zq::db::RecordSet(q.fieldNames(), {}, false);
    // Stays an invalid variant when the statement gives no row, while a missing connection gives
    // an empty string. Only the first column of the first row is read.
    QVariant result;
    if (q.next())
        result = q.text(0);
    q.finish();
    return result;
}

qint16 rdo_cntl::TableInfo_GetFieldCount(const QString &TableName)
{
    const QString sql = QStringLiteral("SELECT * FROM ") + TableName;
    if (!ensureConnection())
        return 0;
    m_lastStatement = sql;
    zq::db::RowReader q(sharedDb(), m_lastStatement);
    // The number comes from the columns of the result, so an empty table is counted correctly and
    // no row has to be fetched.
    const int n = q.fieldCount();
    m_RecSet = zq::db::RecordSet(q.fieldNames(), {}, false);
    q.finish();
    return qint16(n);
}

bool rdo_cntl::Execute(const QString &strSQL) { return Execute(strSQL, {}); }

bool rdo_cntl::Execute(const QString &strSQL, const QVariantList &binds)
{
    m_lastWriteError.clear();
    if (!ensureConnection())
        return writeFailed(nullptr);
    // Not caught here, unlike in DeleteData: a failing statement reaches the caller as DbError,
    // and false means only that there is no connection.
    runStatement(&m_lastStatement, strSQL, binds);
    return true;
}

bool rdo_cntl::DeleteData()
{
    m_lastWriteError.clear();
    try {
        if (!ensureConnection())
            return writeFailed(nullptr);
        QString sql = QStringLiteral("DELETE FROM ") + m_DataSource;
        // With an empty Where the statement stays without a condition and deletes every row of the
        // table. Key entries of the lists are not looked at.
        if (!m_Where.isEmpty())
            sql += QStringLiteral(" WHERE ") + m_Where;
        runStatement(&m_lastStatement, sql);
        return true;
    } catch (const std::exception &e) {
        return writeFailed(&e);
    }
}

// ---------------------------------------------------------------- loaders

qint32 rdo_cntl::LoadGrid(QWidget *cntl, qint32 StartRow)
{
    // The control passed in stays the object's control, so later calls can leave it out.
    if (cntl)
        m_Control = cntl;
    if (!ensureConnection())
        return 0;
    const bool mdb = shared().mdbMode;
    QString sql = QStringLiteral("Select * from ") + m_DataSource + selectTail(false);
    qint64 cap = 1000000000;
    zq::FlexGrid *grid = qobject_cast<zq::FlexGrid *>(m_Control.data());
    if (!m_Limit.isEmpty()) {
        if (mdb) {
            bool ok = false;
            const double limit = QLocale::c().toDouble(m_Limit.trimmed(), &ok);
            if (!ok || !std::isfinite(limit))
                fail(zq::db::ErrTypeMismatch, QStringLiteral("Type mismatch: Limit \"%1\"").arg(m_Limit));
            if (std::fabs(limit) > 2147483647.0)
                fail(6, QStringLiteral("Overflow: Limit \"%1\"").arg(m_Limit));
            if (!grid)
                fail(438, QStringLiteral("Object doesn't support this property or method: no grid"));
            // The cap is a row index, not a number of records. With one fixed row and Limit "10"
            // it is 11, so rows 1 to 10 are filled; starting at row 5 leaves space for six
            // records.
            cap = grid->FixedRows() + qint64(std::llround(limit));
        } else {
            sql += QStringLiteral(" Limit ") + m_Limit;
        }
    }
    HourglassScope hourglass(true);
    m_lastStatement = sql;
    // With letKeepPrepared on, the statement is kept under this object's address for the next
    // load, until the option is turned off, the object ends or the connection closes.
    zq::db::RowReader q(sharedDb(), m_lastStatement, {}, m_keepPrepared ? this : nullptr);
    if (!grid)
        fail(438, QStringLiteral("Object doesn't support this property or method: the control is no grid"));
    const bool anyRow = q.next();
    m_RecSet = zq::db::RecordSet(q.fieldNames(), {}, false);

    // Turns drawing on again however the function is left. Without it an exception in the loop
    // would leave the grid frozen on the screen.
    struct RedrawOff
    {
        zq::FlexGrid *g;
        ~RedrawOff() { g->setRedraw(true); }
    } redraw{grid};
    grid->setRedraw(false);

    // -1 stands for the first row below the fixed ones. Any other value continues a grid at that
    // row.
    qint32 row = StartRow != -1 ? StartRow : grid->FixedRows();
    qint32 result = 0;
    if (!anyRow) {
        // An empty result cuts the grid at the start row and the function answers 0, not the row
        // index.
        grid->setRows(row);
    } else {
        const int n = m_fieldCount;
        QList<int> columns(n, -2); // -2: not looked up yet
        QList<zq::db::FormatPattern> patterns;
        QList<bool> checks;
        for (int j = 0; j < n; ++j) {
            // Patterns are parsed once per load, not once per cell. "VSF_CHECK" is no number
            // format: it makes the column show check boxes.
            patterns.append(zq::db::FormatPattern(m_formats.at(j).dataFormat));
            checks.append(m_formats.at(j).dataFormat == QLatin1String("VSF_CHECK"));
        }
        auto cellFailed = [&](int r, int c) {
            fail(381, QStringLiteral("Subscript out of range: grid cell (%1, %2)").arg(r).arg(c));
        };
        do {
            // Tested before the grid grows, so no blank row is left behind when the limit is
            // reached.
            if (mdb && row >= cap)
                break;
            // On the first pass this also cuts off rows left below the start row by a longer
            // earlier load.
            grid->setRows(row + 1);
            for (int j = 0; j < n; ++j) {
                const Field &f = m_fields.at(j);
                const Format &fmt = m_formats.at(j);
                if (f.DataField.isEmpty()) {
                    if (!grid->setTextMatrix(row, j, QString()))
                        cellFailed(row, j);
                    continue;
                }
                if (columns.at(j) == -2)
                    columns[j] = columnIndex(q, f.DataField);
                const QString text = q.text(columns.at(j));
                if (checks.at(j)) {
                    bool ok = false;
                    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
                    if (!ok)
                        fail(zq::db::ErrTypeMismatch, QStringLiteral("Type mismatch: check value \"%1\"").arg(text));
                    // Check state and colour go to the grid's current cell, so that cell is moved
                    // here first; the text is set by index and needs no move.
                    if (!grid->setRow(row) || !grid->setCol(j))
                        cellFailed(row, j);
                    grid->setCellChecked(v != 0 ? zq::FlexGrid::CheckState::Checked
                                                : zq::FlexGrid::CheckState::Unchecked);
                } else if (!grid->setTextMatrix(row, j, patterns.at(j).apply(text))) {
                    cellFailed(row, j);
                }
                // Zero means that the field has no colour of its own, and the cell keeps what the
                // grid gives it.
                if (fmt.ForeColor != 0) {
                    if (!grid->setRow(row) || !grid->setCol(j))
                        cellFailed(row, j);
                    grid->setCellForeColor(fmt.ForeColor);
                }
            }
            // Called once per record, after its cells are filled and while the reader still stands
            // on it, so the observer can read columns that the grid does not show.
            if (m_rowObserver)
                m_rowObserver(q);
            ++row;
        } while (q.next());
        // The loop may have moved the current row to the last record; this puts it back on the
        // first data row.
        if (grid->Rows() > grid->FixedRows())
            grid->setRow(grid->FixedRows());
        // The index after the last filled row, not a count: three records below one fixed row give
        // 4. Passed as StartRow, it lets the next load append.
        result = row;
    }
    q.finish();
    return result;
}

bool rdo_cntl::LoadCombo(QWidget *cntl, qint16 curCode) { return loadList(cntl, curCode, false) != 0; }
bool rdo_cntl::LoadComboSimple(QWidget *cntl, qint16 curCode) { return loadList(cntl, curCode, true) != 0; }

qint32 rdo_cntl::loadList(QWidget *cntl, qint16 curCode, bool simple)
{
    if (cntl) {
        if (!zq::isListControl(cntl)) {
            zq::msgBox(QStringLiteral("ComboBOX又はListBoxに対応しております"));
            return 0;
        }
        m_Control = cntl;
    }
    if (!ensureConnection())
        return 0;
    QString sql;
    if (simple) {
        // Only DataField is selected here, so a CodeField with another name would not be found in
        // the result and the load would fail with error 3265.
        sql = QStringLiteral("Select DISTINCT ") + m_DataField + QStringLiteral(" from ") + m_DataSource
              + selectTail(true);
    } else {
        // All columns are selected because the code is read from the same row. The comparison also
        // leaves out rows whose DataField is NULL, as NULL <> '0' is not true in SQL.
        sql = QStringLiteral("Select * from ") + m_DataSource + QStringLiteral(" Where ") + m_DataField
              + QStringLiteral(" <> '0' ");
        if (!m_Where.isEmpty())
            sql += QStringLiteral(" And ") + m_Where;
        if (!m_Order.isEmpty())
            sql += QStringLiteral(" Order by ") + m_Order;
        if (!m_Limit.isEmpty())
            sql += QStringLiteral(" Limit ") + m_Limit;
    }
    m_lastStatement = sql;
    zq::db::RowReader q(sharedDb(), m_lastStatement);
    m_RecSet = zq::db::RecordSet(q.fieldNames(), {}, false);
    QWidget *list = m_Control;
    if (!list)
        fail(91, QStringLiteral("Object variable not set: no list control"));
    if (!zq::isListControl(list))
        fail(438, QStringLiteral("Object doesn't support this property or method: %1").arg(list->objectName()));
    // Emptied only after the control was checked, so a failure up to here leaves the old entries
    // in place.
    zq::listClear(list);

    bool any = false;
    int textColumn = -2, codeColumn = -2;
    QString remembered;
    int index = 0;
    while (q.next()) {
        any = true;
        if (textColumn == -2)
            textColumn = columnIndex(q, m_DataField, simple);
        const QString text = q.text(textColumn);
        zq::listAddItem(list, text);
        if (!m_CodeField.isEmpty()) {
            if (codeColumn == -2)
                codeColumn = columnIndex(q, m_CodeField);
            const QVariant code = q.value(codeColumn);
            if (code.isNull())
                fail(94, QStringLiteral("Invalid use of Null: %1").arg(m_CodeField));
            bool ok = false;
            const double v = QLocale::c().toDouble(zq::db::valueText(code).trimmed(), &ok);
            if (!ok || !std::isfinite(v))
                fail(zq::db::ErrTypeMismatch, QStringLiteral("Type mismatch: code \"%1\"").arg(code.toString()));
            // Tested before the conversion, since a double outside the range of qint32 has no
            // defined result there. Fractions are then rounded, 2.5 to 3.
            if (v < -2147483648.0 || v > 2147483647.0)
                fail(6, QStringLiteral("Overflow: code %1").arg(code.toString()));
            const qint32 data = qint32(std::lround(v));
            zq::setListItemData(list, index, data);
            // When several rows carry the wanted code, the last one stays selected.
            if (data == qint32(curCode)) {
                remembered = text;
                zq::setListIndex(list, index);
            }
        }
        // Tested after the item was added: 32767 rows load, and the next one fails with the list
        // already filled.
        if (index >= 32767)
            fail(6, QStringLiteral("Overflow: more than 32767 items"));
        ++index;
    }
    // Runs only when the selected item does not show the wanted text. If no code matched, the list
    // keeps the selection it has.
    if (!remembered.isEmpty() && zq::listText(list) != remembered)
        zq::setListText(list, remembered);
    q.finish();
    return any ? 1 : 0;
}

bool rdo_cntl::LoadBind(bool bMousePointerChange)
{
    HourglassScope hourglass(bMousePointerChange);
    if (!ensureConnection())
        return false;
    const QString sql = QStringLiteral("Select * from ") + m_DataSource + selectTail(false);
    m_lastStatement = sql;
    zq::db::RowReader q(sharedDb(), m_lastStatement);
    m_RecSet = zq::db::RecordSet(q.fieldNames(), {}, false);
    bool result = false;
    if (q.next()) {
        // Only the first row is used. Controls are filled in list order, so a failure at one bind
        // leaves the earlier controls with their new values.
        for (int i = 0; i < m_bindCount; ++i) {
            const Bind &b = m_binds.at(i);
            const QString text = q.text(columnIndex(q, b.DataField));
            QWidget *c = b.control;
            if (!c)
                fail(91, QStringLiteral("Object variable not set: the bound control of %1 no longer exists").arg(b.DataField));
            if (zq::isComboBox(c)) {
                bool ok = false;
                const double v = QLocale::c().toDouble(text.trimmed(), &ok);
                if (!ok || !std::isfinite(v))
                    fail(zq::db::ErrTypeMismatch, QStringLiteral("Type mismatch: \"%1\" for %2").arg(text, c->objectName()));
                const double wanted = std::round(v); // compared as a double: no item carries a code beyond 32 bits
                const int count = zq::listCount(c);
                // Starts one past the last item, which means not found; setListIndex then gets an
                // index no item has, and its refusal becomes error 380. The text "3" selects the
                // first item whose number is 3.
                int found = count;
                for (int k = 0; k < count; ++k)
                    if (double(zq::listItemData(c, k)) == wanted) {
                        found = k;
                        break;
                    }
                if (!zq::setListIndex(c, found))
                    fail(zq::db::ErrInvalidProperty,
                         QStringLiteral("Invalid property value: no item of %1 carries %2").arg(c->objectName(), text));
            } else if (!zq::setControlValue(c, text)) {
                fail(zq::db::ErrInvalidProperty,
                     QStringLiteral("Invalid property value: \"%1\" for %2").arg(text, c->objectName()));
            }
        }
        result = true;
    }
    q.finish();
    return result;
}

// ---------------------------------------------------------------- CSV output

qint32 rdo_cntl::PrintCSV(const QString &strFileName, const QString &strTitle)
{
    if (!ensureConnection())
        return -1;
    const QString sql = QStringLiteral("Select * from ") + m_DataSource + selectTail(true);
    HourglassScope hourglass(true);
    m_lastStatement = sql;
    // Made before the file is opened, so an error thrown here leaves an existing file as it was.
    // Such an error reaches the caller as DbError, not as a negative number.
    zq::db::RowReader q(sharedDb(), m_lastStatement);
    m_RecSet = zq::db::RecordSet(q.fieldNames(), {}, false);

    // Opened here rather than by QFile, which reports every refusal as one
    // open error: the reason decides the number the screens explain.
    int fd;
    do {
        // Empties an existing file. The call is repeated when a signal interrupts it, which says
        // nothing about the file.
        fd = ::open(QFile::encodeName(strFileName).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved at once, because finishing the reader may overwrite errno.
        const int why = errno;
        q.finish();
        return -openErrorNumber(why);
    }
    QFile file;
    // From here on QFile owns the descriptor and closes it. When it does not take it over, the
    // descriptor must be closed by hand.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        q.finish();
        return -zq::db::ErrPathFileAccess;
    }
    Cp932Writer out(file);
    qint32 count = 0;
    try {
        const int n = m_fieldCount;
        if (!strTitle.isEmpty())
            out.line(strTitle);
        // A header line is written only when at least one field has a caption. Fields without one
        // still get their comma, so the captions stay above their columns.
        bool captions = false;
        QString header;
        for (int j = 0; j < n; ++j) {
            if (j > 0)
                header += QLatin1Char(',');
            header += m_fields.at(j).FiledDisp;
            captions = captions || !m_fields.at(j).FiledDisp.isEmpty();
        }
        if (captions)
            out.line(header);
        QList<int> columns(n, -2); // -2: not looked up yet
        QList<zq::db::FormatPattern> patterns;
        for (int j = 0; j < n; ++j)
            patterns.append(zq::db::FormatPattern(m_formats.at(j).dataFormat));
        QString line;
        while (q.next()) {
            line.resize(0); // keeps its capacity
            for (int j = 0; j < n; ++j) {
                if (j > 0)
                    line += QLatin1Char(',');
                const Field &f = m_fields.at(j);
                // The comma is already written, so a field without a column leaves an empty place
                // and the later ones do not shift.
                if (f.DataField.isEmpty())
                    continue;
                if (columns.at(j) == -2)
                    columns[j] = columnIndex(q, f.DataField);
                // Without a format the text goes straight into the line, which saves a temporary
                // string per value in a large output.
                if (patterns.at(j).isEmpty())
                    q.appendText(columns.at(j), line);
                else
                    line += patterns.at(j).apply(q.text(columns.at(j)));
            }
            out.line(line);
            ++count;
        }
        out.flush();
    } catch (const DbError &e) {
        // The lines finished so far are still written out. A second failure is ignored so that the
        // first one decides the answer: an unknown column, error 3265, comes back as -3265.
        q.finish();
        try {
            out.flush();
        } catch (const DbError &) {
        }
        return -e.number();
    }
    q.finish();
    file.close();
    // QFile may hold the last small write in its own buffer, so a full disk can show only when
    // closing. The answer is the number Cp932Writer uses for a failed write.
    if (file.error() != QFileDevice::NoError)
        return -57;
    return count;
}

// ---------------------------------------------------------------- transactions

void rdo_cntl::BeginTrans()
{
    QSqlDatabase db = liveDb();
    // Qt's SQLite driver would send a plain BEGIN, which takes the write lock only at the first
    // write. Another connection could then write between the reading and the writing.
    if (db.driverName() == QLatin1String("QSQLITE")) {
        // A read-then-write unit takes the write lock at once.
        runStatement(&m_lastStatement, QStringLiteral("BEGIN IMMEDIATE"));
        return;
    }
    if (!db.transaction())
        throw DbError::fromSql(db.lastError());
}

void rdo_cntl::CommitTrans()
{
    QSqlDatabase db = liveDb();
    // Also ends the BEGIN IMMEDIATE of BeginTrans, since SQLite itself tracks the transaction. A
    // COMMIT refused as busy leaves it open, so the caller still has to try again or call
    // RollbackTrans.
    if (!db.commit())
        throw DbError::fromSql(db.lastError());
}

void rdo_cntl::RollbackTrans()
{
    // A closed connection is an error here and is not opened again: a new connection would know
    // nothing of the transaction to undo.
    QSqlDatabase db = liveDb();
    if (!db.rollback())
        throw DbError::fromSql(db.lastError());
}

// ---------------------------------------------------------------- connection

bool rdo_cntl::Init(const QString &DataSource, const QString &UserID, const QString &PassWd)
{
    return openWithLogin(DataSource, UserID, PassWd, false);
}

bool rdo_cntl::InitMDB(const QString &DataSource, const QString &UserID, const QString &PassWd)
{
    return openWithLogin(DataSource, UserID, PassWd, true);
}

bool rdo_cntl::Init(const zq::db::DbLogin &login)
{
    // Stored before the call below, because openShared reads the driver and the required tables
    // from the shared state.
    shared().driver = login.driver;
    shared().requiredTables = login.requiredTables;
    return Init(login.isOdbc() ? login.dsn : login.path, login.uid, login.pwd);
}

bool rdo_cntl::InitMDB(const zq::db::DbLogin &login)
{
    shared().driver = login.driver;
    shared().requiredTables = login.requiredTables;
    return InitMDB(login.isOdbc() ? login.dsn : login.path, login.uid, login.pwd);
}

bool rdo_cntl::Term()
{
    // Only the connection goes. The login and the mode stay saved, so the next statement of any
    // object on this thread opens it again.
    closeShared();
    return true;
}

QString rdo_cntl::GetDBPath()
{
    if (!connectionOpen())
        return QString();
    try {
        m_lastStatement = QStringLiteral("PRAGMA database_list");
        zq::db::RowReader q(sharedDb(), m_lastStatement);
        QString path;
        // Each row gives a number, the database's name and its file. "main" is the file the
        // connection was opened with; attached databases have other names.
        while (q.next())
            if (q.text(1) == QLatin1String("main")) {
                path = q.text(2);
                break;
            }
        q.finish();
        return path;
    } catch (const DbError &) {
        return QString(); // not an SQLite database: no file to name
    }
}

QVariant rdo_cntl::CompactDB()
{
    // Compacts in place: the live file is never deleted or replaced, so a
    // failure cannot lose the database. The connection is always opened again,
    // in the mode it had.
    if (!connectionOpen())
        openShared();
    const QString path = GetDBPath();
    std::optional<DbError> failure;
    bool result = false;
    // Without a path there is nothing to compact (no connection, or no SQLite database behind it),
    // and the answer stays false without an error.
    if (!path.isEmpty()) {
        try {
            runStatement(&m_lastStatement, QStringLiteral("VACUUM"));
            // In WAL mode VACUUM writes the compacted pages to the log. This checkpoint brings
            // them into the database file, which shrinks only then, and cuts the log to zero
            // length.
            runStatement(&m_lastStatement, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            result = true;
        } catch (const DbError &e) {
            failure = e;
        }
    }
    // Comes before the stored error is thrown, so the caller has a connection again in either
    // case. If the opening fails, LastConnectError tells why.
    closeShared();
    openShared();
    if (failure)
        throw *failure;
    return result;
}

// ---------------------------------------------------------------- additions

QString rdo_cntl::LastStatement() const { return m_lastStatement; }

void rdo_cntl::letKeepPrepared(bool on)
{
    // Affects only the statement of LoadGrid. Turning it off drops the kept statements at once and
    // does not wait for the object's end.
    m_keepPrepared = on;
    if (!on)
        zq::db::DropKeptStatements(this);
}

void rdo_cntl::letRowObserver(std::function<void(const zq::db::RowReader &)> observer)
{
    m_rowObserver = std::move(observer);
}
bool rdo_cntl::IsConnected() { return connectionOpen(); }
bool rdo_cntl::IsMdbMode() { return shared().mdbMode; }
QString rdo_cntl::ConnectionName() { return shared().connectionName; }
QString rdo_cntl::LastConnectError() { return shared().lastOpenError; }
