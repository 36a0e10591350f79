// fpimagegen FILE: writes the picture the user screen shows on every enrolled
// finger (FpImage.bmp of the installation): a finger of the simulated scanner.
#include "devices/fpscanner/fingergen.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fpimagegen FILE.bmp\n");
        return 2;
    }
    if (!zq::fp::saveImageFile(zq::fp::fingerCapture(1, 1), QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "fpimagegen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
