/*
 * Runs the export screens for users, departments and gates from one table per kind, which names
 * the source, the condition, the order and the columns. The constructor builds the window from
 * that table and prepares m_db with the same source. On start, the ticked columns go to m_db,
 * scanRows reads the rows through its own query, and only when no value would break the file does
 * PrintCSV write it. Database errors from either step end in one message.
 */
#include "manager/logs/frmik_export.h"

#include "dbaccess/boundstatement.h"
#include "dbaccess/rdo_cntl.h"
#include "dbaccess/rowreader.h"
#include "dbaccess/vbformat.h"
#include "manager/logs/csvfiledialog.h"
#include "manager/shell/errorlog.h"
#include "platform/codepage.h"
#include "platform/ui/messagebox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zq::logs {
// What one kind of export reads and writes.
struct ExportSetup
{
    struct Item
    {
        // The caption labels the check box and names the column in messages; the column name goes
        // into the SQL text as it stands.
        const char16_t *caption;
        const char *column;
        const char *format;
    };
    const char *formName;
    const char16_t *caption;
    const char *dataSource;
    // Empty text means no condition: scanRows then leaves out the WHERE.
    const char *where;
    const char *order;
    const char16_t *doneText; // after the row count
    // The position in this list is also the check box index and the column's place in the file, so
    // reordering it changes the file layout.
    QList<Item> items;        // index 0 is the id
};
} // namespace zq::logs

namespace {

const QString kFileInUse =
    QStringLiteral("CSVファイルの出力に失敗しました。保存先ファイルを開いている場合は閉じてください。");
const QString kWriteFailed = QStringLiteral("CSVファイルの出力に失敗しました。");
// Rows named in the refusal; the rest are counted.
constexpr int kNamedRows = 20;

QString text16(const char16_t *s)
{
    return QString::fromUtf16(s);
}

QString LossyExportText(qsizetype fields, const QString &firstRow)
{
    return QStringLiteral("Shift_JIS（CP932）で表せない文字を含む項目が ") + QString::number(fields)
           + QStringLiteral(" 件あり、その文字は「?」に置き換えて出力しました。"
                            "ファイルの内容はデータベースの内容と異なります。\n最初のデータ：\n")
           + firstRow;
}

using zq::logs::ExportSetup;

// The tables are function-local statics, so the reference each screen keeps in m_setup stays valid
// however long the screen lives.
const ExportSetup &setupOf(frmIK_Export::Kind kind)
{
    static const ExportSetup users{
        "frmIK_ExportUser", u"ユーザをエクスポート", "velmqz_vb.v_user_emp", "", "user_id asc",
        u"件のユーザをエクスポートしました。",
        {{u"ユーザID", "user_id", "0000000000"},
         {u"ユーザ名", "user_name", ""},
         {u"ユーザ名（ローマ字）", "user_yomi", ""},
         {u"部署ID", "emp_id", "00000"},
         {u"部署名", "emp_name", ""},
         {u"備考", "user_bikou", ""},
         {u"ゲート権限", "gauthority", ""}}};
    // The row with id '00000' is kept out of the file, as it is for gates; users have no such
    // condition.
    static const ExportSetup departments{
        "frmIK_ExportEmp", u"部署をエクスポート", "velmqz_vb.m_emp", "emp_id <> '00000'", "emp_id asc",
        u"件の部署をエクスポートしました。",
        {{u"部署ID", "emp_id", "00000"}, {u"部署名", "emp_name", ""}, {u"備考", "emp_bikou", ""}}};
    static const ExportSetup gates{
        "frmIK_ExportGate", u"ゲートをエクスポート", "velmqz_vb.m_gate", "gate_id <> '00000'", "gate_id asc",
        u"件のゲートをエクスポートしました。",
        {{u"ゲートID", "gate_id", "00000"},
         {u"ゾーン", "zone_name", ""},
         {u"ゲート名", "gate_name", ""},
         {u"IPアドレス", "ip_addr", ""},
         {u"ポート番号", "port_no", ""},
         {u"備考", "gate_bikou", ""},
         {u"入退室区分", "gate_mode", ""}}};
    switch (kind) {
    case frmIK_Export::Kind::Users:
        return users;
    case frmIK_Export::Kind::Departments:
        return departments;
    case frmIK_Export::Kind::Gates:
        break;
    }
    return gates;
}
} // namespace

