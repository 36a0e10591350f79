/*
 * Draws a strip of two coloured labels and lets code elsewhere change them without holding a
 * pointer to it. The free functions look the strip up below the main window on each call and do
 * nothing when there is none. Text and colour both go through setLabel, which keeps the stored
 * colour and the painted one equal.
 */
#include "manager/shell/frmsubtitle.h"

#include "manager/shell/shellhooks.h"
#include "platform/ui/flexgrid.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
struct JobTitle
{
    const char16_t *caption;
    qint32 color;
};
// Indexed by the job number, so the order is fixed, and the range check in SetSubTitle must follow
// the number of entries. Colours are 0x00BBGGRR: 0xF0C010 is RGB 16,192,240.
constexpr JobTitle kJobs[] = {
    {u"情報照会", 0xF0C010},
    {u"情報編集", 0x10F0C0},
    {u"新規登録", 0xC010F0},
    {u"詳細設定を編集", 0xC0F0F0},
};
} // namespace

frmSubTitle::frmSubTitle(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmSubTitle"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < 2; ++i) {
        auto *l = new QLabel(this);
        l->setObjectName(QStringLiteral("lblSubTitle"));
        l->setProperty("Index", i);
        l->setAlignment(Qt::AlignCenter);
        l->setAutoFillBackground(true);
        l->setBackgroundRole(QPalette::Window); // its own colour, whatever its parent paints with
        l->setMinimumHeight(28);
        QFont f = l->font();
        f.setPointSize(f.pointSize() + 3);
        f.setBold(true);
        l->setFont(f);
        layout->addWidget(l, i == 0 ? 1 : 2);
        m_labels[i] = l;
        // Starts empty on white through setLabel, so the palette agrees with m_colors from the
        // start.
        setLabel(i, QString(), 0xFFFFFF);
    }
}

QLabel *frmSubTitle::lblSubTitle(int index) const
{
    return index == 0 || index == 1 ? m_labels[index] : nullptr;
}

void frmSubTitle::setLabel(int index, const QString &caption, qint32 bgr)
{
    QLabel *l = lblSubTitle(index);
    if (!l)
        return;
    l->setText(caption);
    m_colors[index] = bgr;
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, zq::colorFromBgr(bgr));
    l->setPalette(pal);
}

QString frmSubTitle::labelCaption(int index) const
{
    const QLabel *l = lblSubTitle(index);
    return l ? l->text() : QString();
}

qint32 frmSubTitle::labelColor(int index) const
{
    return index == 0 || index == 1 ? m_colors[index] : 0;
}

void frmSubTitle::SetSubTitle(int job, const QString &strSubTitle, qint32 Col)
{
    if (job < 0 || job > 3)
        return;
    const JobTitle &t = kJobs[job];
    // Label 0 stays untouched here. Since a Col of 0 stands for the job's own colour, black cannot
    // be asked for this way.
    setLabel(1, strSubTitle.isEmpty() ? QString::fromUtf16(t.caption) : strSubTitle, Col != 0 ? Col : t.color);
}

namespace zq::shell {

frmSubTitle *SubTitle()
{
    QWidget *main = MainWindowWidget();
    // Found by object name at any depth, so the name set in the constructor has to stay the same.
    return main ? main->findChild<frmSubTitle *>(QStringLiteral("frmSubTitle")) : nullptr;
}

void SetSubTitle(int job, const QString &strSubTitle, qint32 Col)
{
    if (frmSubTitle *s = SubTitle())
        s->SetSubTitle(job, strSubTitle, Col);
}

} // namespace zq::shell
