#pragma once
// frmST_DayMainte "日次処理の設定": the settings of the daily maintenance, the
// row set_mainte with mainte_id 1. Opened modally from the menu "設定".
//
// The hour, minute and days boxes take only digits and "."; leaving one rounds
// its number (an exact half to the even one) and writes it with two digits at
// least. "ＯＫ" saves only a real time of day and 1 to 90 days: anything else
// beeps, puts the focus in the box and saves nothing.
#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;
class rdo_cntl;

class frmST_DayMainte : public QDialog
{
    Q_OBJECT
public:
    explicit frmST_DayMainte(QWidget *parent = nullptr);
    ~frmST_DayMainte() override;

    // Controls, by their names.
    QLineEdit *txtHour() const { return m_txtHour; }
    QLineEdit *txtMinute() const { return m_txtMinute; }
    QLineEdit *txtLogqz_leave_days() const { return m_txtDays; }
    QLineEdit *txtDayMainteTime() const { return m_txtDayMainteTime; }
    QLineEdit *txtDbMainteFlag() const { return m_flags[DbMainte].field; }
    QLineEdit *txtSetTimeFlag() const { return m_flags[SetTime].field; }
    QLineEdit *txtGUserMainteFlag() const { return m_flags[GUserMainte].field; }
    // Index 0 "しない", 1 "する".
    QRadioButton *optDbMainteFlag(int index) const { return option(DbMainte, index); }
    QRadioButton *optTimeSet(int index) const { return option(SetTime, index); }
    QRadioButton *optGUserMainteFlag(int index) const { return option(GUserMainte, index); }
    QPushButton *cmdOK() const { return m_cmdOK; }
    QPushButton *cmdCancel() const { return m_cmdCancel; }

    void cmdOK_Click();
    void cmdCancel_Click();

    // The number a box's text stands for: the nearest whole number, an exact
    // half to the even one; none when the text is no number at all.
    static std::optional<double> BoxNumber(const QString &text);
    // The number as a box shows it: two digits at least ("0#").
    static QString BoxText(double number);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum Flag { DbMainte = 0, SetTime = 1, GUserMainte = 2, FlagCount = 3 };
    struct FlagControls
    {
        QLineEdit *field = nullptr;     // hidden, bound to the column
        QRadioButton *option[2] = {};   // 0 "しない", 1 "する"
        QButtonGroup *group = nullptr;
    };
    struct Range
    {
        int min;
        int max;
    };

    void buildWindow();
    QRadioButton *option(Flag flag, int index) const;
    void loadRow();
    Range rangeOf(const QLineEdit *box) const;
    // The steps of leaving a box: its number rewritten, the time field set.
    // True when the box holds a number within its range.
    bool settleBox(QLineEdit *box);
    // A refused box: the beep, and the focus back in the box.
    void refuse(QLineEdit *box);
    void showTime(const QString &time);
    void showFlag(Flag flag, const QString &value);

    std::unique_ptr<rdo_cntl> m_db;
    QLineEdit *m_txtHour = nullptr;
    QLineEdit *m_txtMinute = nullptr;
    QLineEdit *m_txtDays = nullptr;
    QLineEdit *m_txtDayMainteTime = nullptr;
    FlagControls m_flags[FlagCount];
    QPushButton *m_cmdOK = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    // The box the focus is being sent back to: leaving other boxes meanwhile
    // is not judged (two refused boxes would otherwise take it in turns).
    QLineEdit *m_returning = nullptr;
};
