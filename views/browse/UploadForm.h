#pragma once

#include "store/Data.h"

#include <QString>
#include <QWidget>

// The view of the own shares offered for upload to one user. For now a bare
// page that keeps its binding and its share; the folders and files come later.
class UploadForm : public QWidget, public DataHandler {
    Q_OBJECT

public:
    UploadForm(const QString& i_user, QWidget* ip_parent = nullptr);
    ~UploadForm() override;

    // Keeps the view's own "user_share" item.
    void SetShare(Item i_share);
    // Discards the view's share and binding now, the view from the event loop.
    void Delete();

    const QString& User() const { return m_user; }
    Item Share() const { return m_share; }

private:
    void RemoveShare();
    void RemoveBinding();

    QString m_user;
    Item m_share;
};
