// The manager program. The build chooses the card type (ZQ_CARD_TYPE); the
// areas that are built register their screens, dialogs and operations into
// the shell's hooks here, so the shell itself links none of them.
//
// Each area offers "manager/<area>/<area>hooks.h" with
//   void Register<Area>Hooks(zq::shell::ShellHooks &hooks);
#include "manager/shell/shellhooks.h"
#include "manager/shell/zqmstart.h"

#if defined(ZQ_HAVE_ZQM_GATES) && __has_include("manager/gates/gateshooks.h")
#include "manager/gates/gateshooks.h"
#define ZQ_REGISTER_GATES 1
#endif
#if defined(ZQ_HAVE_ZQM_IDENTIFICATION) && __has_include("manager/identification/identificationhooks.h")
#include "manager/identification/identificationhooks.h"
#define ZQ_REGISTER_IDENTIFICATION 1
#endif
#if defined(ZQ_HAVE_ZQM_USERS) && __has_include("manager/users/usershooks.h")
#include "manager/users/usershooks.h"
#define ZQ_REGISTER_USERS 1
#endif
#if defined(ZQ_HAVE_ZQM_OPERATION) && __has_include("manager/operation/operationhooks.h")
#include "manager/operation/operationhooks.h"
#define ZQ_REGISTER_OPERATION 1
#endif
#if defined(ZQ_HAVE_ZQM_LOGS) && __has_include("manager/logs/logshooks.h")
#include "manager/logs/logshooks.h"
#define ZQ_REGISTER_LOGS 1
#endif

#ifndef ZQ_CARD_TYPE
#define ZQ_CARD_TYPE 2
#endif

int main(int argc, char **argv)
{
    [[maybe_unused]] zq::shell::ShellHooks &hooks = zq::shell::shellHooks();
#ifdef ZQ_REGISTER_GATES
    RegisterGatesHooks(hooks);
#endif
#ifdef ZQ_REGISTER_IDENTIFICATION
    RegisterIdentificationHooks(hooks);
#endif
#ifdef ZQ_REGISTER_USERS
    RegisterUsersHooks(hooks);
#endif
#ifdef ZQ_REGISTER_OPERATION
    RegisterOperationHooks(hooks);
#endif
#ifdef ZQ_REGISTER_LOGS
    RegisterLogsHooks(hooks);
#endif
    return Main(argc, argv, ZQ_CARD_TYPE);
}
