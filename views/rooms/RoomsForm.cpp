#include "RoomsForm.h"

RoomsForm::RoomsForm(QWidget* ip_parent) : QWidget(ip_parent)
{
}

void RoomsForm::Init()
{
}
