/* A stand-in gate controller library for the mailbox tests: every gate answers
 * or none does, as the test says; no network. The real library and the gate
 * simulator are tested with the gate calls. */
#include <stdint.h>

#define API __attribute__((visibility("default")))

static int g_reachable = 1;
static int g_connects = 0;
static int g_open = 0;

API void fake_tcpcom_set_reachable(int reachable) { g_reachable = reachable; }
API int fake_tcpcom_connects(void) { return g_connects; }
API void fake_tcpcom_reset(void) { g_reachable = 1; g_connects = 0; g_open = 0; }
API int fake_tcpcom_is_open(void) { return g_open; }

API uint16_t tcp_ConnectDevice(const char *ip, int32_t port)
{
    (void)ip; (void)port;
    ++g_connects;
    if (!g_reachable)
        return 3003;
    g_open = 1;
    return 0;
}
API uint16_t tcp_DisConnectDevice(void) { g_open = 0; return 0; }
API uint16_t tcp_PollDevice(uint8_t *unit) { *unit = 1; return g_open ? 0 : 3001; }
API uint16_t tcp_ConfigureEEPROMSetting(uint8_t *unit, int32_t s, int32_t v) { (void)unit; (void)s; (void)v; return g_open ? 0 : 3001; }
API uint16_t tcp_SetDeviceTime(uint8_t *unit, const uint8_t *t) { (void)unit; (void)t; return g_open ? 0 : 3001; }
API uint16_t tcp_ReadDeviceProperties(uint8_t *unit, uint8_t *p) { (void)unit; (void)p; return g_open ? 0 : 3001; }
API uint16_t tcp_SetDeviceProperties(uint8_t *unit, const uint8_t *p) { (void)unit; (void)p; return g_open ? 0 : 3001; }
