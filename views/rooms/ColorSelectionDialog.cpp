#include "ColorSelectionDialog.h"

#include "store/Data.h"
#include "ui_services/Prompts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <vector>

namespace {

QIcon Swatch(const QColor& i_color)
{
    QPixmap pixmap(15, 15);
    QPainter painter(&pixmap);
    painter.setBrush(QBrush(i_color, Qt::SolidPattern));
    painter.setPen(Qt::white);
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
        return a["color_setting_text"].AsStdString() < b["color_setting_text"].AsStdString();
    });
    return keys;
}

} // namespace

ColorSelectionDialog::ColorSelectionDialog(QWidget* ip_parent) : QDialog(ip_parent)
{
    BuildForm();
    setAttribute(Qt::WA_DeleteOnClose);
    connect(mp_colorSelectionBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int i_index) { OnColorSelectionChanged(mp_colorSelectionBox->itemText(i_index)); });
    for (const Item& key : CaptionedKeys())
        mp_colorSelectionBox->addItem(Swatch(ColorOf(key)), key["color_setting_text"].AsString());
}

void ColorSelectionDialog::BuildForm()
{
    setObjectName("ColorSelectionDialog");
    resize(343, 41);
    setWindowTitle("Select Colors");
    auto* layout = new QHBoxLayout(this);
    mp_colorSelectionBox = new QComboBox(this);
    mp_colorSelectionBox->setObjectName("colorSelectionBox");
    mp_colorSelectionBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mp_colorDisplay = new QLineEdit(this);
    mp_colorDisplay->setObjectName("colorDisplay");
    mp_colorDisplay->setReadOnly(true);
    mp_colorDisplay->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mp_colorDisplay->setMaximumWidth(50);
    auto* change = new QPushButton("Change", this);
    change->setObjectName("changeColorButton");
    layout->addWidget(mp_colorSelectionBox);
    layout->addWidget(mp_colorDisplay);
    layout->addWidget(change);
    connect(change, &QPushButton::clicked, this, &ColorSelectionDialog::OnChangeColorClicked);
}

void ColorSelectionDialog::ShowPreview(const QColor& i_color)
{
    if (!i_color.isValid())
        return;
    QPalette palette = mp_colorDisplay->palette();
    palette.setBrush(QPalette::Base, QBrush(i_color, Qt::SolidPattern));
    mp_colorDisplay->setPalette(palette);
}

void ColorSelectionDialog::OnColorSelectionChanged(QString i_colorText)
{
    ShowPreview(ColorOf(KeyOfCaption(i_colorText)));
}

void ColorSelectionDialog::OnChangeColorClicked()
{
    const Item key = KeyOfCaption(mp_colorSelectionBox->currentText());
    if (key.IsNull())
        return;
    const QColor chosen = Prompts::Obj().Color(this, ColorOf(key));
    if (!chosen.isValid())
        return;
    ShowPreview(chosen);
    key.Connect(d.GetType("color_setting_value")->GetItem(Value(chosen.name())));
    mp_colorSelectionBox->setItemIcon(mp_colorSelectionBox->currentIndex(), Swatch(chosen));
}
