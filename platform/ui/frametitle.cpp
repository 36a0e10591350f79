/*
 * A proxy style widens a group box's label rectangle to what its text needs and passes other
 * rectangles through as the base style gives them; fitFrameTitle puts it on one frame.
 */
#include "platform/ui/frametitle.h"

#include <QGroupBox>
#include <QProxyStyle>
#include <QStyleOptionGroupBox>

namespace zq::ui {
namespace {

class FrameTitleStyle : public QProxyStyle
{
public:
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex *opt, SubControl sc,
                         const QWidget *widget) const override
    {
        QRect r = QProxyStyle::subControlRect(cc, opt, sc, widget);
        if (cc == CC_GroupBox && sc == SC_GroupBoxLabel) {
            if (const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(opt)) {
                // With an advance of 90, need is 92: a label 85 wide grows to 92 with its left
                // edge kept, one 120 wide stays.
                const int need = box->fontMetrics.horizontalAdvance(box->text) + 2;
                if (r.width() < need)
                    r.setWidth(need);
            }
        }
        return r;
    }
};

} // namespace

void fitFrameTitle(QGroupBox *frame)
{
    // One style object for every such frame; it lives as long as the program.
    static FrameTitleStyle *style = new FrameTitleStyle;
    frame->setStyle(style);
}

} // namespace zq::ui
