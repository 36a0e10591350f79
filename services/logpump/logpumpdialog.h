#pragma once
// The log service's main window ("Logpump"): it binds the gate library, runs
// the start timer and the one-shot tick, shows the intervals and the last
// uploaded record, and offers the settings dialogs and the closing by hand.
// It runs hidden; only the optional notification-area icon brings it up.
#include "logservice.h"
#include "devices/tcpcom/tcpcombinding.h"

#include <QDialog>
#include <QTimer>
#include <memory>

class QLabel;
class QPushButton;
class QRadioButton;
class QCalendarWidget;
class QLineEdit;
class QSystemTrayIcon;

namespace zq::logpump {

// The request-interval and log-interval dialogs: one edit box between texts.
class IntervalDialog : public QDialog
{
    Q_OBJECT
public:
    IntervalDialog(const QString &title, const QString &before, const QString &after, int value,
                   const QString &editName, QWidget *parent = nullptr);
    int value() const { return m_value; }
    QLineEdit *edit() const { return m_edit; }

public slots:
    void accept() override;

private:
    QLineEdit *m_edit;
    int m_value;
};

// The start-date dialog: a start date of the upload, or none.
class StartDateDialog : public QDialog
{
    Q_OBJECT
public:
    StartDateDialog(qint16 year2000, qint16 month, qint16 day, QWidget *parent = nullptr);
    // After OK: year - 2000, month and day, all 0 for no start date.
    qint16 year2000() const { return m_year; }
    qint16 month() const { return m_month; }
    qint16 day() const { return m_day; }

public slots:
    void accept() override;

private:
    QRadioButton *m_with;
    QRadioButton *m_without;
    QCalendarWidget *m_calendar;
    qint16 m_year, m_month, m_day;
};

class LogpumpDialog : public QDialog
{
    Q_OBJECT
public:
    LogpumpDialog(const zq::db::DbLogin &login, int cardType, const LogpumpSettings &settings,
                  const QString &libraryFolder, QWidget *parent = nullptr);
    ~LogpumpDialog() override;

    // Loads the gate library and binds its functions. On failure the message
    // is shown (stop icon) and false returned: the service then ends.
    bool bindGateLibrary();
    // Adds the icon when configured and starts the start timer; the ticks
    // begin 500 ms later. The window stays hidden throughout.
    void startService();

    LogService *service() const { return m_service.get(); }
    QString intervalText() const;
    QString lastRecordText() const;
    bool hasTrayIcon() const { return m_tray != nullptr; }

    // The settings dialogs, as the buttons open them (public for tests).
    void openRequestIntervalDialog();
    void openLogIntervalDialog();
    void openStartDateDialog();
    void showAbout();
    // Exit button and window close: ask, and end on Yes.
    void closeByHand();

signals:
    // The service has ended (stop request, or closed by hand): the program ends.
    void ended();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void onStartTimer();
    void onTick();
    void refreshIntervalLabel();
    void showRecord(const QString &text);
    void addTrayIcon();
    void endService();

    zq::db::DbLogin m_login;
    int m_cardType;
    LogpumpSettings m_settings;
    QString m_libraryFolder;
    zq::gate::LibraryFile m_library;
    zq::gate::TcpComFunctions m_api;
    std::unique_ptr<LogService> m_service;

    QTimer m_startTimer; // 5000: once, 500 ms after the start
    QTimer m_tickTimer;  // 5001: the one-shot tick
    QLabel *m_intervalLabel = nullptr;
    QLabel *m_recordLabel = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    bool m_ending = false;
};

// The window's interval line for a tick of `waitSec` ms and `logWaitInterval` ticks.
QString intervalLabelText(int waitSec, int logWaitInterval);
// Leading decimal number of a text as atoi reads it ("12abc" 12, "abc" 0).
int leadingNumber(const QString &text);

} // namespace zq::logpump
