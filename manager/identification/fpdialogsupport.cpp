/*
 * Creates the scanner picture boxes, passes template ids to the callback target and raises dialogs
 * to the top.
 */
#include "manager/identification/fpdialogsupport.h"

#include "devices/fpscanner/fpimage.h"
#include "manager/shell/public.h"
#include "manager/shell/wintool.h"

zq::fp::FpPictureBox *MakeFpPicture(QWidget *parent, int index)
{
    auto *pic = new zq::fp::FpPictureBox(parent);
    pic->setObjectName(QStringLiteral("picFp"));
    // A single box gets no Index property at all.
    if (index >= 0)
        pic->setProperty("Index", index);
    return pic;
}

void ReportFpTplId(bool result, qint32 fp_id)
{
    // Without a target the result is dropped silently.
    if (CallbackTarget *target = TargetForm())
        target->FP_SetTplId(result, fp_id);
}

void MakeTopmost(QWidget *dialog)
{
    if (g_WinTool) {
        g_WinTool->SetWinOrder(dialog, -1);
    } else {
        clWinTool tool;
        tool.SetWinOrder(dialog, -1);
    }
}

