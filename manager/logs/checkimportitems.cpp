/*
 * Judges the fields of one import record, first by their text and then against the rows of m_user,
 * m_emp and m_gate. Some text checks rewrite the value in place and later checks compare exact
 * strings, so padding and normalizing must come before the checks that look for a reserved or used
 * value. Failures with a message meet in fail(), which shows the text built by FieldErrorText. The
 * Load methods and the id checks overwrite the same member rows, so userRec() and its siblings
 * give the last id looked up, found or not.
 */
#include "manager/logs/checkimportitems.h"

#include "common/digits.h"
#include "dbaccess/rdo_cntl.h"
#include "manager/gates/gatefields.h"
#include "manager/logs/csvexchange.h"
#include "manager/logs/importsql.h"
#include "platform/codepage.h"
#include "platform/ui/messagebox.h"


namespace zq::logs {

namespace {

const QString kStop = QStringLiteral("インポートを中止します。");

// One character of `value` per byte in CP932, and CP932 can hold them all.
bool isSingleByteText(const QString &value)
{
    const QByteArray bytes = zq::toCp932(value);
    // The size test catches two-byte characters: "ア" is one character but two bytes, while "ｱ" is
    // one of each. The way back catches a character replaced by a single substitute byte, which
    // the size test would let through.
    return bytes.size() == value.size() && zq::fromCp932(bytes) == value;
}

QString requiredText(const QString &label)
{
    return label + QStringLiteral("が未入力です。") + kStop;
}

QString numericText(const QString &label)
{
    return label + QStringLiteral("が数字ではありません。") + kStop;
}

QString ipPartLabel(int part)
{
    return QStringLiteral("IPアドレスの") + QString::number(part) + QStringLiteral("番目");
}

} // namespace

CheckImportItems::CheckImportItems(QWidget *messageParent)
    : m_parent(messageParent)
{
}

QString CheckImportItems::FieldErrorText(const ImportRecord &rec, const QString &lastLine)
{
    // DescribeRecord already ends its text with a line break, so the one added here makes the
    // empty line.
    return rec.description + kCrLf + QStringLiteral("インポートファイルの ") + QString::number(rec.number)
           + QStringLiteral("件目にエラーがありました。") + kCrLf + lastLine;
}

// The constant true lets a check end in "return fail(...)", and lets "condition && fail(...)" show
// the message only when the condition holds.
bool CheckImportItems::fail(const ImportRecord &rec, const QString &lastLine) const
{
    zq::msgBox(FieldErrorText(rec, lastLine), zq::MsgIcon::Critical, zq::MsgButtons::Ok, m_parent);
    return true;
}

// ---------------------------------------------------------------- field checks

bool CheckImportItems::ChkFieldText(const QString &value, const QString &label, const ImportRecord &rec) const
{
    // SplitCsvLine cuts at every comma, even between quotes: "a,b" in quotes would arrive as two
    // fields and shift the columns after it. Hence a leading quote is refused, not stripped.
    switch (FieldTextFault(value)) {
    case CsvFieldFault::None:
        return false;
    case CsvFieldFault::Quoted:
        return fail(rec, label + QStringLiteral("が「\"」で始まっています。「\"」で囲まれた項目は読み込めません。"
                                                "「\"」を付けずに保存してからインポートしてください。")
                             + kStop);
    case CsvFieldFault::ControlCharacter:
        return fail(rec, label + QStringLiteral("に制御文字が含まれています。") + kStop);
    }
    return false;
}

bool CheckImportItems::ChkRequired(const QString &value, const QString &label, const ImportRecord &rec) const
{
    if (!value.isEmpty())
        return false;
    return fail(rec, requiredText(label));
}

bool CheckImportItems::ChkNumeric(const QString &value, const QString &label, const ImportRecord &rec) const
{
    // Empty passes so that optional columns can use this check; a mandatory one needs ChkRequired
    // as well.
    if (value.isEmpty() || zq::IsDigitText(value))
        return false;
    return fail(rec, numericText(label));
}

bool CheckImportItems::ChkFixLength(QString &value, int width, const QString &label, const ImportRecord &rec) const
{
    if (value.size() > width)
        return fail(rec, label + QStringLiteral("の長さが既定（") + QString::number(width)
                             + QStringLiteral("文字）を超えています。") + kStop);
    // With width 5, "12" becomes "00012". An empty value becomes "00000", so ChkRequired has to
    // run before this, or a missing id would look like a filled one.
    value = value.rightJustified(width, QLatin1Char('0'));
    return false;
}

bool CheckImportItems::ChkMaxLength(const QString &value, int maxLength, const QString &label,
                                    const ImportRecord &rec) const
{
    // Counts UTF-16 units, not CP932 bytes: 25 full-width characters pass a limit of 25.
    if (value.size() <= maxLength)
        return false;
    return fail(rec, label + QStringLiteral("の長さが既定（") + QString::number(maxLength)
                         + QStringLiteral("文字）を超えています。") + kStop);
}

bool CheckImportItems::ChkHankaku(const QString &value, const QString &label, const ImportRecord &rec) const
{
    if (isSingleByteText(value))
        return false;
    return fail(rec, label + QStringLiteral("に全角文字が含まれています。") + kStop);
}

bool CheckImportItems::ChkOneTwo(const QString &value, const QString &label, const ImportRecord &rec) const
{
    if (value == QLatin1String("1") || value == QLatin1String("2"))
        return false;
    return fail(rec, label + QStringLiteral("に1, 2以外の値が入力されています。") + kStop);
}

bool CheckImportItems::ChkNoDeptId(const QString &value, const ImportRecord &rec) const
{
    // An exact comparison, so the id must have been padded by ChkFixLength: a plain "0" would pass
    // here.
    if (value != QLatin1String("00000"))
        return false;
    return fail(rec, QStringLiteral("部署ID=00000（無所属）はインポートできません。") + kStop);
}

bool CheckImportItems::ChkNoGateId(const QString &value, const ImportRecord &rec) const
{
    if (zq::gates::IsGateIdText(value))
        return false;
    return fail(rec, QStringLiteral("ゲートID=00000はインポートできません。") + kStop);
}

bool CheckImportItems::ChkIpAddress(QString &value, const ImportRecord &rec) const
{
    using zq::gates::IpCheck;
    const IpCheck check = zq::gates::CheckIpAddress(value);
    switch (check.kind) {
    case IpCheck::Ok:
        // The value is rewritten only when the address passes; on a failure it stays as read.
        // ChkIpAddrUsed relies on this form, because it compares the address as text.
        value = check.normalized;
        return false;
    case IpCheck::Shape:
        return fail(rec, QStringLiteral("IPアドレスの値が不正です。") + kStop);
    case IpCheck::PartEmpty:
        return fail(rec, requiredText(ipPartLabel(check.part)));
    case IpCheck::PartDigits:
        return fail(rec, numericText(ipPartLabel(check.part)));
    case IpCheck::PartRange:
        return fail(rec, ipPartLabel(check.part) + QStringLiteral("の値が0～255の範囲を超えています。") + kStop);
    }
    return true;
}

bool CheckImportItems::ChkPortNo(QString &value, const QString &label, const ImportRecord &rec) const
{
    // The gate screen stores by the same rule, so what it stores imports
    // again; the message names the range that passes.
    const auto port = zq::gates::GatePortValue(value);
    if (!port)
        return fail(rec, label + QStringLiteral("が1～49151の範囲を超えています。") + kStop);
    // "08080" is passed on as "8080".
    value = QString::number(*port);
    return false;
}

// ---------------------------------------------------------------- database checks

namespace {
QString inUseText(const QString &label)
{
    return label + QStringLiteral("が既に使用されています。") + kStop;
}
} // namespace

bool CheckImportItems::ChkUserIdUsed(const QString &userId, const QString &label, const ImportRecord &rec)
{
    // A row that is not found leaves user_id empty, which is what tells a free id from a used one.
    // The row stays loaded for userRec() either way.
    LoadUserRec(userId);
    return !m_user.user_id.isEmpty() && fail(rec, inUseText(label));
}

bool CheckImportItems::ChkEmpIdUsed(const QString &empId, const QString &label, const ImportRecord &rec)
{
    LoadEmpRec(empId);
    return !m_emp.emp_id.isEmpty() && fail(rec, inUseText(label));
}

bool CheckImportItems::ChkGateIdUsed(const QString &gateId, const QString &label, const ImportRecord &rec)
{
    LoadGateRec(gateId);
    return !m_gate.gate_id.isEmpty() && fail(rec, inUseText(label));
}

bool CheckImportItems::ChkIpAddrUsed(const QString &ipAddr, const QString &label, const ImportRecord &rec)
{
    // Unlike the id checks, this one leaves the loaded gate row alone, so gateRec() still holds
    // what ChkGateIdUsed read.
    const QString found =
        FirstRow(QStringLiteral("SELECT ip_addr FROM m_gate WHERE ip_addr = ?"), {ipAddr}, 1).value(0);
    return !found.isEmpty() && fail(rec, inUseText(label));
}

namespace {
// The registered name of department `id`, or "" (also for an empty id).
QString nameById(const QString &id)
{
    if (id.isEmpty())
        return QString();
    return FirstRow(QStringLiteral("SELECT emp_name FROM m_emp WHERE emp_id = ?"), {id}, 1).value(0);
}
// The id of the first department named `name` in id order, or "".
QString idByName(const QString &name)
{
    if (name.isEmpty())
        return QString();
    // Names need not be unique; the ordering makes the lowest id win each time instead of leaving
    // the choice to the database.
    return FirstRow(QStringLiteral("SELECT emp_id FROM m_emp WHERE emp_name = ? ORDER BY emp_id"), {name}, 1)
        .value(0);
}
} // namespace

// A department id and name belong together when the id is registered under
// that name. (Compared through the id, not through the first department that
// carries the name, so that a department whose name another one shares is
// still found.)
bool CheckImportItems::ChkEmpPairAuto(const QString &empId, const QString &empName, const ImportRecord &rec,
                                      bool *isNew)
{
    const QString name = nameById(empId);
    // Say only 00001 "Sales" is registered. 00003 "Dev" is unknown on both sides and passes as
    // new; 00001 "Sales" passes as a match. 00001 "Dev" fails because the id has another name, and
    // 00002 "Sales" fails because the name is taken. An empty id with an empty name would also
    // count as new, so both need ChkRequired first.
    const bool unknown = name.isEmpty() && idByName(empName).isEmpty();
    // Set before the verdict, so the caller's flag is written on every path, a failed one
    // included.
    if (isNew)
        *isNew = unknown;
    if (unknown)
        return false; // a new department, registered by the import
    if (!name.isEmpty() && name == empName)
        return false;
    return fail(rec, QStringLiteral("部署IDと部署名の組み合わせが登録済データと異なります。") + kStop);
}

bool CheckImportItems::ChkEmpPair(QString &empId, const QString &empName, const ImportRecord &rec)
{
    // Stays false when id and name are both empty, so a record without a department fails.
    bool ok = false;
    if (!empId.isEmpty()) {
        const QString name = nameById(empId);
        // A given id decides and the name is only compared with it; an empty name is accepted, and
        // empId is left as it was.
        ok = !name.isEmpty() && (empName.isEmpty() || name == empName);
    } else if (!empName.isEmpty()) {
        const QString id = idByName(empName);
        ok = !id.isEmpty();
        if (ok)
            empId = id;
    }
    if (ok)
        return false;
    return fail(rec, QStringLiteral("部署が未登録か、または部署ID・部署名の組み合わせが不正です。") + kStop);
}

// ---------------------------------------------------------------- loaded rows

void CheckImportItems::LoadUserRec(const QString &userId)
{
    // The row is filled by position: the column order here must match the member order of UserRow,
    // and the count passed to FirstRow must cover the highest index used below.
    const QStringList r = FirstRow(QStringLiteral("SELECT user_id, user_name, user_yomi, emp_id, user_bikou, "
                                                  "gauthority FROM m_user WHERE user_id = ?"),
                                   {userId}, 6);
    m_user = {r[0], r[1], r[2], r[3], r[4], r[5]};
}

void CheckImportItems::LoadEmpRec(const QString &empId)
{
    const QStringList r =
        FirstRow(QStringLiteral("SELECT emp_id, emp_name, emp_bikou FROM m_emp WHERE emp_id = ?"), {empId}, 3);
    // Replaces the whole row, so nothing of an earlier department remains when this id is not
    // found.
    m_emp = {r[0], r[1], r[2]};
}

void CheckImportItems::LoadGateRec(const QString &gateId)
{
    // Keep this order in step with GateRow. All its members are strings, so two swapped columns
    // would still compile and, for example, put the zone name into gate_name.
    const QStringList r = FirstRow(QStringLiteral("SELECT gate_id, gate_name, zone_name, ip_addr, port_no, "
                                                  "gate_bikou, gate_mode FROM m_gate WHERE gate_id = ?"),
                                   {gateId}, 7);
    m_gate = {r[0], r[1], r[2], r[3], r[4], r[5], r[6]};
}

} // namespace zq::logs
