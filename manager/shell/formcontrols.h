#pragma once
// Controls of the master screens, made as the forms name them: the object
// name is the control's name (arrays carry the property "Index"), so tests
// and screen readers find each control by what the form calls it.
#include <QString>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace zq::shell {

// A text box of at most `maxLength` characters (0: no limit).
QLineEdit *textBox(const char *name, int maxLength, QWidget *parent);
// A bound field that the operator never sees.
QLineEdit *hiddenBox(const char *name, QWidget *parent);
// The label in front of a control; it names the control for screen readers.
QLabel *caption(const QString &text, QWidget *buddy, QWidget *parent);
// A bold heading above a part of the screen.
QLabel *heading(const QString &text, QWidget *parent);
// A push button that never acts as the default button.
QPushButton *button(const char *name, const QString &text, QWidget *parent);
QRadioButton *option(const char *name, int index, const QString &text, QWidget *parent);
QCheckBox *checkBox(const char *name, int index, const QString &text, QWidget *parent);

// The buttons below a master screen's fields, right-aligned, left to right
// "検索", "削除", "更新", "登録".
struct RecordButtons
{
    QPushButton *cmdSearch, *cmdDelete, *cmdUpdate, *cmdRegist;
    QHBoxLayout *layout;
};
RecordButtons recordButtons(QWidget *parent);

// "登録日：" and "最終更新日：" with the record's date labels.
struct DateLabels
{
    QLabel *lblRegistDT, *lblRefixDT;
    QHBoxLayout *layout;
};
DateLabels dateLabels(QWidget *parent);

} // namespace zq::shell
