// The manager program. The build chooses the card type (ZQ_CARD_TYPE); each
// area registers its screens, dialogs and operations into the shell's hooks
// here, so the shell itself links none of them.
#include "manager/gates/gateshooks.h"
#include "manager/logs/logshooks.h"
#include "manager/operation/operationhooks.h"
#include "manager/shell/shellhooks.h"
#include "manager/shell/zqmstart.h"
#include "manager/users/usershooks.h"

#ifndef ZQ_CARD_TYPE
#error "ZQ_CARD_TYPE (1 FeliCa, 2 Mifare) is set by the build"
#endif

int main(int argc, char **argv)
{
    zq::shell::ShellHooks &hooks = zq::shell::shellHooks();
    RegisterGatesHooks(hooks);
    RegisterUsersHooks(hooks);
    RegisterOperationHooks(hooks);
    RegisterLogsHooks(hooks);
    return Main(argc, argv, ZQ_CARD_TYPE);
}
