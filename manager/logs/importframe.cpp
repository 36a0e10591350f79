/*
 * Takes the records of a CSV file into the database through a modal dialog, reading the file twice
 * so that a bad record is normally found before the first write. Start checks the options, the
 * path and the start number, then runs both passes under one Running object. In each pass a line
 * goes through readRecord, describe and recordFails; the writing pass then gives the checked
 * values to writeRecord, for which writeUnit offers a transaction. Counters and in-file lists are
 * set back between the passes.
 */
#include "manager/logs/importframe.h"

#include "common/digits.h"
#include "dbaccess/busywait.h"
#include "dbaccess/dblogin.h"
#include "manager/logs/csvfiledialog.h"
#include "manager/logs/importencoding.h"
#include "manager/logs/importsql.h"
#include "manager/shell/dbfailure.h"
#include "manager/shell/endstop.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/handlerguard.h"
#include "manager/shell/masterscreen.h"
#include "manager/shell/timersuspend.h"
#include "platform/clock.h"
#include "platform/eventwait.h"
#include "platform/ui/messagebox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace zq::logs;

namespace {
QString text16(const char16_t *s)
{
    return QString::fromUtf16(s);
}
int g_progressInterval = 250; // ms: more than twice a second
} // namespace

void frmIK_Import::setProgressInterval(int ms)
{
    g_progressInterval = ms;
}

// For the length of an import: the controls locked (a click meanwhile is
// lost, not kept for later), closing refused, the main window's timers
// suspended so that no supervision or daily run starts inside the import
// while the window repaints.
class frmIK_Import::Running
{
public:
    explicit Running(frmIK_Import *dlg)
        : m_dlg(dlg)
        , m_timers(zq::shell::AllMainTimers)
    {
        dlg->m_running = true;
        // Only controls enabled at this moment are remembered, so the destructor restores the
        // state found: with ids from the file, txtId is disabled already, is not listed and stays
        // disabled afterwards.
        for (QWidget *w : dlg->findChildren<QWidget *>()) {
            if ((qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)) && w->isEnabled()) {
                w->setEnabled(false);
                m_locked << w;
            }
        }
    }
    // Runs on every way out of runImport, an exception included. m_timers is destroyed after this
    // body, so the controls are back before the timers are released.
    ~Running()
    {
        for (QWidget *w : std::as_const(m_locked))
            w->setEnabled(true);
        m_dlg->m_lblProgress->clear();
        m_dlg->m_running = false;
    }
private:
    frmIK_Import *m_dlg;
    zq::shell::MainTimerSuspension m_timers;
    QList<QWidget *> m_locked;
};

// m_setup is a copy, but its strings are still the caller's pointers and have to outlive the
// dialog. buildWindow runs before the derived constructor, so it must not call the pure virtual
// functions.
frmIK_Import::frmIK_Import(const Setup &setup, QWidget *parent)
    : QDialog(parent)
    , m_check(this)
    , m_setup(setup)
{
    buildWindow();
}

frmIK_Import::~frmIK_Import() = default;

// ---------------------------------------------------------------- window

