/*
 * Turns a widget's content into text and back, picking the conversion by trying the widget's class
 * with qobject_cast. Both directions share their forms: yyyy/MM/dd dates, with HH:mm:ss unless the
 * widget is a date edit, 0, 1 or 2 for check boxes, True or False for radio buttons. Setting
 * accepts more spellings than reading produces. Text that cannot be parsed, or that a fixed combo
 * list lacks, gives false and leaves the widget as it was.
 */
#include "controlvalue.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>

namespace zq {

namespace {
const QString kDate = QStringLiteral("yyyy/MM/dd");
const QString kDateTime = QStringLiteral("yyyy/MM/dd HH:mm:ss");

// QDateEdit derives from QDateTimeEdit, so a cast to the base matches both and this second cast
// has to tell them apart.
bool isDateOnly(const QDateTimeEdit *e) { return qobject_cast<const QDateEdit *>(e) != nullptr; }

// Tries the forms with a time first, then the bare dates, which get midnight: 2024/3/5 becomes
// 2024/03/05 00:00:00. Text that fits no form, empty text included, gives an invalid value.
QDateTime readDateTime(const QString &text)
{
    const QString t = text.trimmed();
    for (const QString &f : {kDateTime, QStringLiteral("yyyy/M/d H:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                             QStringLiteral("yyyy-MM-ddTHH:mm:ss")}) {
        const QDateTime dt = QDateTime::fromString(t, f);
        if (dt.isValid())
            return dt;
    }
    for (const QString &f : {kDate, QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy-MM-dd")}) {
        const QDate d = QDate::fromString(t, f);
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    return QDateTime();
}
// Plain decimal notation, as the value would be typed: 1234567.5, never
// 1.23457e+06, which would change the number written to the database.
QString plainDecimal(double value, int decimals)
{
    QString text = QString::number(value, 'f', std::max(0, decimals));
    // Only zeros after a point may go: 2.500 becomes 2.5 and 3.000 becomes 3, but 100 with no
    // decimals must stay 100.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}
} // namespace

bool hasControlValue(const QWidget *c)
{
    return qobject_cast<const QLineEdit *>(c) || qobject_cast<const QComboBox *>(c) || qobject_cast<const QLabel *>(c)
           || qobject_cast<const QCheckBox *>(c) || qobject_cast<const QRadioButton *>(c)
           || qobject_cast<const QDateTimeEdit *>(c) || qobject_cast<const QAbstractSpinBox *>(c)
           || qobject_cast<const QPlainTextEdit *>(c) || qobject_cast<const QTextEdit *>(c);
}

// A null or unsupported widget gives empty text, just as an empty line edit does; hasControlValue
// tells the two apart.
QString controlValue(const QWidget *c)
{
    if (auto *e = qobject_cast<const QLineEdit *>(c))
        return e->text();
    if (auto *e = qobject_cast<const QComboBox *>(c))
        return e->currentText();
    if (auto *e = qobject_cast<const QLabel *>(c))
        return e->text();
    // Qt numbers the partial state 1 and the checked state 2, the reverse of the text form, so the
    // enum cannot be written out directly.
    if (auto *e = qobject_cast<const QCheckBox *>(c))
        return QString::number(e->checkState() == Qt::Checked ? 1 : (e->checkState() == Qt::PartiallyChecked ? 2 : 0));
    if (auto *e = qobject_cast<const QRadioButton *>(c))
        return e->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    if (auto *e = qobject_cast<const QDateTimeEdit *>(c))
        return isDateOnly(e) ? e->date().toString(kDate) : e->dateTime().toString(kDateTime);
    if (auto *e = qobject_cast<const QSpinBox *>(c))
        return QString::number(e->value());
    if (auto *e = qobject_cast<const QDoubleSpinBox *>(c))
        return plainDecimal(e->value(), e->decimals());
    if (auto *e = qobject_cast<const QPlainTextEdit *>(c))
        return e->toPlainText();
    if (auto *e = qobject_cast<const QTextEdit *>(c))
        return e->toPlainText();
    return QString();
}

bool setControlValue(QWidget *c, const QString &text)
{
    if (auto *e = qobject_cast<QLineEdit *>(c)) {
        e->setText(text);
        return true;
    }
    if (auto *e = qobject_cast<QComboBox *>(c)) {
        // Text found in the list selects its entry; otherwise an editable box shows it as typed
        // text, without a new list entry.
        const int i = e->findText(text, Qt::MatchExactly);
        if (i >= 0)
            e->setCurrentIndex(i);
        else if (e->isEditable())
            e->setEditText(text);
        else
            return false;
        return true;
    }
    if (auto *e = qobject_cast<QLabel *>(c)) {
        e->setText(text);
        return true;
    }
    if (auto *e = qobject_cast<QCheckBox *>(c)) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (!ok || v < 0 || v > 2)
            return false;
        // The box stays tristate afterwards; a later 0 or 1 does not undo this.
        if (v == 2)
            e->setTristate(true);
        e->setCheckState(v == 0 ? Qt::Unchecked : (v == 1 ? Qt::Checked : Qt::PartiallyChecked));
        return true;
    }
    if (auto *e = qobject_cast<QRadioButton *>(c)) {
        const QString t = text.trimmed();
        bool ok = false;
        const int v = t.toInt(&ok);
        // Any integer but 0 means on; the words are compared without case, so controlValue's own
        // output can be read back.
        if (ok)
            e->setChecked(v != 0);
        else if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            e->setChecked(true);
        else if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            e->setChecked(false);
        else
            return false;
        return true;
    }
    if (auto *e = qobject_cast<QDateTimeEdit *>(c)) {
        const QDateTime dt = readDateTime(text);
        if (!dt.isValid())
            return false;
        // A date edit ignores a time in the text: 2024/03/05 14:30:00 sets only the day.
        if (isDateOnly(e))
            e->setDate(dt.date());
        else
            e->setDateTime(dt);
        return true;
    }
    if (auto *e = qobject_cast<QSpinBox *>(c)) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok)
            return false;
        // Parsing as a double lets 12.0 through, and 2.6 becomes 3. The spin box then clamps to
        // its range, still with a true result.
        e->setValue(qRound(v));
        return true;
    }
    if (auto *e = qobject_cast<QDoubleSpinBox *>(c)) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok)
            return false;
        // The box rounds to its own decimals and clamps to its range, so with two decimals 1.239
        // is kept as 1.24.
        e->setValue(v);
        return true;
    }
    if (auto *e = qobject_cast<QPlainTextEdit *>(c)) {
        e->setPlainText(text);
        return true;
    }
    if (auto *e = qobject_cast<QTextEdit *>(c)) {
        // Tags in the text stay visible characters instead of becoming formatting.
        e->setPlainText(text);
        return true;
    }
    return false;
}

} // namespace zq
