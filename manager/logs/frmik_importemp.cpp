/*
 * Supplies the department part of the import that frmIK_Import runs: the item boxes, the check of
 * one record and its writing to m_emp. checkRecord answers true when a record fails, and
 * writeRecord stores a record by insert or overwrite. The boxes are read in both, so a column left
 * out of the file is neither checked nor written. m_empIds carries the ids seen from record to
 * record and must be emptied before each pass.
 */
#include "manager/logs/frmik_importemp.h"

#include "manager/logs/importsql.h"
#include "manager/shell/shellhooks.h"

#include <QCheckBox>

using namespace zq::logs;
namespace Col = zq::logs::DepartmentColumn;

namespace {
const frmIK_Import::Setup kSetup{
    "frmIK_ImportEmp", u"部署をインポート", RecordKind::Department, "optEmpID", u"部署ID", 5,
    u"部署のインポートを開始します。インポートしますか？",
};
} // namespace

frmIK_ImportEmp::frmIK_ImportEmp(QWidget *parent)
    : frmIK_Import(kSetup, parent)
{
    m_chbEmpName = newItemBox("chbEmpName", QStringLiteral("部署名　※必須"));
    m_chbBikou = newItemBox("chbBikou", QStringLiteral("備考"));
    m_chbOverWrite = newItemBox("chbOverWrite", QStringLiteral("部署IDが登録済みの場合、上書きする"));
    m_chbOverWrite->setChecked(false);
    addItemRow(2, m_chbEmpName);
    addItemRow(3, m_chbBikou);
    addOption(m_chbOverWrite);
    // The name is checked and written without asking its box, so the box has to stay ticked.
    keepTicked(m_chbEmpName);
}

bool frmIK_ImportEmp::columnInFile(int column) const
{
    // Only the remark can be missing from the file; id and name are expected in every line.
    return column != Col::Remark || m_chbBikou->isChecked();
}

QString frmIK_ImportEmp::columnDefault(int) const
{
    return QString();
}

void frmIK_ImportEmp::beginPass()
{
    // Ids left from an earlier pass would make every record of the next one look like a duplicate.
    m_empIds.clear();
}

bool frmIK_ImportEmp::checkRecord(QStringList &v, const ImportRecord &rec)
{
    CheckImportItems &c = m_check;
    const QString id = QStringLiteral("部署ID");
    // The chain stops at the first check that fails, so the later checks and the duplicate search
    // run only on an id that passed.
    if (idFails(v[Col::Id], 5, id, rec) || c.ChkNoDeptId(v[Col::Id], rec)
        || textFails(v[Col::Name], 25, QStringLiteral("部署名"), rec))
        return true;
    if (m_chbBikou->isChecked() && c.ChkMaxLength(v[Col::Remark], 25, QStringLiteral("備考"), rec))
        return true;
    // Only the first record with an id is stored in the map: with the same id in records 3 and 7,
    // record 7 is reported as repeating 3.
    if (const auto it = m_empIds.constFind(v[Col::Id]); it != m_empIds.cend())
        return duplicateFound(rec, *it, DuplicateKind::DepartmentId);
    m_empIds.insert(v[Col::Id], rec.number);
    // An id already registered is a fault only while overwriting is off.
    return !m_chbOverWrite->isChecked() && c.ChkEmpIdUsed(v[Col::Id], id, rec);
}

bool frmIK_ImportEmp::writeRecord(QStringList &v)
{
    return writeUnit([&](QString &failure) { writeDepartment(v, failure); });
}

// Inserts the department, or with overwriting on overwrites the registered
// one (only what differs; nothing when nothing differs). Only a department
// that was found is overwritten, and an overwrite that changes no row has
// failed. Throws DbError; `failure` is then the message to show.
void frmIK_ImportEmp::writeDepartment(const QStringList &v, QString &failure)
{
    const QString day = today();
    if (m_chbOverWrite->isChecked()) {
        m_check.LoadEmpRec(v[Col::Id]);
        const DepartmentRow &stored = m_check.empRec();
        // An empty id means no such department is registered; the record then falls through to the
        // insert, even with overwriting on.
        if (!stored.emp_id.isEmpty()) {
            // Set before the write, because an exception from OverwriteRow leaves no later chance
            // to choose the message.
            failure = kOverwriteFailed;
            RowValues changes;
            changes.addIfChanged(QStringLiteral("emp_name"), stored.emp_name, v[Col::Name]);
            // With the box off, the stored remark stays as it is.
            if (m_chbBikou->isChecked())
                changes.addIfChanged(QStringLiteral("emp_bikou"), stored.emp_bikou, v[Col::Remark]);
            OverwriteRow(QStringLiteral("m_emp"), QStringLiteral("emp_id"), v[Col::Id], changes, day);
            return;
        }
    }
    RowValues row;
    row.add(QStringLiteral("emp_id"), v[Col::Id]);
    row.add(QStringLiteral("emp_name"), v[Col::Name]);
    if (m_chbBikou->isChecked())
        row.add(QStringLiteral("emp_bikou"), v[Col::Remark]);
    row.add(QStringLiteral("refix_dt"), day);
    row.add(QStringLiteral("regist_dt"), day);
    InsertRow(QStringLiteral("m_emp"), row);
}

void frmIK_ImportEmp::refreshScreens()
{
    using namespace zq::shell;
    // The methods are named by text, so renaming one on its screen means changing the string here
    // too.
    RefreshLoadedScreen(ScreenDepartments, "ShowEmpList");
    RefreshLoadedScreen(ScreenDepartments, "ShowEmpUserList");
    RefreshLoadedScreen(ScreenUsers, "ShowuserList");
    RefreshLoadedScreen(ScreenUsers, "EmpRefresh");
}

QString frmIK_ImportEmp::finishedText(int records) const
{
    return QString::number(records) + QStringLiteral("件の部署をインポートしました。");
}
