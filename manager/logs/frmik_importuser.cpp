/*
 * Supplies the shared import window with what is particular to users: linked department options,
 * the checks of a record, and its writing with an optional new department. The click handlers keep
 * the boxes consistent, and optionsAllowStart refuses the one combination they leave open.
 * checkRecord compares a record with the earlier ones through three lists that beginPass empties,
 * then with the database. writeRecord may first register the department, then hands over to
 * writeUser, which inserts or overwrites. The ticked boxes are read again at each stage, so they
 * must not change while an import runs.
 */
#include "manager/logs/frmik_importuser.h"

#include "common/gateuserid.h"
#include "dbaccess/dblogin.h"
#include "manager/gates/permitpush.h"
#include "manager/logs/importsql.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/public.h"
#include "manager/shell/shellhooks.h"
#include "platform/ui/messagebox.h"

#include <QCheckBox>
#include <QHBoxLayout>

using namespace zq::logs;
namespace Col = zq::logs::UserColumn;

namespace {

const frmIK_Import::Setup kSetup{
    "frmIK_ImportUser", u"ユーザをインポート", RecordKind::User, "optUID", u"ユーザID", 10,
    u"ユーザのインポートを開始します。インポートしますか？",
};

const QString kUserId = QStringLiteral("ユーザID");

} // namespace

frmIK_ImportUser::frmIK_ImportUser(QWidget *parent)
    : frmIK_Import(kSetup, parent)
{
    m_chbUserName = newItemBox("chbUserName", QStringLiteral("ユーザ名　※必須"));
    m_chbUserYomi = newItemBox("chbUserYomi", QStringLiteral("ユーザ名（ローマ字） ※必須"));
    m_chbEmp = newItemBox("chbEmp", QStringLiteral("部署"));
    m_chbEmpId = newItemBox("chbEmpId", QStringLiteral("部署ID"));
    m_chbEmpName = newItemBox("chbEmpName", QStringLiteral("部署名"));
    m_chbAutoEmpId = newItemBox("chbAutoEmpId", QStringLiteral("未登録の部署を自動登録"));
    // Registering departments and overwriting users both change more than a plain import does, so
    // each starts off and has to be chosen.
    m_chbAutoEmpId->setChecked(false);
    m_chbBikou = newItemBox("chbBikou", QStringLiteral("備考"));
    m_chbGAuthority = newItemBox("chbGAuthority", QStringLiteral("ゲート権限（ユーザ=1, 管理者=2）"));
    m_chbOverWrite = newItemBox("chbOverWrite", QStringLiteral("ユーザIDが登録済みの場合、上書きする"));
    m_chbOverWrite->setChecked(false);

    addItemRow(2, m_chbUserName);
    addItemRow(3, m_chbUserYomi);
    auto *empRow = new QWidget(this);
    auto *empLayout = new QHBoxLayout(empRow);
    empLayout->setContentsMargins(0, 0, 0, 0);
    empLayout->addWidget(m_chbEmp);
    empLayout->addSpacing(24);
    empLayout->addWidget(m_chbAutoEmpId);
    empLayout->addStretch(1);
    addItemHeading(empRow);
    addItemRow(4, m_chbEmpId, 1);
    addItemRow(5, m_chbEmpName, 1);
    addItemRow(6, m_chbBikou);
    addItemRow(7, m_chbGAuthority);
    addOption(m_chbOverWrite);

    keepTicked(m_chbUserName);
    keepTicked(m_chbUserYomi);
    // Qt emits clicked for the operator's clicks but not for setChecked, so the handlers can set
    // boxes without calling each other. Code that sets a box must therefore adjust the dependent
    // boxes itself.
    connect(m_chbEmp, &QCheckBox::clicked, this, &frmIK_ImportUser::chbEmp_Click);
    connect(m_chbEmpId, &QCheckBox::clicked, this, [this] { chbEmpPart_Click(m_chbEmpId); });
    connect(m_chbEmpName, &QCheckBox::clicked, this, [this] { chbEmpPart_Click(m_chbEmpName); });
    connect(m_chbAutoEmpId, &QCheckBox::clicked, this, &frmIK_ImportUser::chbAutoEmpId_Click);
}

// ---------------------------------------------------------------- options

void frmIK_ImportUser::showAutoEmpWarning()
{
    zq::msgBox(QStringLiteral("部署の自動登録をおこなう場合、部署IDと部署名をインポート項目に含める必要があります。"),
               zq::MsgIcon::Warning, zq::MsgButtons::Ok, this);
}

