#pragma once
// The manager's shared module: card type of the build, finger names, the
// common objects (settings store, window tool), the callback target of picker
// and reader dialogs and the pseudo-modal dialog wait.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QtGlobal>

class clSettingInfo;
class clWinTool;

// ---- Callback convention ---------------------------------------------------
// A screen that opens a picker or reader dialog implements this interface and
// records itself in g_TargetForm right before it shows the dialog. The dialog
// reports through TargetForm(), which is empty once the screen has closed, so
// a closed screen is never called. Methods a screen does not need keep the
// default (do nothing).
class CallbackTarget
{
public:
    virtual ~CallbackTarget() = default;
    // Department picker.
    virtual void EMP_SetEmpId(const QString &EmpId) { Q_UNUSED(EmpId); }
    // User pickers, once per selected row.
    virtual void USER_SetUserId(const QString &user_id) { Q_UNUSED(user_id); }
    // Gate picker, once per selected row.
    virtual void GATE_SetGateId(const QString &gate_id) { Q_UNUSED(gate_id); }
    // Card-reading dialog.
    virtual void CARD_SetCardId(const QString &card_id) { Q_UNUSED(card_id); }
    // Fingerprint enrol, delete and identify dialogs; fp_id is the template id.
    virtual void FP_SetTplId(bool result, qint32 fp_id) { Q_UNUSED(result); Q_UNUSED(fp_id); }
};

// The screen that the open picker or reader dialog reports to. Guarded: it
// becomes null when that screen is destroyed. Never cleared otherwise.
extern QPointer<QWidget> g_TargetForm;
// g_TargetForm as a callback target; nullptr when empty or when the recorded
// widget does not implement CallbackTarget. Dialogs call nothing then.
CallbackTarget *TargetForm();
// Records `screen` (a QWidget that implements CallbackTarget).
void SetTargetForm(QWidget *screen);

// ---- Card type --------------------------------------------------------------
// 1 = FeliCa, 2 = Mifare (the delivered build).
extern qint16 g_CardType;
void SetCardType(qint16 value);
qint16 GetCardType();

// "左手 中指" ... "右手 中指" for 0 to 5, "不明" otherwise.
QString GetFingerName(qint16 fp_no);

// ---- Common objects ---------------------------------------------------------
// Live from the main window's load to its unload.
extern clSettingInfo *g_SettingInfo;
extern clWinTool *g_WinTool;
// Creates the settings store (section "Any") and the window tool; a second
// call replaces nothing that exists.
void InitCommonObjects();
// Releases the window tool, then the settings store.
void TermCommonObjects();

// ---- Pseudo-modal dialog wait -------------------------------------------------
// One flag for all dialogs: only one picker or reader dialog is open at a time.
extern bool g_bPickerWait;

// Sets g_bPickerWait. With a dialog, also makes it application-modal (window
// modality instead of disabling the main window, which would disable the
// dialogs parented to it as well); call it before the dialog is shown.
void BeginPickerWait(QWidget *dialog = nullptr);
// Lets events through (timers keep running, callbacks arrive) until the
// dialog's unload calls EndPickerWait. With a dialog, the wait also ends when
// the dialog is hidden, closed or destroyed, so no close path can leave the
// opener waiting. Then brings the main window to the top of its band, or,
// when the opener is a modal window itself, that window.
void WaitPickerClose(QWidget *dialog = nullptr);
// Clears g_bPickerWait; every picker and reader dialog calls it when it unloads.
void EndPickerWait();
