#pragma once
// The modal windows of the programs and the program's end: every dialog runs
// its modal loop through execDialog, a wait the end reaches
// (platform/eventwait.h), and once the end has started nothing takes the
// operator's input any more.
class QDialog;

namespace zq::ui {

// dialog.exec() as a wait of the program: the end closes the dialog as its
// close box does (again and again, while the dialog refuses because its own
// work still runs). Once the program is ending no dialog opens: Rejected.
int execDialog(QDialog &dialog);

// From now on no window of the program takes a key, a click or a wheel turn
// (the program is ending); false lets them through again (a new run).
void refuseInput(bool refuse);
bool inputRefused();

} // namespace zq::ui