void frmIK_Import::buildWindow()
{
    setObjectName(QString::fromLatin1(m_setup.formName));
    setWindowTitle(text16(m_setup.caption));
    setModal(true);

    m_top = new QVBoxLayout(this);
    m_top->addWidget(new QLabel(QStringLiteral("インポート項目："), this));
    m_items = new QGridLayout;
    m_items->setContentsMargins(16, 0, 0, 0);
    m_items->setColumnStretch(2, 1);
    m_top->addLayout(m_items);

    // Item 1: the id column, or ids numbered from a start number.
    auto *idRow = new QWidget(this);
    auto *idLayout = new QHBoxLayout(idRow);
    idLayout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 2; ++i) {
        // The common parent idRow makes Qt treat the two as one exclusive group. They share an
        // object name, so Index tells them apart: 0 is the id column, 1 automatic ids.
        auto *opt = new QRadioButton(i == 0 ? text16(m_setup.idCaption) : QStringLiteral("自動ID"), idRow);
        opt->setObjectName(QString::fromLatin1(m_setup.idOptionName));
        opt->setProperty("Index", i);
        connect(opt, &QRadioButton::toggled, this, [this] { m_txtId->setEnabled(automaticIds()); });
        m_optId << opt;
    }
    m_txtId = new QLineEdit(QString(m_setup.idDigits - 1, QLatin1Char('0')) + QLatin1Char('1'), idRow);
    m_txtId->setObjectName(QStringLiteral("txtId"));
    m_txtId->setAccessibleName(QStringLiteral("先頭ID"));
    m_txtId->setAlignment(Qt::AlignRight);
    m_txtId->setFixedWidth(m_txtId->fontMetrics().horizontalAdvance(QString(m_setup.idDigits + 2, u'0')) + 12);
    zq::shell::InstallIdBox(m_txtId, m_setup.idDigits, nullptr);
    idLayout->addWidget(m_optId[0]);
    idLayout->addWidget(new QLabel(QStringLiteral("または"), idRow));
    idLayout->addWidget(m_optId[1]);
    idLayout->addWidget(new QLabel(QStringLiteral("（先頭ID："), idRow));
    idLayout->addWidget(m_txtId);
    idLayout->addWidget(new QLabel(QStringLiteral("）"), idRow));
    idLayout->addSpacing(12);
    idLayout->addWidget(new QLabel(QStringLiteral("※いずれか必須"), idRow));
    idLayout->addStretch(1);
    // Fires toggled, whose handler uses m_txtId and m_optId[1], so both have to exist by now.
    m_optId[0]->setChecked(true);
    m_txtId->setEnabled(false);
    addItemRow(1, idRow);

    m_options = new QVBoxLayout;
    m_options->setContentsMargins(16, 6, 0, 0);
    m_top->addLayout(m_options);

    const CsvFileFrame file = AddCsvFileFrame(this, m_top, QStringLiteral("インポートファイルの設定"),
                                              QStringLiteral("インポートファイル："), "txtImportFName", "cmdClose");
    m_txtImportFName = file.name;
    m_cmdFileSearch = file.browse;
    m_cmdStart = file.start;
    m_cmdClose = file.close;
    m_lblProgress = new QLabel(this);
    m_lblProgress->setObjectName(QStringLiteral("lblProgress"));
    m_lblProgress->setAccessibleName(QStringLiteral("進行状況"));
    m_top->addWidget(m_lblProgress);
    connect(m_cmdFileSearch, &QPushButton::clicked, this, &frmIK_Import::cmdFileSearch_Click);
    connect(m_cmdStart, &QPushButton::clicked, this, &frmIK_Import::cmdStart_Click);
    connect(m_cmdClose, &QPushButton::clicked, this, &frmIK_Import::cmdClose_Click);
}

QCheckBox *frmIK_Import::newItemBox(const char *name, const QString &caption)
{
    auto *box = new QCheckBox(caption, this);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(true);
    return box;
}

// The widget reaches column 3 at either depth: indent 0 gives it columns 1 to 3, indent 1 columns
// 2 and 3. Rows stand in the order of the calls, whatever `number` says.
void frmIK_Import::addItemRow(int number, QWidget *widget, int indent)
{
    m_items->addWidget(new QLabel(QString::number(number) + QLatin1Char('.'), this), m_itemRow, indent);
    m_items->addWidget(widget, m_itemRow, indent + 1, 1, 3 - indent);
    ++m_itemRow;
}

void frmIK_Import::addItemHeading(QWidget *widget)
{
    m_items->addWidget(widget, m_itemRow, 1, 1, 3);
    ++m_itemRow;
}

// setChecked does not emit clicked, so ticking the box here does not call the handler again.
void frmIK_Import::keepTicked(QCheckBox *box)
{
    connect(box, &QCheckBox::clicked, box, [box] { box->setChecked(true); });
}

