#pragma once
// The default value of a screen control as text, one form per kind of
// control: text box and combo box text, label caption, check box
// value "0"/"1"/"2", option button "True"/"False", date input "yyyy/MM/dd"
// (date and time "yyyy/MM/dd HH:mm:ss"), spin box number.
#include <QString>

class QWidget;

namespace zq {

// False for a control without a default value.
bool hasControlValue(const QWidget *control);
QString controlValue(const QWidget *control);
// False when the control refuses the text (an unknown control, a check box
// value other than 0, 1 or 2, a date that does not read as a date ...); the
// control is then unchanged.
bool setControlValue(QWidget *control, const QString &text);

} // namespace zq
