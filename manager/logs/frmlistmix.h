#pragma once
// frmListMix "ゲート認証リスト": the gate log list. Shows the rows of
// log_velmqz_plus through the four list views, filtered by period, list type,
// user, department, gate and zone name and door mode; either on demand
// ("表示", up to 100,000 rows) or by automatic display (the 21 newest rows,
// refreshed every second while this is the active screen). "ＣＳＶ出力" writes
// every matching row, after a title block that repeats the filter.
#include "manager/logs/livelogrows.h"
#include "manager/logs/logreadpath.h"

#include <QWidget>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;
class rdo_cntl;
namespace zq::db {
class DbError;
}

namespace zq {
class FlexGrid;
}
namespace zq::logs {
class DateBox;
}

class frmListMix : public QWidget
{
    Q_OBJECT
public:
    explicit frmListMix(QWidget *parent = nullptr);
    ~frmListMix() override;

    // The automatic display's row count and the manual display's cap.
    static constexpr int kAutoRows = 21;
    static constexpr int kManualRows = 100000;

    // Controls, by their names.
    QComboBox *cmbListType() const { return m_cmbListType; }
    zq::logs::DateBox *imDateFrom() const { return m_imDateFrom; }
    zq::logs::DateBox *imDateTo() const { return m_imDateTo; }
    QLineEdit *txtUserName() const { return m_txtUserName; }
    QLineEdit *txtEmpName() const { return m_txtEmpName; }
    QLineEdit *txtGateName() const { return m_txtGateName; }
    QComboBox *cmbDoorMode() const { return m_cmbDoorMode; }
    QLineEdit *txtZoneName() const { return m_txtZoneName; }
    QCheckBox *chbAutoRead() const { return m_chbAutoRead; }
    QPushButton *cmdSearch() const { return m_cmdSearch; }
    QPushButton *cmdPrintCSV() const { return m_cmdPrintCSV; }
    zq::FlexGrid *msfLogGateOpe() const { return m_grid; }
    QTimer *timAutoRead() const { return m_timAutoRead; }

    // The handlers, public so tests and benchmarks run them without waiting.
    // Sets both queries from the filter; false after a message about the period.
    bool BuildLogFilter();
    void cmdSearch_Click();
    void cmdPrintCSV_Click();
    void timAutoRead_Timer();

    // The statement of the last display, for error logs and checks.
    QString LastGridStatement() const;

protected:
    bool event(QEvent *e) override;

private:
    void buildWindow();
    void setUpQueries();
    void chbAutoRead_Click();
    void Form_Activate();
    void Form_Deactivate();
    void checkActivation();
    void stopAutoRead();
    QString csvTitle() const;
    std::optional<zq::logs::LogListRead> filterRead();
    void applyFilter(const zq::logs::LogListRead &read);
    int startingFilter(const zq::logs::LogListRead &read);
    void autoDisplay();
    void displayFailed(const zq::db::DbError &e);

    std::unique_ptr<rdo_cntl> m_gridQuery;
    std::unique_ptr<rdo_cntl> m_csvQuery;
    // The automatic display's tick between whole statements: the grid's
    // statement over the rows shown and the rows stored since.
    std::unique_ptr<rdo_cntl> m_liveQuery;
    zq::logs::LiveLogRows m_live;

    QComboBox *m_cmbListType = nullptr;
    zq::logs::DateBox *m_imDateFrom = nullptr;
    zq::logs::DateBox *m_imDateTo = nullptr;
    QLineEdit *m_txtUserName = nullptr;
    QLineEdit *m_txtEmpName = nullptr;
    QLineEdit *m_txtGateName = nullptr;
    QComboBox *m_cmbDoorMode = nullptr;
    QLineEdit *m_txtZoneName = nullptr;
    QCheckBox *m_chbAutoRead = nullptr;
    QPushButton *m_cmdSearch = nullptr;
    QPushButton *m_cmdPrintCSV = nullptr;
    zq::FlexGrid *m_grid = nullptr;
    QTimer *m_timAutoRead = nullptr;
    bool m_active = false; // the screen in front
    int m_nameIndexes = -1; // the name filters' indexes: -1 not yet known, 0 missing, 1 there
    // The last choice of startingFilter, kept for the same filter ("表示"
    // again, the automatic display's whole statement after a removal).
    QString m_startKey;
    int m_start = -1;
    int m_startUses = 0;
};
