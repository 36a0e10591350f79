#pragma once
// The user and finger a fingerprint dialog works on (SetFpInfo) and its frame
// "ユーザ情報" with the read-only boxes txtName and txtFinger.
#include <QString>
#include <QtGlobal>

class QGroupBox;
class QLineEdit;
class QWidget;

struct FpUserInfo
{
    QString m_strUserId;
    qint16 m_intFpNo = 0;
    QString m_strUserName;
    QString m_strFpName;

    QLineEdit *txtName = nullptr;
    QLineEdit *txtFinger = nullptr;

    // The frame; `nameCaption` is the label in front of txtName.
    QGroupBox *makeFrame(QWidget *parent, const QString &nameCaption);
    // Locks both boxes against editing (at every load).
    void lockBoxes();
    // Stores the values and shows the name and the finger.
    void set(const QString &user_id, qint16 fp_no, const QString &user_name, const QString &fp_name);
    // "user_id = '…' AND fp_no = n": the finger's l_fptpl row.
    QString userWhere() const;
    QString fpWhereS() const;
};
