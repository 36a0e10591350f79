#pragma once
// CheckImportItems: the field checks of the user, department and gate imports,
// with their messages, and the reads that compare a record with the database.
//
// Every check takes the value (some rewrite it), the field label of its
// message and the record it belongs to, and returns true when the check
// FAILED; it has then shown its message (error icon, OK) and the import stops.
// A message is the record's description, an empty line, "インポートファイルの
// <n>件目にエラーがありました。" and the label with the check's own text.
//
// Gate ids, IP addresses and ports are judged by the gate rules the gate screen
// uses (manager/gates/gatefields.h). Values reach the database only as bound
// parameters. A database error is thrown as zq::db::DbError.
#include <QString>

class QWidget;

namespace zq::logs {

// The record the checks are looking at: its number (the line of the file)
// and its description (DescribeRecord, built from the values as read).
struct ImportRecord
{
    int number = 0;
    QString description;
};

// The last row loaded of each kind; every column reads "" when none was found.
struct UserRow
{
    QString user_id, user_name, user_yomi, emp_id, user_bikou, gauthority;
};
struct DepartmentRow
{
    QString emp_id, emp_name, emp_bikou;
};
struct GateRow
{
    QString gate_id, gate_name, zone_name, ip_addr, port_no, gate_bikou, gate_mode;
};

class CheckImportItems
{
public:
    // Messages are shown over `messageParent`. The reads use the manager's
    // shared database connection.
    explicit CheckImportItems(QWidget *messageParent = nullptr);

    // ---- field checks: true = failed, message shown ----------------------
    // Any field read from the file: a leading double quote (quoted fields
    // are not read) or a control character fails.
    bool ChkFieldText(const QString &value, const QString &label, const ImportRecord &rec) const;
    bool ChkRequired(const QString &value, const QString &label, const ImportRecord &rec) const;
    // Characters other than ASCII 0-9 fail; empty passes.
    bool ChkNumeric(const QString &value, const QString &label, const ImportRecord &rec) const;
    // Longer than `width` characters fails; else padded with "0" on the left.
    bool ChkFixLength(QString &value, int width, const QString &label, const ImportRecord &rec) const;
    bool ChkMaxLength(const QString &value, int maxLength, const QString &label, const ImportRecord &rec) const;
    // Fails on a character that is not one byte in CP932 (half-width katakana
    // pass; characters CP932 cannot hold fail too).
    bool ChkHankaku(const QString &value, const QString &label, const ImportRecord &rec) const;
    // "1" or "2" only.
    bool ChkOneTwo(const QString &value, const QString &label, const ImportRecord &rec) const;
    // "00000", the pseudo-department of users without one, fails.
    bool ChkNoDeptId(const QString &value, const ImportRecord &rec) const;
    // "00000", which names no gate (the gate screen refuses it, the export
    // leaves it out), fails. Run after ChkFixLength.
    bool ChkNoGateId(const QString &value, const ImportRecord &rec) const;
    // Dotted IPv4; rewritten without leading zeros.
    bool ChkIpAddress(QString &value, const ImportRecord &rec) const;
    // A gate port by the rule the gate screen keeps too (1 to 49151, judged
    // on the digits; run ChkNumeric first); rewritten without leading zeros.
    // Port 0 gets the range message.
    bool ChkPortNo(QString &value, const QString &label, const ImportRecord &rec) const;

    // ---- database checks ---------------------------------------------------
    bool ChkUserIdUsed(const QString &userId, const QString &label, const ImportRecord &rec);
    bool ChkEmpIdUsed(const QString &empId, const QString &label, const ImportRecord &rec);
    bool ChkGateIdUsed(const QString &gateId, const QString &label, const ImportRecord &rec);
    bool ChkIpAddrUsed(const QString &ipAddr, const QString &label, const ImportRecord &rec);
    // Automatic department registration: id and name both unknown (a new
    // department, told through `isNew`), or both belonging to the same
    // registered department.
    bool ChkEmpPairAuto(const QString &empId, const QString &empName, const ImportRecord &rec,
                        bool *isNew = nullptr);
    // The department must be registered; a name given alone fills in its id.
    bool ChkEmpPair(QString &empId, const QString &empName, const ImportRecord &rec);

    // ---- loaded rows -------------------------------------------------------
    void LoadUserRec(const QString &userId);
    void LoadEmpRec(const QString &empId);
    void LoadGateRec(const QString &gateId);
    const UserRow &userRec() const { return m_user; }
    const DepartmentRow &empRec() const { return m_emp; }
    const GateRow &gateRec() const { return m_gate; }

    // The text of a failed field check, as its message box shows it.
    static QString FieldErrorText(const ImportRecord &rec, const QString &lastLine);

private:
    bool fail(const ImportRecord &rec, const QString &lastLine) const;

    QWidget *m_parent;
    UserRow m_user;
    DepartmentRow m_emp;
    GateRow m_gate;
};

} // namespace zq::logs
