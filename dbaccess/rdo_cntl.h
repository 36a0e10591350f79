#pragma once
// rdo_cntl: the database access class of the shared library Quillo_rdo. One
// object per table or view and purpose; its query state (properties and the
// field, format and bind lists) builds one statement per method, which runs on
// the one connection that every object of the thread shares.
//
// The members keep the order of the component's published interface. Property
// lets are `letX`, object sets `setX`, gets `X()`. Errors that the component
// lets reach its caller are thrown as zq::db::DbError (number and text).
//
// Data source: with the SQLite driver (the default) the data source name is
// the database file; with ODBC it is the DSN. InitMDB(const DbLogin &) takes the
// whole [DATABASE] setting at once.
#include "dbaccess/dblogin.h"
#include "dbaccess/recordset.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace zq::db {
class RowReader;
}

class rdo_cntl
{
public:
    rdo_cntl();
    ~rdo_cntl();
    rdo_cntl(const rdo_cntl &) = delete;
    rdo_cntl &operator=(const rdo_cntl &) = delete;

    // --- interface members, in their published order ---------------------
    QVariant errMsg() const;                                   // 0
    void setRecSet(const zq::db::RecordSet &recSet);           // 1
    const zq::db::RecordSet &RecSet() const;                   // 2
    void letWhereS(const QString &value);                      // 3: also appends to Where
    QString WhereS() const;                                    // 4
    void letPassWd(const QString &value);                      // 5: shared saved login
    QString PassWd() const;                                    // 6
    void letUserID(const QString &value);                      // 7: shared saved login
    QString UserID() const;                                    // 8
    void letFormName(const QString &value);                    // 9
    QString FormName() const;                                  // 10
    void letControl(QWidget *value);                           // 11
    void setControl(QWidget *value);                           // 12
    QWidget *Control() const;                                  // 13
    void letcurCode(const QString &value);                     // 14
    QString curCode() const;                                   // 15
    void letcurData(const QString &value);                     // 16
    QString curData() const;                                   // 17
    void letCodeField(const QString &value);                   // 18
    QString CodeField() const;                                 // 19
    void letOrder(const QString &value);                       // 20
    QString Order() const;                                     // 21
    void letGroup(const QString &value);                       // 22
    QString Group() const;                                     // 23
    void letWhere(const QString &value);                       // 24
    QString Where() const;                                     // 25
    void letDBName(const QString &value);                      // 26: shared saved login
    QString DBName() const;                                    // 27
    void letDataField(const QString &value);                   // 28
    QString DataField() const;                                 // 29
    void letDataSource(const QString &value);                  // 30: MDB mode strips "qualifier."
    QString DataSource() const;                                // 31
    QVariant SetField(const QString &DataField, const QString &dataFormat = QString(), bool IsKey = false,
                      bool IsNew = false, qint32 ForeColor = 0, const QString &FiledDisp = QString(),
                      const QString &KakoiMoji = QStringLiteral("'"));                       // 32
    QVariant SetData(const QString &DataField, const QVariant &Data, bool IsKey = false, bool IsNew = false,
                     const QString &KakoiMoji = QStringLiteral("'"));                        // 33
    bool SetBind(const QString &DataField, QWidget *cntrl, bool IsKey = false, bool IsNew = false,
                 const QString &dataFormat = QString());                                      // 34
    bool LoadBind(bool bMousePointerChange = true);                                           // 35
    bool InsertBind(bool bMousePointerChange = true);                                         // 36
    bool UpdateBind(bool bMousePointerChange = true);                                         // 37
    bool InsertData(bool bMousePointerChange = true);                                         // 38
    bool UpdateData(bool bMousePointerChange = true);                                         // 39
    qint32 LoadGrid(QWidget *cntl = nullptr, qint32 StartRow = -1);                           // 40
    bool LoadCombo(QWidget *cntl = nullptr, qint16 curCode = -1);                             // 41
    QVariant GetData(const QString &DataField = QString());                                   // 42
    qint16 GetDataS(QVariantList &DataS, const QString &DataField = QString());               // 43
    QVariant ExecFunction(const QString &strSQL);                                             // 44
    bool DeleteData();                                                                        // 45
    qint32 PrintCSV(const QString &strFileName, const QString &strTitle = QString());         // 46
    void BeginTrans();                                                                        // 47
    void CommitTrans();                                                                       // 48
    void RollbackTrans();                                                                     // 49
    bool Init(const QString &DataSource, const QString &UserID, const QString &PassWd);       // 50
    bool Term();                                                                              // 51
    bool UpdateBindEx(bool bMousePointerChange = true);                                       // 52
    void letLimit(const QString &value);                                                      // 53
    QString Limit() const;                                                                    // 54
    bool InsertDataEx(bool bMousePointerChange = true);                                       // 55
    bool UpdateDataEx(bool bMousePointerChange = true);                                       // 56
    bool LoadComboSimple(QWidget *cntl = nullptr, qint16 curCode = -1);                       // 57
    bool InitMDB(const QString &DataSource, const QString &UserID, const QString &PassWd);    // 58
    qint16 TableInfo_GetFieldCount(const QString &TableName);                                 // 59
    bool Execute(const QString &strSQL);                                                      // 60
    QVariant CompactDB();                                                                     // 61
    QString GetDBPath();                                                                      // 62

