#pragma once
// frmST_AutoLog "ログの自動出力": the settings of the automatic log file, the
// row t_autolog_info with id 1. Opened modally from the menu "設定" and by the
// start-up check when the configured file cannot be opened.
#include <QDialog>
#include <QString>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class rdo_cntl;

class frmST_AutoLog : public QDialog
{
    Q_OBJECT
public:
    explicit frmST_AutoLog(QWidget *parent = nullptr);
    ~frmST_AutoLog() override;

    // "参照..." opens the file dialog of manager/logs/csvfiledialog.h.
    // Controls, by their names.
    QRadioButton *optLogWrite(int index) const; // 1 "する", 0 "しない"
    QComboBox *cmbListType() const { return m_cmbListType; }
    QCheckBox *chbItem(int index) const;        // 0 to 11
    QLineEdit *txtFName() const { return m_txtFName; }
    QPushButton *cmdFileSearch() const { return m_cmdFileSearch; }
    QPushButton *cmdOK() const { return m_cmdOK; }
    QPushButton *cmdCancel() const { return m_cmdCancel; }
    QLineEdit *txtLogMode() const { return m_txtLogMode; }
    QLineEdit *txtItem(int index) const;
    QTimer *timStart() const { return m_timStart; }

    // The one-shot load (300 ms after creation); public so tests need not wait.
    void timStart_Timer();

    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdFileSearch_Click();

    // The captions of the twelve items, in line order (item_1 ... item_12).
    static QStringList ItemCaptions();

public slots:
    // Esc and the close box are refused while "キャンセル" is disabled: the
    // dialog is then left only by saving a usable setting.
    void reject() override;

private:
    void buildWindow();
    void chbItem_Click(int index);
    void releaseDb();

    std::unique_ptr<rdo_cntl> m_db;
    QRadioButton *m_optLogWrite[2] = {};
    QComboBox *m_cmbListType = nullptr;
    QCheckBox *m_chbDate = nullptr;
    QCheckBox *m_chbTime = nullptr;
    QCheckBox *m_chbItem[12] = {};
    QLineEdit *m_txtFName = nullptr;
    QPushButton *m_cmdFileSearch = nullptr;
    QPushButton *m_cmdOK = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QLineEdit *m_txtLogMode = nullptr;
    QLineEdit *m_txtItem[12] = {};
    QTimer *m_timStart = nullptr;
};
