/*
 * Lets the user pick a colour setting by its caption and stores a new colour for it. The caption
 * is the link between the box and the store: KeyOfCaption turns the selected text back into the
 * setting's item, for the preview and for the change alike. A chosen colour goes to the preview,
 * the store and the row's swatch in turn.
 */
#include "ColorSelectionDialog.h"

#include "store/Data.h"
#include "ui_ColorSelectionDialog.h"
#include "ui_services/Prompts.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <vector>

namespace {

QIcon Swatch(const QColor& i_color)
{
    QPixmap pixmap(15, 15);
    QPainter painter(&pixmap);
    painter.setBrush(QBrush(i_color, Qt::SolidPattern));
    painter.setPen(Qt::white);
    // With a pen one pixel wide this covers pixels 0 to 14 both ways, the whole pixmap, which
    // starts with undefined content.
    painter.drawRect(0, 0, 14, 14);
    return QIcon(pixmap);
}

// The colour setting whose caption is the text, or null.
Item KeyOfCaption(const QString& i_caption)
{
    return d.GetType("color_setting_text")->HasItem(Value(i_caption))["color_setting"];
}

QColor ColorOf(const Item& i_key)
{
    return QColor(i_key["color_setting_value"].AsString());
}

// The keys that have a caption, by caption.
std::vector<Item> CaptionedKeys()
{
    std::vector<Item> keys;
    for (const Item& key : d.GetType("color_setting")->GetItems())
        if (key["color_setting_text"].IsNotNull())
            keys.push_back(key);
    std::sort(keys.begin(), keys.end(), [](const Item& a, const Item& b) {
        // Plain string order, so capitals come before small letters: "Zoom" before "alert".
        return a["color_setting_text"].AsStdString() < b["color_setting_text"].AsStdString();
    });
    return keys;
}

} // namespace

ColorSelectionDialog::ColorSelectionDialog(QWidget* ip_parent)
    : QDialog(ip_parent), mp_ui(std::make_unique<Ui_ColorSelectionDialog>())
{
    mp_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    QComboBox* box = mp_ui->colorSelectionBox;
    // Connected before the box is filled: the first item added to an empty box becomes current,
    // and that signal shows its preview.
    connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, box](int i_index) { OnColorSelectionChanged(box->itemText(i_index)); });
    connect(mp_ui->changeColorButton, &QPushButton::clicked, this, &ColorSelectionDialog::OnChangeColorClicked);
    for (const Item& key : CaptionedKeys())
        box->addItem(Swatch(ColorOf(key)), key["color_setting_text"].AsString());
}

ColorSelectionDialog::~ColorSelectionDialog() = default;

void ColorSelectionDialog::ShowPreview(const QColor& i_color)
{
    if (!i_color.isValid())
        return;
    QPalette palette = mp_ui->colorDisplay->palette();
    palette.setBrush(QPalette::Base, QBrush(i_color, Qt::SolidPattern));
    mp_ui->colorDisplay->setPalette(palette);
}

void ColorSelectionDialog::OnColorSelectionChanged(QString i_colorText)
{
    ShowPreview(ColorOf(KeyOfCaption(i_colorText)));
}

void ColorSelectionDialog::OnChangeColorClicked()
{
    const Item key = KeyOfCaption(mp_ui->colorSelectionBox->currentText());
    if (key.IsNull())
        return;
    const QColor chosen = Prompts::Obj().Color(this, ColorOf(key));
    if (!chosen.isValid())
        return;
    ShowPreview(chosen);
    // The colour is stored as name() gives it, "#rrggbb" without alpha: red 255, green 128, blue 0
    // becomes "#ff8000".
    key.Connect(d.GetType("color_setting_value")->GetItem(Value(chosen.name())));
    mp_ui->colorSelectionBox->setItemIcon(mp_ui->colorSelectionBox->currentIndex(), Swatch(chosen));
}
