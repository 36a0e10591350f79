#pragma once
// The picker dialogs: one window class in four configurations, the department
// picker frmJobAssist, the user picker frmUserAssist, the department-member
// picker frmUserAssist_Job and the gate picker frmGateAssist. Each lists its
// records in a grid with a search by name and remarks prefix and a row cap,
// and sends the chosen ids to the screen that opened it through the callback
// target (public.h): EMP_SetEmpId, USER_SetUserId or GATE_SetGateId, once per
// chosen row. A picker never writes to the database.
//
// An opener sets the picker's variables, then runs it in the pseudo-modal
// frame; the callbacks arrive during RunPicker:
//
//   auto &picker = zq::pickers::frmGateAssist();
//   picker.g_SearchWhere = QString();
//   zq::pickers::RunPicker(picker, this);
#include "dbaccess/rdo_cntl.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace zq {
class FlexGrid;
}

namespace zq::pickers {

enum class PickerKind { Department, User, DepartmentMember, Gate };

class frmAssist;

// One picker for the whole run of the manager: its variables stay until an
// opener sets them again; its window is made anew at every opening, so a
// caption an opener sets holds for that opening only.
class Picker
{
public:
    explicit Picker(PickerKind kind);
    ~Picker();
    Picker(const Picker &) = delete;
    Picker &operator=(const Picker &) = delete;

    // Base condition of every search (user, department-member, gate); empty
    // for none.
    QString g_SearchWhere;
    // Department-member picker: the department being edited (5 digits); its
    // members are not listed.
    QString g_EmpId;
    // User and department-member pickers: list deleted users as well.
    bool g_bSearchDelUserAdd = false;

    PickerKind kind() const { return m_kind; }
    // "frmJobAssist", "frmUserAssist", "frmUserAssist_Job", "frmGateAssist".
    QString formName() const;

    // Loads the window (controls, settings, first search) unless it is open,
    // and returns it.
    frmAssist *Load(QWidget *parent = nullptr);
    // The open window, nullptr when closed.
    frmAssist *window() const { return m_window; }

private:
    PickerKind m_kind;
    QPointer<frmAssist> m_window;
};

Picker &frmJobAssist();
Picker &frmUserAssist();
Picker &frmUserAssist_Job();
Picker &frmGateAssist();

// The opener's frame: `opener` becomes the callback target, BeginPickerWait,
// the picker is loaded with its variables as set, takes `caption` when one is
// given, is brought to the front and shown without modality, and
// WaitPickerClose returns once it has closed (however it closed).
void RunPicker(Picker &picker, QWidget *opener, const QString &caption = QString());

// The picker window.
class frmAssist : public QDialog
{
    Q_OBJECT
public:
    frmAssist(Picker &picker, QWidget *parent);
    ~frmAssist() override;

    zq::FlexGrid *grid() const { return m_grid; }
    QLineEdit *txtName() const { return m_txtName; }
    QLineEdit *txtBikou() const { return m_txtBikou; }
    QComboBox *cmbDispMax() const { return m_cmbDispMax; }
    QCheckBox *chbAutoClose() const { return m_chbAutoClose; }
    QPushButton *cmdSearch() const { return m_cmdSearch; }
    QPushButton *cmdSelect() const { return m_cmdSelect; }
    QPushButton *cmdClose() const { return m_cmdClose; }
    // The ids of the listed rows, in grid order (column 0 as loaded).
    QStringList listedIds() const;

    void cmdSearch_Click();
    void cmdSelect_Click();
    // The window became active after another window of the manager was.
    void Form_Activate();

protected:
    void done(int r) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildWindow();
    void setUpGrid();
    void fitColumns();
    void createList();
    void restoreSettings();
    void activationSteps();
    void msfList_Click();
    void unload();
    bool askMove(const QStringList &row);

    Picker &m_picker;
    QLabel *m_lblName = nullptr;
    QLineEdit *m_txtName = nullptr;
    QLineEdit *m_txtBikou = nullptr;
    QComboBox *m_cmbDispMax = nullptr;
    QPushButton *m_cmdSearch = nullptr;
    zq::FlexGrid *m_grid = nullptr;
    QCheckBox *m_chbAutoClose = nullptr;
    QPushButton *m_cmdSelect = nullptr;
    QPushButton *m_cmdClose = nullptr;

    std::unique_ptr<rdo_cntl> m_qloList;
    QList<QStringList> m_rows; // the rows as loaded
    int m_LastRow = 0;         // department picker: the row marked last
    bool m_loaded = false;
    bool m_activatedOnce = false;
    // The next activation is no change of window: our own question closed, or
    // the window system reports the showing that already counted.
    bool m_ownMessage = false;
};

} // namespace zq::pickers
