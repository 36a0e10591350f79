#pragma once
// frmCardAssist: reads the id of an IC card held on the desktop reader and
// hands it to the screen that opened it (CARD_SetCardId of the callback
// target), one second after showing it. Card type 1 reads a FeliCa card (32
// upper-case hexadecimal digits), any other a Mifare card (unsigned decimal
// serial number). One object serves the manager's whole run; every opening
// starts from the state its load gives, and every way it closes (button,
// close box, Esc) releases the FeliCa library it opened and ends the opener's
// wait.
#include <QDialog>
#include <array>

class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

class frmCardAssist : public QDialog
{
    Q_OBJECT
public:
    explicit frmCardAssist(QWidget *parent = nullptr);
    ~frmCardAssist() override;

    // Guidance line: text in a 0x00BBGGRR colour, repainted at once, with the
    // system beep when blnBeep.
    void ShowInfo(const QString &strMsg, qint32 colorMsg, bool blnBeep);

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void done(int r) override;

private slots:
    void timInitialize_Timer();
    void timCard_Timer();
    void timReadOK_Timer();
    void cmdStopExit_Click();

private:
    void Form_Load();
    void Form_Unload();
    void ReadFelicaCard();
    void ReadMifareCard();
    void StopCardTimer();
    void ReadSucceeded(const QString &id);
    bool RefuseCard(const QString &id);

    QGroupBox *fraTitle;
    QLabel *lblIDm;
    QLabel *lblInfo;
    QPushButton *cmdStopExit;
    QTimer *timInitialize;
    QTimer *timCard;
    QTimer *timReadOK;

    // FeliCa read buffer: IDm in bytes 0-7, PMm in bytes 8-15.
    std::array<quint8, 257> m_IdBuffer{};
    // InitFelicaDll / UsbPortOpen succeeded and their release is still due.
    bool m_bFelicaInit = false;
    bool m_bUsbOpen = false;
    bool m_loaded = false;
    // The card refused last and still on the reader: its message stays.
    QString m_refusedId;
};

// The dialog of the manager's run, made at its first use.
frmCardAssist *CardAssist();

// Opens the card dialog for `opener` as every screen does: records it as the
// callback target, BeginPickerWait, shows the dialog modally, WaitPickerClose.
// A card read arrives as the opener's CARD_SetCardId before this returns.
void OpenCardAssist(QWidget *opener);