    // --- additions of this port -------------------------------------------
    // Init/InitMDB from the whole [DATABASE] setting (driver, file or DSN,
    // user, password) and the tables the login requires; the automatic
    // re-opening keeps them.
    bool Init(const zq::db::DbLogin &login);
    bool InitMDB(const zq::db::DbLogin &login);
    // Execute / ExecFunction with '?' placeholders bound to `binds`, for
    // statements that carry outside values.
    bool Execute(const QString &strSQL, const QVariantList &binds);
    QVariant ExecFunction(const QString &strSQL, const QVariantList &binds);
    // The last statement this object ran (or tried to run), for error logs.
    QString LastStatement() const;
    // LoadGrid keeps its statement prepared between fills, for a grid
    // refreshed again and again; dropped with this object.
    void letKeepPrepared(bool on);
    // LoadGrid hands each row it loads to `observer`, on the row, for columns
    // of the statement the grid does not show; none when empty.
    void letRowObserver(std::function<void(const zq::db::RowReader &)> observer);
    // Why the last insert, update, delete or Execute of this object returned
    // False: the driver's reason and number; "" after one that succeeded.
    // (A statement Execute ran that the database refused throws instead.)
    QString LastWriteError() const { return m_lastWriteError; }
    qint32 LastWriteCode() const { return m_lastWriteCode; }
    // Whether the shared connection of this thread is open, and in MDB mode.
    static bool IsConnected();
    static bool IsMdbMode();
    // The Qt SQL connection name of this thread's shared connection
    // (statements with bound values: dbaccess/boundstatement.h).
    static QString ConnectionName();
    // Why the last opening of the shared connection failed ("" after a
    // success); never holds the password.
    static QString LastConnectError();

private:
    struct Field
    {
        QString DataField;
        bool IsKey = false;
        QVariant Data;
        QString FiledDisp;
        QString KakoiMoji = QStringLiteral("'");
    };
    struct Format
    {
        QString dataFormat;
        qint32 ForeColor = 0;
    };
    struct Bind
    {
        QPointer<QWidget> control;
        QString DataField;
        bool IsKey = false;
        QString dataFormat;
    };
    static constexpr int kListSize = 51;

    static int nextListEntry(qint16 &counter, bool IsNew, const char *what);
    bool ensureConnection();
    QString selectTail(bool withLimit) const;
    QString readerStatement() const;
    QString keyConditions(bool fromBinds, bool useKakoi) const;
    QString fieldLiteral(int i, bool useKakoi, bool firstAlwaysQuoted) const;
    QString bindValue(int i, bool forKey) const;
    bool insertFrame(bool bMousePointerChange, bool fromBinds, bool ex);
    bool updateFrame(bool bMousePointerChange, bool fromBinds, bool ex);
    // Keeps why a write failed (`e` null: no connection); answers false.
    bool writeFailed(const std::exception *e);
    void checkColumnTypes(bool fromBinds) const;
    bool runDuplicateCheck(const QString &sql);
    qint32 loadList(QWidget *cntl, qint16 curCode, bool simple);

    QString m_DataSource, m_DataField, m_Where, m_WhereS, m_Order, m_Group, m_Limit, m_CodeField,
        m_curCode, m_curData, m_FormName;
    QVariant m_errMsg;
    QPointer<QWidget> m_Control;
    zq::db::RecordSet m_RecSet;
    QString m_lastStatement;
    QString m_lastWriteError;
    qint32 m_lastWriteCode = 0;
    bool m_keepPrepared = false;
    std::function<void(const zq::db::RowReader &)> m_rowObserver;

    QList<Field> m_fields = QList<Field>(kListSize);
    QList<Format> m_formats = QList<Format>(kListSize);
    QList<Bind> m_binds = QList<Bind>(kListSize);
    qint16 m_fieldCount = 0;
    qint16 m_bindCount = 0;
};
