#pragma once
// frmSubTitle: the borderless strip across the top of the main window. Label
// 0 names the function (caption and colour of the pressed toolbar button),
// label 1 the mode of the open screen.
#include <QWidget>

class QLabel;

class frmSubTitle : public QWidget
{
    Q_OBJECT
public:
    explicit frmSubTitle(QWidget *parent = nullptr);

    // job 0 "情報照会", 1 "情報編集", 2 "新規登録", 3 "詳細設定を編集", each
    // with its colour; a non-empty strSubTitle replaces the caption, a Col
    // other than 0 (0x00BBGGRR) the colour. Any other job changes nothing.
    void SetSubTitle(int job, const QString &strSubTitle = QString(), qint32 Col = 0);

    // lblSubTitle(0) and lblSubTitle(1).
    QLabel *lblSubTitle(int index) const;
    // Caption and colour (0x00BBGGRR) of one label.
    void setLabel(int index, const QString &caption, qint32 bgr);
    QString labelCaption(int index) const;
    qint32 labelColor(int index) const;

private:
    QLabel *m_labels[2] = {nullptr, nullptr};
    qint32 m_colors[2] = {0xFFFFFF, 0xFFFFFF};
};

namespace zq::shell {
// The main window's strip (nullptr without a main window). Screens call
// SubTitle()->SetSubTitle(...) when their mode changes.
frmSubTitle *SubTitle();
void SetSubTitle(int job, const QString &strSubTitle = QString(), qint32 Col = 0);
} // namespace zq::shell
