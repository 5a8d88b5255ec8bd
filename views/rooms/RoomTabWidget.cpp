/*
 * Passes its parent on to TabWidget and changes nothing else.
 */
#include "RoomTabWidget.h"

RoomTabWidget::RoomTabWidget(QWidget* ip_parent) : TabWidget(ip_parent)
{
}
