/*
 * Keeps the user and finger a dialog works on, shows their names in two boxes and supplies the SQL
 * conditions for them. makeFrame must run before lockBoxes or set, because both use the box
 * pointers it fills.
 */
#include "manager/identification/fpuserinfo.h"

#include "dbaccess/dblogin.h"
#include "manager/shell/quilloctrl.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

QGroupBox *FpUserInfo::makeFrame(QWidget *parent, const QString &nameCaption)
{
    auto *frame = new QGroupBox(QStringLiteral("ユーザ情報"), parent);
    frame->setObjectName(QStringLiteral("fraUserInfo"));
    txtName = new QLineEdit(frame);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtFinger = new QLineEdit(frame);
    txtFinger->setObjectName(QStringLiteral("txtFinger"));
    auto *form = new QFormLayout(frame);
    const std::pair<QString, QLineEdit *> rows[] = {{nameCaption, txtName},
                                                    {QStringLiteral("登録指"), txtFinger}};
    for (const auto &[caption, box] : rows) {
        auto *label = new QLabel(caption, frame);
        // Ties the caption to its box, so a mnemonic in the caption moves the focus there.
        label->setBuddy(box);
        box->setMinimumWidth(180);
        form->addRow(label, box);
    }
    return frame;
}

void FpUserInfo::lockBoxes()
{
    LockTextBox(txtName, true);
    LockTextBox(txtFinger, true);
}

// The id and finger number are only stored, never displayed; the conditions below are built from
// these stored values, not from the boxes.
void FpUserInfo::set(const QString &user_id, qint16 fp_no, const QString &user_name, const QString &fp_name)
{
    m_strUserId = user_id;
    m_intFpNo = fp_no;
    m_strUserName = user_name;
    m_strFpName = fp_name;
    txtName->setText(user_name);
    txtFinger->setText(fp_name);
}

QString FpUserInfo::userWhere() const
{
    return QStringLiteral("user_id = ") + zq::db::sqlQuote(m_strUserId);
}

// A bare condition without AND, for example "fp_no = 3"; the caller joins it to userWhere.
QString FpUserInfo::fpWhereS() const
{
    return QStringLiteral("fp_no = ") + QString::number(m_intFpNo);
}
