// ZQM2_Patch: updates an installed ZQ-VELM manager from the PatchFile folder
// beside this program.
#include "patch/frmzqmpatch.h"
#include "patch/patchstate.h"
#include "platform/programfolder.h"
#include "platform/ui/japaneseui.h"
#include "platform/ui/messagebox.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    zq::ui::installJapaneseUi(app);
    zq::setAppTitle(QStringLiteral("ZqmPatch"));

    zqpatch::PatchState state;
    state.toolFolder = zq::programFolder();
    zqpatch::FrmZqmPatch window(state);
    if (!window.formLoad())
        return 1;
    window.show();
    return app.exec();
}
