#pragma once
// The tool's windows lay their controls out at fixed places (the windows have
// a fixed size); each control carries its name as object name for the tests.
#include <QString>

namespace zqpatch {

template <typename T>
T *placeControl(T *control, const char *name, int x, int y, int width, int height)
{
    control->setObjectName(QLatin1String(name));
    control->setGeometry(x, y, width, height);
    return control;
}

} // namespace zqpatch
