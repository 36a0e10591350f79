/* A program that keeps running and hides itself from /proc as a program run
   by another user does: not dumpable, so only a privileged tracer may read its
   executable link and its mappings. */
#include <stdio.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(void)
{
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    puts("ready");
    fflush(stdout);
    sleep(120);
    return 0;
}
