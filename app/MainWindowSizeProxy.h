#pragma once

#include "MainWindow.h"
#include "ui_services/ResizableWindow.h"

// The main window as the size memory sees it: its geometry (the client area
// without the frame) read and set, and its moves and resizes reported by the
// window's own move and resize events.
class MainWindow::SizeProxy : public ResizableWindow {
    Q_OBJECT

public:
    using ResizableWindow::ResizableWindow;

    int GetX() override;
    int GetY() override;
    int GetWidth() override;
    int GetHeight() override;
    void SetPosition(int i_x, int i_y) override;
    void SetSize(int i_width, int i_height) override;
};
