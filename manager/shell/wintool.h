#pragma once
// clWinTool: places a window in the z-order without moving or resizing it and
// shows it.
class QWidget;

class clWinTool
{
public:
    // Order: 0 = top of its band, -1 = topmost band, -2 = leave the topmost band.
    // The result is not used by anyone; it is true when the window was placed.
    bool SetWinOrder(QWidget *hwnd, int Order);
};
