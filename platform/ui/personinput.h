#pragma once
// How the person's keyboard and the accessibility interface reach the
// controls of every window of ours, set up once per program (installJapaneseUi
// does it, right after the QApplication):
//  - Tab and Shift+Tab follow the layout: each window, when it is first shown,
//    gets the Tab order of its layout (taborder.h).
//  - Enter (Return or the keypad's Enter) on the focused push button presses
//    it, in dialogs and plain windows alike. A button's autoDefault still
//    decides only what Enter in a text box of a dialog does.
//  - Every window opens with the focus on its first control the person can
//    use (in Tab order: shown, enabled, taking the focus by Tab, and not a
//    read-only box), unless the window has put it on such a control itself.
//  - The accessibility interface's "toggle" and "press" on a check box or an
//    option, and "press" on a push button, act as the person's mouse click on
//    it: the screen sees the mouse press that tells its clicks from its own
//    changes, then the click, and runs the same handler as for the mouse. A
//    change the screen makes itself (setChecked) stays its own.
//  - Once the program's end is asked for, none of this reaches a window
//    (modalwait.h, refuseInputOnceEnding).
class QCoreApplication;
class QWidget;

namespace zq::ui {

// Once per program; a second call changes nothing.
void installPersonInput(QCoreApplication &app);

// A control the person can use: shown, enabled, reached by Tab, not a
// read-only box, and not an option left unchecked beside its checked one.
bool IsUsableControl(const QWidget *control);
// The focus onto the first control in `within`, in Tab order, that the person
// can use, unless it is on such a control of `within` already. False when
// `within` has none.
bool FocusFirstUsableControl(QWidget *within);

} // namespace zq::ui