// Both parts follow the department box. Automatic registration is unticked either way and can be
// chosen again only while the department is on, when both parts have just been ticked.
void frmIK_ImportUser::chbEmp_Click()
{
    const bool on = m_chbEmp->isChecked();
    for (QCheckBox *box : {m_chbEmpId, m_chbEmpName}) {
        box->setEnabled(on);
        box->setChecked(on);
    }
    m_chbAutoEmpId->setEnabled(on);
    m_chbAutoEmpId->setChecked(false);
}

void frmIK_ImportUser::chbEmpPart_Click(QCheckBox *box)
{
    // The refused untick is undone before the pair is looked at. With automatic registration on,
    // unticking the id gives the message, the id is ticked again, and the pair counts as complete.
    // With it off, the untick stands and automatic registration is disabled.
    if (m_chbAutoEmpId->isChecked() && !box->isChecked()) {
        showAutoEmpWarning();
        box->setChecked(true);
    }
    const bool both = m_chbEmpId->isChecked() && m_chbEmpName->isChecked();
    if (!both)
        m_chbAutoEmpId->setChecked(false);
    m_chbAutoEmpId->setEnabled(both);
}

// A new m_emp row is built from the id and the name of the record, so this option cannot stand
// without both columns.
void frmIK_ImportUser::chbAutoEmpId_Click()
{
    if (m_chbAutoEmpId->isChecked() && !(m_chbEmpId->isChecked() && m_chbEmpName->isChecked())) {
        showAutoEmpWarning();
        m_chbAutoEmpId->setChecked(false);
    }
}

