#include "MainWindowSizeProxy.h"

#include <QMoveEvent>
#include <QResizeEvent>

int MainWindow::SizeProxy::GetX()
{
    return mainWindow->geometry().x();
}

int MainWindow::SizeProxy::GetY()
{
    return mainWindow->geometry().y();
}

int MainWindow::SizeProxy::GetWidth()
{
    return mainWindow->geometry().width();
}

int MainWindow::SizeProxy::GetHeight()
{
    return mainWindow->geometry().height();
}

void MainWindow::SizeProxy::SetPosition(int i_x, int i_y)
{
    const QRect current = mainWindow->geometry();
    mainWindow->setGeometry(i_x, i_y, current.width(), current.height());
}

void MainWindow::SizeProxy::SetSize(int i_width, int i_height)
{
    const QRect current = mainWindow->geometry();
    mainWindow->setGeometry(current.x(), current.y(), i_width, i_height);
}

// A maximised window's geometry is the screen's, not the user's choice, so it
// is not remembered; the first change after leaving that state is.
void MainWindow::resizeEvent(QResizeEvent* ip_event)
{
    QMainWindow::resizeEvent(ip_event);
    if (!isMaximized())
        emit mp_sizeProxy->WindowResized(ip_event->size().width(), ip_event->size().height());
}

void MainWindow::moveEvent(QMoveEvent* ip_event)
{
    QMainWindow::moveEvent(ip_event);
    if (!isMaximized())
        emit mp_sizeProxy->WindowMoved(ip_event->pos().x(), ip_event->pos().y());
}