void frmIK_Import::addOption(QCheckBox *box)
{
    m_options->addWidget(box);
}

bool frmIK_Import::automaticIds() const
{
    return m_optId[1]->isChecked();
}

// ---------------------------------------------------------------- buttons

void frmIK_Import::cmdFileSearch_Click()
{
    if (BrowseCsvFileInto(m_txtImportFName, this, CsvFileRequest::Form::OpenExisting))
        m_cmdStart->setEnabled(true);
}

void frmIK_Import::cmdStart_Click()
{
    // A database error during the checks ends the import; it is logged and shown.
    zq::shell::RunGuarded(this, [this] { runImport(); });
}

// Names QDialog's version because the override of reject() calls this method; a plain reject()
// would recurse without end.
void frmIK_Import::cmdClose_Click()
{
    QDialog::reject();
}

void frmIK_Import::reject()
{
    // Esc and the close box wait for the import to end.
    if (!m_running)
        cmdClose_Click();
}

// ---------------------------------------------------------------- the import

QString frmIK_Import::today()
{
    return zq::db::sqlDateText(zq::now().date());
}

// `next` counts the fields of the line from 1 and moves only for a column the file holds. With
// automatic ids column 0 takes no field, so a column 1 in the file gets field 1; with ids from the
// file it gets field 2. An automatic id is padded but never cut: with five digits 12 becomes
// "00012", while 100000 keeps its six characters.
QStringList frmIK_Import::readRecord(const QString &line, qint64 autoId) const
{
    const CsvFields fields = SplitCsvLine(line);
    const int columns = RecordColumnCount(m_setup.kind);
    QStringList values;
    int next = 1;
    for (int c = 0; c < columns; ++c) {
        QString value;
        if (c == 0 && automaticIds())
            value = QString::number(autoId).rightJustified(m_setup.idDigits, QLatin1Char('0'));
        else if (columnInFile(c))
            value = fields.field(next++);
        else
            value = columnDefault(c);
        // A missing value is empty text, never NULL in the database.
        values << (value.isNull() ? QStringLiteral("") : value);
    }
    return values;
}

QString frmIK_Import::describe(const QStringList &values, int number) const
{
    RecordDescriptionInput in;
    in.kind = m_setup.kind;
    in.number = number;
    in.values = values;
    in.autoId = automaticIds();
    for (int c = 1; c < values.size(); ++c) {
        if (!columnInFile(c) && markedDefault(c))
            in.defaultedColumns << c;
    }
    return DescribeRecord(in);
}

bool frmIK_Import::recordFails(QStringList &values, const ImportRecord &rec)
{
    // Every value taken from the file, before the kind's own checks read it.
    for (int c = 0; c < values.size(); ++c) {
        // With automatic ids the first test settles column 0 before columnInFile is asked about
        // it. Defaults are skipped too, as they are not text from the file.
        const bool fromFile = !(c == 0 && automaticIds()) && columnInFile(c);
        if (fromFile && m_check.ChkFieldText(values[c], FieldLabel(m_setup.kind, c), rec))
            return true;
    }
    return checkRecord(values, rec);
}

// The checks stop at the first that fails, so one value gives one message. ChkFixLength comes
// last, on a value known to be present and numeric, and the caller sees its padding through the
// reference.
bool frmIK_Import::idFails(QString &value, int width, const QString &label, const ImportRecord &rec) const
{
    return m_check.ChkRequired(value, label, rec) || m_check.ChkNumeric(value, label, rec)
           || m_check.ChkFixLength(value, width, label, rec);
}

bool frmIK_Import::textFails(const QString &value, int maxLength, const QString &label,
                             const ImportRecord &rec) const
{
    return m_check.ChkRequired(value, label, rec) || m_check.ChkMaxLength(value, maxLength, label, rec);
}

bool frmIK_Import::choiceFails(const QString &value, const QString &label, const ImportRecord &rec) const
{
    return m_check.ChkRequired(value, label, rec) || m_check.ChkOneTwo(value, label, rec);
}