// buildWindow() reads m_setup, which the initializer list has already bound by then. m_db is
// created after the buttons are connected, which is enough because it is used only once a click
// arrives.
frmIK_Export::frmIK_Export(Kind kind, QWidget *parent)
    : QDialog(parent)
    , m_kind(kind)
    , m_setup(setupOf(kind))
{
    buildWindow();
    m_db = std::make_unique<rdo_cntl>();
    m_db->letDataSource(QString::fromLatin1(m_setup.dataSource));
    m_db->letWhere(QString::fromLatin1(m_setup.where));
    m_db->letOrder(QString::fromLatin1(m_setup.order));
}

// Defined here because the header only forward-declares rdo_cntl, and unique_ptr needs the
// complete type to delete it.
frmIK_Export::~frmIK_Export() = default;

void frmIK_Export::buildWindow()
{
    setObjectName(QString::fromLatin1(m_setup.formName));
    setWindowTitle(text16(m_setup.caption));
    setModal(true);

    auto *top = new QVBoxLayout(this);
    top->addWidget(new QLabel(QStringLiteral("エクスポート項目："), this));
    auto *items = new QGridLayout;
    items->setContentsMargins(16, 0, 0, 0);
    for (int i = 0; i < m_setup.items.size(); ++i) {
        auto *box = new QCheckBox(text16(m_setup.items[i].caption), this);
        box->setObjectName(QStringLiteral("chbItem"));
        // Setup items, boxes and grid rows share the index i; cmdStart_Click relies on it to get
        // from a ticked box to its column.
        box->setProperty("Index", i);
        box->setChecked(true);
        m_chbItem << box;
        items->addWidget(new QLabel(QString::number(i + 1) + QLatin1Char('.'), this), i, 0);
        items->addWidget(box, i, 1);
    }
    items->setColumnStretch(1, 1);
    top->addLayout(items);

    const zq::logs::CsvFileFrame file =
        zq::logs::AddCsvFileFrame(this, top, QStringLiteral("エクスポートファイルの設定"),
                                  QStringLiteral("エクスポートファイル："), "txtFName", "cmdCancel");
    m_txtFName = file.name;
    m_cmdFileSearch = file.browse;
    m_cmdStart = file.start;
    m_cmdCancel = file.close;
    connect(m_cmdFileSearch, &QPushButton::clicked, this, &frmIK_Export::cmdFileSearch_Click);
    connect(m_cmdStart, &QPushButton::clicked, this, &frmIK_Export::cmdStart_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmIK_Export::cmdCancel_Click);
}

void frmIK_Export::cmdFileSearch_Click()
{
    zq::logs::BrowseCsvFileInto(m_txtFName, this);
}

// Reads every row the export covers and sorts its ticked values into two findings: a separator or
// line break, which refuses the export, and a character CP932 lacks, which is only reported. It
// throws DbError when the database fails, and cmdStart_Click catches that.
frmIK_Export::RowScan frmIK_Export::scanRows(const QList<int> &ticked) const
{
    // The id names the row, whether or not it is exported.
    QStringList columns = {QString::fromLatin1(m_setup.items[0].column)};
    // The id sits at result column 0, so ticked entry j is read at j + 1. With boxes 0 and 2 of
    // the users ticked, the query selects user_id, user_id, user_yomi, and q.text(2) is item 2.
    for (int i : ticked)
        columns << QString::fromLatin1(m_setup.items[i].column);
    QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                  + m_db->DataSource();
    if (!m_db->Where().isEmpty())
        sql += QStringLiteral(" WHERE ") + m_db->Where();
    sql += QStringLiteral(" ORDER BY ") + m_db->Order();

    const zq::db::FormatPattern idFormat(QString::fromLatin1(m_setup.items[0].format));
    const QString idCaption = text16(m_setup.items[0].caption);
    RowScan scan;
    // Counts the broken rows beyond the named ones: 23 of them give 20 lines and a last line
    // counting 3, which keeps the message box to a bounded number of lines.
    qsizetype more = 0;
    zq::db::RowReader q(zq::db::SharedConnection(), sql);
    while (q.next()) {
        QStringList bad, lossy;
        for (int j = 0; j < ticked.size(); ++j) {
            const QString v = q.text(j + 1);
            const QString caption = text16(m_setup.items[ticked[j]].caption);
            if (v.contains(QLatin1Char(',')) || v.contains(QLatin1Char('\r')) || v.contains(QLatin1Char('\n')))
                bad << caption;
            if (!zq::cp932Holds(v))
                lossy << caption;
        }
        // Reads the id from the row q stands on, so it must be called before the next q.next().
        // Its parameter hides the outer column list and holds captions.
        const auto rowLine = [&](const QStringList &columns) {
            return QStringLiteral("  ") + idCaption + QLatin1Char(' ') + idFormat.apply(q.text(0))
                   + QStringLiteral("：") + columns.join(QStringLiteral("、"));
        };
        // Must come before the addition below: the count is zero only until the first row with a
        // lossy field, and that row alone is kept as the example.
        if (!lossy.isEmpty() && scan.lossyFields == 0)
            scan.firstLossyRow = rowLine(lossy);
        // Counts fields, not rows: one row with two such values adds 2.
        scan.lossyFields += lossy.size();
        if (bad.isEmpty())
            continue;
        if (scan.broken.size() < kNamedRows)
            scan.broken << rowLine(bad);
        else
            ++more;
    }
    q.finish();
    if (more > 0)
        scan.broken << QStringLiteral("  ほか ") + QString::number(more) + QStringLiteral(" 件");
    return scan;
}

