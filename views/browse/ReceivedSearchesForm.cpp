#include "ReceivedSearchesForm.h"

ReceivedSearchesForm* receivedSearchesForm = nullptr;

ReceivedSearchesForm::ReceivedSearchesForm(QWidget* ip_parent) : QWidget(ip_parent)
{
    receivedSearchesForm = this;
}

ReceivedSearchesForm::~ReceivedSearchesForm()
{
    if (receivedSearchesForm == this)
        receivedSearchesForm = nullptr;
}

void ReceivedSearchesForm::Init()
{
}