bool frmIK_Import::duplicateFound(const ImportRecord &rec, int earlier, DuplicateKind kind)
{
    zq::msgBox(InFileDuplicateText(rec.description, earlier, rec.number, kind), zq::MsgIcon::Critical,
               zq::MsgButtons::Ok, this);
    return true;
}

const QString frmIK_Import::kOverwriteFailed = QStringLiteral("上書き登録に失敗しました。");

// runImport sets m_recordNumber before the write; for record 7 the message says that 6 are
// registered. Only DbError becomes an answer of false, other exceptions pass on to the caller.
bool frmIK_Import::writeUnit(const std::function<void(QString &failure)> &write)
{
    // Declared outside the try block because the message after it needs the text: `write` can set
    // a closer one, such as kOverwriteFailed, before a statement that may throw.
    QString failure = QStringLiteral("登録に失敗しました。");
    const QString record = QStringLiteral("インポートファイルの ") + QString::number(m_recordNumber) + QStringLiteral("件目");
    zq::shell::DbReason reason;
    try {
        // Each record waits for a database another program holds as any one
        // operation does, however long the records before it waited.
        const zq::db::BusyOperation unitWaits(zq::db::BusyOperation::Budget::Own);
        // Belongs to the try block, so an uncommitted unit is rolled back before the handler runs.
        // Being declared after unitWaits, it also ends while that object still exists.
        RecordWrite unit;
        write(failure);
        unit.commit();
        return true;
    } catch (const zq::db::DbError &e) {
        reason = zq::shell::ReasonOf(e);
    }
    // Shown once the unit has ended, so that no message box keeps the
    // database locked; the database's reason under it says why.
    const QString where = record + QStringLiteral("の登録に失敗したため、中止しました。それより前の ")
                          + QString::number(m_recordNumber - 1) + QStringLiteral("件は登録されています。");
    zq::msgBox(zq::shell::LoggedFailureText(record, reason, failure + kCrLf + where), zq::MsgIcon::Critical,
               zq::MsgButtons::Ok, this);
    return false;
}

bool frmIK_Import::lineRefused(const CsvLineReader &reader)
{
    if (reader.fault() == CsvLineFault::None)
        return false;
    zq::msgBox(CsvLineRefusalText(reader.lineNumber(), reader.fault()), zq::MsgIcon::Critical, zq::MsgButtons::Ok,
               this);
    return true;
}

// Shows the pass and the records done, and lets the window repaint, when
// the interval has passed since the last time (or `now`).
void frmIK_Import::showProgress(Pass pass, int done, int total, bool now)
{
    // With an interval of 0 this never returns early. The first call of an import has to pass
    // `now`, since that call starts the clock the later ones read.
    if (!now && m_progressClock.elapsed() < g_progressInterval)
        return;
    m_progressClock.start();
    m_lblProgress->setText((pass == Pass::Checking ? QStringLiteral("チェック中： ") : QStringLiteral("登録中： "))
                           + QString::number(done) + QStringLiteral(" / ") + QString::number(total)
                           + QStringLiteral(" 件"));
    // Events are handled here in the middle of a pass, which is why Running locks the controls and
    // reject() tests m_running.
    zq::processEvents();
}

