#pragma once
// The three CSV exports of the menu "一括処理": frmIK_ExportUser
// "ユーザをエクスポート", frmIK_ExportEmp "部署をエクスポート" and
// frmIK_ExportGate "ゲートをエクスポート", one screen with the kind as its
// parameter. The ticked columns of every row are written in import column
// order, without header or quotes, so the file imports again with the same
// choices. A value holding ",", CR or LF would break that: such rows are
// named and nothing is written. A value holding a character CP932 cannot
// hold is written with "?" in its place: the operator is told how many
// fields lost a character, and the first row of them.
#include <QDialog>
#include <QList>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class rdo_cntl;
namespace zq::logs {
struct ExportSetup;
}

class frmIK_Export : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { Users, Departments, Gates };

    explicit frmIK_Export(Kind kind, QWidget *parent = nullptr);
    ~frmIK_Export() override;

    Kind kind() const { return m_kind; }

    // Controls, by their names.
    QCheckBox *chbItem(int index) const { return m_chbItem.value(index); }
    int itemCount() const { return int(m_chbItem.size()); }
    QLineEdit *txtFName() const { return m_txtFName; }
    QPushButton *cmdFileSearch() const { return m_cmdFileSearch; }
    QPushButton *cmdStart() const { return m_cmdStart; }
    QPushButton *cmdCancel() const { return m_cmdCancel; }

    void cmdFileSearch_Click();
    void cmdStart_Click();
    void cmdCancel_Click();

public slots:
    // Esc and the close box unload the screen like "閉じる".
    void reject() override;

private:
    void buildWindow();
    // What the ticked values of the rows would make of the file.
    struct RowScan
    {
        QStringList broken;    // rows holding ",", CR or LF, as message lines
        qsizetype lossyFields = 0; // fields holding a character CP932 cannot hold
        QString firstLossyRow; // the first row of them, as a message line
    };
    RowScan scanRows(const QList<int> &ticked) const;

    Kind m_kind;
    const zq::logs::ExportSetup &m_setup;
    std::unique_ptr<rdo_cntl> m_db;
    QList<QCheckBox *> m_chbItem;
    QLineEdit *m_txtFName = nullptr;
    QPushButton *m_cmdFileSearch = nullptr;
    QPushButton *m_cmdStart = nullptr;
    QPushButton *m_cmdCancel = nullptr;
};
