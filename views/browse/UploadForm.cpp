// A bare upload view: its binding to the user and its own share's items.
#include "UploadForm.h"

#include "shares/SharedFoldersManager.h"

UploadForm::UploadForm(const QString& i_user, QWidget* ip_parent) : QWidget(ip_parent), m_user(i_user)
{
    d.GetType("upload_share_tab")->GetItem(Value(this)) += d.GetType("user")->GetItem(Value(i_user));
}

UploadForm::~UploadForm()
{
    if (d.HasType("upload_share_tab"))
        RemoveBinding();
}

void UploadForm::SetShare(Item i_share)
{
    m_share = i_share;
}

void UploadForm::Delete()
{
    RemoveShare();
    RemoveBinding();
    deleteLater();
}

// The share belongs to this view alone: its folders, files and link records go with it.
void UploadForm::RemoveShare()
{
    SharedFoldersManager::RemoveShareItems(m_share);
    m_share = Item();
}

void UploadForm::RemoveBinding()
{
    const Item tab = d.GetType("upload_share_tab")->HasItem(Value(this));
    if (tab.IsNotNull())
        tab.Remove();
}
