#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <memory>

class Ui_ColorSelectionDialog;

// Picks the colour of each colour setting: a box of the captions, a preview
// of the chosen one's colour and a button that opens the colour picker. Each
// choice is stored at once. Deletes itself when closed, so it must be made
// with new.
class ColorSelectionDialog : public QDialog {
    Q_OBJECT

public:
    explicit ColorSelectionDialog(QWidget* ip_parent);
    ~ColorSelectionDialog() override;

public slots:
    void OnColorSelectionChanged(QString i_colorText);
    void OnChangeColorClicked();

private:
    void ShowPreview(const QColor& i_color);

    std::unique_ptr<Ui_ColorSelectionDialog> mp_ui;
};
