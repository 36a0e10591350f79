#pragma once
// The modal windows of the programs and the program's end: every dialog runs
// its modal loop through execDialog, a wait the end reaches
// (platform/eventwait.h), and once the end is asked for (zq::endAsked) nothing
// takes the operator's input any more.
class QDialog;

namespace zq::ui {

// dialog.exec() as a wait of the program: the end closes the dialog as its
// close box does (again and again, while the dialog refuses because its own
// work still runs). Once the end is asked for no dialog opens: Rejected.
int execDialog(QDialog &dialog);

// Once per program (a second call changes nothing): from the moment the end
// is asked for, no window of the program takes a key, a click, a wheel turn
// or a drop, nor the accessibility interface's press (personinput.h makes it
// the person's click).
void refuseInputOnceEnding();

} // namespace zq::ui