// With the department on and both parts off, neither column would be read from the file and
// columnDefault would give two empty texts, leaving nothing to tell the department by.
bool frmIK_ImportUser::optionsAllowStart()
{
    if (m_chbEmp->isChecked() && !m_chbEmpId->isChecked() && !m_chbEmpName->isChecked()) {
        zq::msgBox(QStringLiteral("部署をインポート項目に含める場合、部署ID・部署名のどちらか、または両方をONにして下さい。"),
                   zq::MsgIcon::Warning, zq::MsgButtons::Ok, this);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- columns

bool frmIK_ImportUser::columnInFile(int column) const
{
    // The department parts count only under a ticked department box. The id and the two names have
    // no case here because they are in every file.
    switch (column) {
    case Col::EmpId:
        return m_chbEmp->isChecked() && m_chbEmpId->isChecked();
    case Col::EmpName:
        return m_chbEmp->isChecked() && m_chbEmpName->isChecked();
    case Col::Remark:
        return m_chbBikou->isChecked();
    case Col::Authority:
        return m_chbGAuthority->isChecked();
    default:
        return true;
    }
}

QString frmIK_ImportUser::columnDefault(int column) const
{
    // With the department on, a part missing from the file stays empty for the pair check. With it
    // off, both parts describe "no department", and writeUser leaves emp_id alone.
    switch (column) {
    case Col::EmpId:
        return m_chbEmp->isChecked() ? QString() : QStringLiteral("00000");
    case Col::EmpName:
        return m_chbEmp->isChecked() ? QString() : QStringLiteral("無所属");
    case Col::Authority:
        return QStringLiteral("1");
    default:
        return QString();
    }
}

bool frmIK_ImportUser::markedDefault(int column) const
{
    // Only the authority, although the department columns also have default texts while their box
    // is off.
    return column == Col::Authority;
}

// ---------------------------------------------------------------- checks

void frmIK_ImportUser::beginPass()
{
    // The lists would otherwise report records of an earlier pass as duplicates, and the count
    // would add departments of an earlier import to the closing message.
    m_userIds.clear();
    m_empIds.clear();
    m_newEmpNames.clear();
    m_registeredEmps = 0;
}

// True means the record is refused. The checks run from the form of each value, through the
// earlier records, to the database, and the first failure ends them.
bool frmIK_ImportUser::checkRecord(QStringList &v, const ImportRecord &rec)
{
    CheckImportItems &c = m_check;
    const QString yomi = QStringLiteral("ユーザ名（ローマ字）");
    if (idFails(v[Col::Id], 10, kUserId, rec) || textFails(v[Col::Name], 25, QStringLiteral("ユーザ名"), rec)
        || textFails(v[Col::Yomi], 50, yomi, rec) || c.ChkHankaku(v[Col::Yomi], yomi, rec))
        return true;
    // A department column that is not in the file holds only its default, which is not put through
    // these checks.
    if (columnInFile(Col::EmpId) && idFails(v[Col::EmpId], 5, QStringLiteral("部署ID"), rec))
        return true;
    if (columnInFile(Col::EmpName) && textFails(v[Col::EmpName], 25, QStringLiteral("部署名"), rec))
        return true;
    if (m_chbBikou->isChecked() && c.ChkMaxLength(v[Col::Remark], 25, QStringLiteral("備考"), rec))
        return true;
    if (m_chbGAuthority->isChecked() && choiceFails(v[Col::Authority], QStringLiteral("権限"), rec))
        return true;
    if (checkInFile(v, rec))
        return true;
    // With overwriting on, a registered id is expected and is no reason to refuse the record.
    if (!m_chbOverWrite->isChecked() && c.ChkUserIdUsed(v[Col::Id], kUserId, rec))
        return true;
    if (!m_chbAutoEmpId->isChecked())
        return c.ChkEmpPair(v[Col::EmpId], v[Col::EmpName], rec);

    bool isNew = false;
    if (c.ChkEmpPairAuto(v[Col::EmpId], v[Col::EmpName], rec, &isNew))
        return true;
    // One new name under two new ids: the first would be registered and the
    // second then refused half-way through the writing pass.
    if (isNew) {
        // If record 2 brings a new name under 00011 and record 5 the same name under 00012, record
        // 5 is refused with a pointer to record 2. A later record with that name under 00011
        // passes: the department will be registered by then.
        const auto first = m_newEmpNames.constFind(v[Col::EmpName]);
        if (first == m_newEmpNames.cend())
            m_newEmpNames.insert(v[Col::EmpName], {rec.number, v[Col::EmpId]});
        else if (first->second != v[Col::EmpId])
            return duplicateFound(rec, first->first, DuplicateKind::UserDepartmentId);
    }
    return false;
}

// Against the earlier records of the file, in file order: the same user id,
// or (both department columns in the file) the same department id under
// another name.
bool frmIK_ImportUser::checkInFile(const QStringList &v, const ImportRecord &rec)
{
    int earlier = 0;
    DuplicateKind kind = DuplicateKind::UserId;
    if (const auto it = m_userIds.constFind(v[Col::Id]); it != m_userIds.cend())
        earlier = *it;
    // With only one of the columns in the file there is no pair of id and name to compare.
    const bool bothDepartmentColumns = columnInFile(Col::EmpId) && columnInFile(Col::EmpName);
    if (bothDepartmentColumns) {
        const auto it = m_empIds.constFind(v[Col::EmpId]);
        // The smaller record number is reported. With the user id seen in record 7 and the
        // department id under another name in record 4, the department clash in record 4 is shown.
        // If both lie in record 4, the user id keeps precedence.
        if (it != m_empIds.cend() && it->second != v[Col::EmpName] && (earlier == 0 || it->first < earlier)) {
            earlier = it->first;
            kind = DuplicateKind::UserDepartmentName;
        }
    }
    if (earlier > 0)
        return duplicateFound(rec, earlier, kind);
    m_userIds.insert(v[Col::Id], rec.number);
    // Many users may share a department, so a repeated id with the same name is normal; the test
    // keeps the number of its first record.
    if (bothDepartmentColumns && !m_empIds.contains(v[Col::EmpId]))
        m_empIds.insert(v[Col::EmpId], {rec.number, v[Col::EmpName]});
    return false;
}

// ---------------------------------------------------------------- writing

bool frmIK_ImportUser::writeRecord(QStringList &v)
{
    // Both results are kept outside the unit, because the message and the count may follow only
    // once the unit has succeeded.
    bool registered = false;
    QString registrationError;
    const bool written = writeUnit([&](QString &failure) {
        // Looked up for every record: of three users in a new department, the first registers it,
        // the other two find it, and the count rises by 1.
        if (m_chbAutoEmpId->isChecked()
            && FirstRow(QStringLiteral("SELECT emp_id FROM m_emp WHERE emp_id = ?"), {v[Col::EmpId]}, 1)[0].isEmpty()) {
            RowValues department;
            department.add(QStringLiteral("emp_id"), v[Col::EmpId]);
            department.add(QStringLiteral("emp_name"), v[Col::EmpName]);
            department.add(QStringLiteral("regist_dt"), today());
            department.add(QStringLiteral("refix_dt"), today());
            // Caught here so that a department that cannot be registered does not cost the user:
            // the id becomes "00000" before writeUser reads it. Errors from writeUser are not
            // caught and end the unit.
            try {
                InsertRow(QStringLiteral("m_emp"), department);
                registered = true;
            } catch (const zq::db::DbError &e) {
                registrationError = e.text();
                v[Col::EmpId] = QStringLiteral("00000");
            }
        }
        writeUser(v, failure);
    });
    if (!written)
        return false;
    // The message box waits for the operator, so it is shown after the unit has ended.
    if (!registrationError.isEmpty()) {
        WriteErrorLog(zq::db::ErrDatabase, registrationError);
        zq::msgBox(QStringLiteral("部署の自動登録に失敗しました。無所属として登録します。"), zq::MsgIcon::Warning,
                   zq::MsgButtons::Ok, this);
    }
    if (registered)
        ++m_registeredEmps;
    return true;
}

// Inserts the user, or with overwriting on overwrites the registered one:
// only what differs, nothing when nothing differs. Only a user that was found
// is overwritten, and an overwrite that changes no row has failed. Throws
// DbError; `failure` is then the message to show.
void frmIK_ImportUser::writeUser(const QStringList &v, QString &failure)
{
    const QString day = today();
    if (m_chbOverWrite->isChecked()) {
        m_check.LoadUserRec(v[Col::Id]);
        const UserRow &stored = m_check.userRec();
        // An empty id means no such user is registered; the record then goes on to the insert
        // below, even with overwriting on.
        if (!stored.user_id.isEmpty()) {
            failure = kOverwriteFailed;
            RowValues changes;
            changes.addIfChanged(QStringLiteral("user_name"), stored.user_name, v[Col::Name]);
            changes.addIfChanged(QStringLiteral("user_yomi"), stored.user_yomi, v[Col::Yomi]);
            if (m_chbEmp->isChecked())
                changes.addIfChanged(QStringLiteral("emp_id"), stored.emp_id, v[Col::EmpId]);
            if (m_chbBikou->isChecked())
                changes.addIfChanged(QStringLiteral("user_bikou"), stored.user_bikou, v[Col::Remark]);
            // Unticked columns must not be compared, since they hold defaults. A stored authority
            // of 2 would otherwise fall to the default 1 just because the file has no authority
            // column.
            const bool authorityChanged =
                m_chbGAuthority->isChecked()
                && changes.addIfChanged(QStringLiteral("gauthority"), stored.gauthority, v[Col::Authority]);
            OverwriteRow(QStringLiteral("m_user"), QStringLiteral("user_id"), v[Col::Id], changes, day);
            // The gates learn the new authority with the next push.
            if (authorityChanged && !zq::gates::MarkUserResync(v[Col::Id]))
                throw zq::db::DbError(zq::db::ErrDatabase,
                                      QStringLiteral("t_gate_permit: the permissions of %1 were not marked").arg(v[Col::Id]));
            return;
        }
    }
    RowValues row;
    row.add(QStringLiteral("user_id"), v[Col::Id]);
    row.add(QStringLiteral("user_name"), v[Col::Name]);
    row.add(QStringLiteral("user_yomi"), v[Col::Yomi]);
    // Set only for a new user; an overwrite leaves the stored guser_id as it is.
    row.add(QStringLiteral("guser_id"), zq::guser::placeholderId(GetCardType(), v[Col::Id]));
    // Columns not imported are left out of the row, so the table's own defaults apply to them.
    if (m_chbEmp->isChecked())
        row.add(QStringLiteral("emp_id"), v[Col::EmpId]);
    if (m_chbBikou->isChecked())
        row.add(QStringLiteral("user_bikou"), v[Col::Remark]);
    if (m_chbGAuthority->isChecked())
        row.add(QStringLiteral("gauthority"), v[Col::Authority].toInt());
    row.add(QStringLiteral("refix_dt"), day);
    row.add(QStringLiteral("regist_dt"), day);
    InsertRow(QStringLiteral("m_user"), row);
}

void frmIK_ImportUser::refreshScreens()
{
    using namespace zq::shell;
    // Departments are refreshed as well, since the import can add some and move users between
    // them.
    RefreshLoadedScreen(ScreenDepartments, "ShowEmpList");
    RefreshLoadedScreen(ScreenDepartments, "ShowEmpUserList");
    RefreshLoadedScreen(ScreenUsers, "ShowuserList");
    RefreshLoadedScreen(ScreenUsers, "EmpRefresh");
    RefreshLoadedScreen(ScreenGates, "ShowgateList");
    RefreshLoadedScreen(ScreenGates, "ShowGateUserList");
}

QString frmIK_ImportUser::finishedText(int records) const
{
    QString text = QString::number(records) + QStringLiteral("件のユーザをインポートしました。");
    // Shown whenever the option is on, even with a count of 0.
    if (m_chbAutoEmpId->isChecked())
        text += kCrLf + QString::number(m_registeredEmps) + QStringLiteral("件の部署を自動登録しました。");
    return text;
}
