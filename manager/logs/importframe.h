#pragma once
// The frame of the three CSV imports (users, departments, gates): the id
// options with the start number of automatic ids, the item rows, the file
// frame, and the import itself in two passes over the file. The checking pass
// reads every record and checks it, writing nothing (the first record is shown
// for confirmation); the writing pass reads every record again, checks it
// again and writes it. Each record is written as one unit; a stop in the
// writing pass keeps the records before it. While it runs, the screen shows
// the pass and the records done of all and keeps repainting; its controls
// stay locked and it cannot be closed. The kinds give their columns, checks,
// writes and texts.
#include "manager/logs/checkimportitems.h"
#include "manager/logs/csvexchange.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <functional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class frmIK_Import : public QDialog
{
    Q_OBJECT
public:
    // What a kind of import is called and how it numbers its ids.
    struct Setup
    {
        const char *formName;
        const char16_t *caption;
        zq::logs::RecordKind kind;
        const char *idOptionName;    // "optUID", "optEmpID", "optGateID"
        const char16_t *idCaption;   // the id option's caption
        int idDigits;                // 10 or 5
        const char16_t *confirmText; // after the first record's description
    };
    ~frmIK_Import() override;

    // Controls, by their names.
    QRadioButton *optId(int index) const { return m_optId.value(index); }
    QLineEdit *txtId() const { return m_txtId; }
    QLineEdit *txtImportFName() const { return m_txtImportFName; }
    QPushButton *cmdFileSearch() const { return m_cmdFileSearch; }
    QPushButton *cmdStart() const { return m_cmdStart; }
    QPushButton *cmdClose() const { return m_cmdClose; }
    // The pass running and the records done ("" when no import runs).
    QLabel *lblProgress() const { return m_lblProgress; }
    bool importRunning() const { return m_running; }

    // How often the progress is shown and the window repainted, in ms
    // (tests set 0: after every record).
    static void setProgressInterval(int ms);

    void cmdFileSearch_Click();
    void cmdStart_Click();
    void cmdClose_Click();

public slots:
    // Esc and the close box unload the screen like "閉じる".
    void reject() override;

protected:
    explicit frmIK_Import(const Setup &setup, QWidget *parent);

    // ---- building the window (called from the kinds' constructors) ---------
    // A check box named `name`, ticked.
    QCheckBox *newItemBox(const char *name, const QString &caption);
    // Item row "<number>." with `widget` (the id row is item 1).
    void addItemRow(int number, QWidget *widget, int indent = 0);
    // A row of the item list without number (a group heading).
    void addItemHeading(QWidget *widget);
    // A box ticked again whenever it is clicked (the "※必須" items).
    void keepTicked(QCheckBox *box);
    // The option below the items (overwriting).
    void addOption(QCheckBox *box);
    bool automaticIds() const;

    // ---- what each kind gives ----------------------------------------------
    // Column `column` is read from the file (the id column is asked only
    // when ids are not automatic).
    virtual bool columnInFile(int column) const = 0;
    // The value of a column that is not in the file.
    virtual QString columnDefault(int column) const = 0;
    // Columns not in the file whose description line carries "（省略時設定）".
    virtual bool markedDefault(int column) const { Q_UNUSED(column); return false; }
    // Options to refuse before the file is opened (message shown); true: go on.
    virtual bool optionsAllowStart() { return true; }
    // A pass begins: the in-file lists are emptied.
    virtual void beginPass() = 0;
    // Checks one record (values by column, rewritten by the checks) against
    // the rules, the earlier records of the file and the database; true when
    // it failed (its message has been shown).
    virtual bool checkRecord(QStringList &values, const zq::logs::ImportRecord &rec) = 0;
    // Writes one checked record; false when the write failed (message shown).
    virtual bool writeRecord(QStringList &values) = 0;
    // The open screens reload their lists; then the closing message.
    virtual void refreshScreens() = 0;
    virtual QString finishedText(int records) const = 0;

    // Check sequences the kinds share; true when a check failed.
    // An id: required, digits, at most `width` long (then padded).
    bool idFails(QString &value, int width, const QString &label, const zq::logs::ImportRecord &rec) const;
    // A required text of at most `maxLength` characters.
    bool textFails(const QString &value, int maxLength, const QString &label,
                   const zq::logs::ImportRecord &rec) const;
    // A required "1" or "2".
    bool choiceFails(const QString &value, const QString &label, const zq::logs::ImportRecord &rec) const;

    // The message of a record the file holds twice (error icon). Returns true.
    bool duplicateFound(const zq::logs::ImportRecord &rec, int earlier, zq::logs::DuplicateKind kind);
    // Runs `write` as the record's one unit of work, which waits for a held
    // database as one operation of its own. A DbError from it rolls the unit
    // back, goes to the error log with the database's reason, and the
    // operator sees `failure` ("登録に失敗しました。" unless `write` changed it)
    // followed by the record that failed and how many were written before it,
    // and the database's reason under that, once the unit has ended; the
    // answer is then false.
    bool writeUnit(const std::function<void(QString &failure)> &write);
    static const QString kOverwriteFailed; // "上書き登録に失敗しました。"
    // Today, as the stored dates are written.
    static QString today();

    zq::logs::CheckImportItems m_check;

private:
    enum class Pass { Checking, Writing };
    class Running;
    void buildWindow();
    void runImport();
    // A line the reader could not take (not CP932, too long): message shown, true.
    bool lineRefused(const zq::logs::CsvLineReader &reader);
    void showProgress(Pass pass, int done, int total, bool now);
    QStringList readRecord(const QString &line, qint64 autoId) const;
    // The text of every field read from the file, then the kind's checks;
    // true when one failed (message shown).
    bool recordFails(QStringList &values, const zq::logs::ImportRecord &rec);
    QString describe(const QStringList &values, int number) const;

    const Setup m_setup;
    QVBoxLayout *m_top = nullptr;
    QGridLayout *m_items = nullptr;
    QVBoxLayout *m_options = nullptr;
    int m_itemRow = 0;
    QList<QRadioButton *> m_optId;
    QLineEdit *m_txtId = nullptr;
    QLineEdit *m_txtImportFName = nullptr;
    QPushButton *m_cmdFileSearch = nullptr;
    QPushButton *m_cmdStart = nullptr;
    QPushButton *m_cmdClose = nullptr;
    QLabel *m_lblProgress = nullptr;
    bool m_running = false;
    int m_recordNumber = 0; // the record being written
    QElapsedTimer m_progressClock;
};