void frmIK_Import::runImport()
{
    if (!optionsAllowStart())
        return;
    const QString path = m_txtImportFName->text();
    if (path.isEmpty()) {
        zq::msgBox(QStringLiteral("インポートファイルを指定してください。"), zq::MsgIcon::Warning,
                   zq::MsgButtons::Ok, this);
        return;
    }
    // The start number: a whole number that fits the id (the box formats
    // what it is given; anything else is refused before the file is read).
    qint64 start = 0;
    // The formatted text goes back into the box before it is tested, so the operator sees the id
    // that is used. Ten digits reach 9999999999, more than 32 bits hold, hence the qint64.
    if (automaticIds()) {
        m_txtId->setText(zq::shell::FormatIdText(m_txtId->text(), m_setup.idDigits));
        if (!zq::IsFixedDigitId(m_txtId->text(), m_setup.idDigits)) {
            zq::msgBox(QStringLiteral("先頭IDを正しく入力してください。"), zq::MsgIcon::Warning, zq::MsgButtons::Ok,
                       this);
            return;
        }
        start = m_txtId->text().toLongLong();
    }
    CsvLineReader reader;
    if (!reader.open(path)) {
        zq::msgBox(QStringLiteral("ファイルのオープンに失敗しました。"), zq::MsgIcon::Critical, zq::MsgButtons::Ok,
                   this);
        return;
    }
    // The file's encoding, decided from all of it, before any record.
    if (!FileEncodingAccepted(reader, this))
        return;
    const auto readFailed = [&](bool failed) {
        if (!failed)
            return false;
        zq::msgBox(QStringLiteral("ファイルの読み込みに失敗しました。インポートを中止します。"),
                   zq::MsgIcon::Critical, zq::MsgButtons::Ok, this);
        return true;
    };

    // Made once the file has been accepted, so the early returns above lock nothing. It lives to
    // the end of the method, so the controls are still locked while the closing message is shown.
    const Running running(this);
    const int total = reader.lineCount();
    // The manager's end stops either pass before its next record, as a
    // refused record does: what was written stays, nothing more is.
    zq::shell::EndStop end(text16(m_setup.caption), QStringLiteral("件"), QStringLiteral("登録済み"), total);

    // Checking pass: nothing is written.
    beginPass();
    int n = 0;
    qint64 nextId = start;
    QString line;
    showProgress(Pass::Checking, 0, total, true);
    while (reader.readLine(line)) {
        // Nothing is registered in this pass, hence 0. The writing pass gives n before raising it,
        // which is the number of records already written.
        if (end.stops(0))
            return;
        ImportRecord rec;
        rec.number = ++n;
        if (lineRefused(reader))
            return;
        // Record n gets the id start + n - 1: from 00101, the third record gets 00103. Both passes
        // count alike, so the ids written are the ids checked.
        QStringList values = readRecord(line, nextId++);
        rec.description = describe(values, n);
        // Asked before the first record is checked and with its values as read. An answer other
        // than OK ends the import with nothing written.
        if (n == 1) {
            const QString question = rec.description + kCrLf + text16(m_setup.confirmText);
            if (zq::msgBox(question, zq::MsgIcon::Question, zq::MsgButtons::OkCancel, this) != zq::MsgResult::Ok)
                return;
        }
        if (recordFails(values, rec))
            return;
        showProgress(Pass::Checking, n, total, false);
    }
    // The loop also ends when reading fails, so its end alone does not prove that the whole file
    // was checked. rewind() is tried only after a full read.
    if (readFailed(reader.readFailed() || !reader.rewind()))
        return;

    // Writing pass: every record checked again, then written.
    beginPass();
    // The counters go back with the lists that beginPass empties; if those were kept, each record
    // would be found as a duplicate of itself.
    n = 0;
    nextId = start;
    showProgress(Pass::Writing, 0, total, true);
    while (reader.readLine(line)) {
        if (end.stops(n))
            return;
        ImportRecord rec;
        rec.number = ++n;
        if (lineRefused(reader))
            return;
        QStringList values = readRecord(line, nextId++);
        rec.description = describe(values, n);
        m_recordNumber = n;
        // The order matters: recordFails rewrites `values`, padding an id for instance, and
        // writeRecord needs that form, since the values of the checking pass were not kept. This
        // check also sees the database as the earlier records left it.
        if (recordFails(values, rec) || !writeRecord(values))
            return;
        showProgress(Pass::Writing, n, total, false);
    }
    if (readFailed(reader.readFailed()))
        return;
    reader.close();
    // Reached only when the writing pass has read the file to its end, so n counts all its
    // records.
    refreshScreens();
    zq::msgBox(finishedText(n), zq::MsgIcon::Information, zq::MsgButtons::Ok, this);
}