void frmIK_Export::cmdStart_Click()
{
    QList<int> ticked;
    bool first = true;
    for (int i = 0; i < m_chbItem.size(); ++i) {
        if (!m_chbItem[i]->isChecked())
            continue;
        const ExportSetup::Item &item = m_setup.items[i];
        // The last argument is true for the first ticked column only, and an unticked box does not
        // use it up: with boxes 1 and 3 ticked, 1 gets true and 3 gets false.
        m_db->SetField(QString::fromLatin1(item.column), QString::fromLatin1(item.format), false, first);
        first = false;
        ticked << i;
    }
    if (ticked.isEmpty()) {
        zq::msgBox(QStringLiteral("エクスポートする項目を選択して下さい。"), zq::MsgIcon::Warning,
                   zq::MsgButtons::Ok, this);
        return;
    }
    const QString path = m_txtFName->text();
    if (path.isEmpty()) {
        zq::msgBox(QStringLiteral("エクスポートファイルを指定してください。"), zq::MsgIcon::Warning,
                   zq::MsgButtons::Ok, this);
        return;
    }

    qint32 written = 0;
    RowScan scan;
    try {
        // The file has no quoting: a value with a comma or a line break would
        // come back as other fields or records. Such rows are refused before
        // anything is written, and an existing file stays as it was.
        scan = scanRows(ticked);
        // Leaves before PrintCSV is called, so the target file is not touched.
        if (!scan.broken.isEmpty()) {
            zq::msgBox(QStringLiteral("次のデータにカンマ（,）または改行が含まれているため、エクスポートできません。"
                                      "ファイルは出力していません。\n")
                           + scan.broken.join(QLatin1Char('\n')),
                       zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
            return;
        }
        // Gives the number of rows written, or a negative value on failure; the branches below
        // depend on that sign.
        written = m_db->PrintCSV(path);
    } catch (const zq::db::DbError &e) {
        // Reached from the scan as well as from the writing, so the message carries the database's
        // own text to tell what happened.
        WriteErrorLog(e.number(), e.text());
        zq::msgBox(kWriteFailed + QLatin1Char('\n') + e.text(), zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
        return;
    }
    // Zero rows count as success and are reported as 0.
    if (written >= 0) {
        zq::msgBox(QString::number(written) + text16(m_setup.doneText), zq::MsgIcon::None, zq::MsgButtons::Ok, this);
        // The file holds "?" where the database holds a character: said, never left to be found.
        if (scan.lossyFields > 0)
            zq::msgBox(LossyExportText(scan.lossyFields, scan.firstLossyRow), zq::MsgIcon::Warning,
                       zq::MsgButtons::Ok, this);
    } else {
        // The failure comes back as a negated error number; permission denied is the one case
        // where closing the file elsewhere may help, so it has its own text.
        zq::msgBox(written == -zq::db::ErrPermissionDenied ? kFileInUse : kWriteFailed, zq::MsgIcon::None,
                   zq::MsgButtons::Ok, this);
    }
}

void frmIK_Export::cmdCancel_Click()
{
    // The qualified call is needed: a plain reject() would run the override below, which calls
    // this method again without end.
    QDialog::reject();
}

void frmIK_Export::reject()
{
    cmdCancel_Click();
}
