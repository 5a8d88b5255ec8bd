#include "AppearanceOptions.h"

#include "PaletteColors.h"
#include "store/Data.h"
#include "store/Settings.h"
#include "ui_MainWindow.h"
#include "ui_services/Prompts.h"
#include "views/transfers/TransfersForm.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

AppearanceOptions::AppearanceOptions(Ui_MainWindow& i_form) : m_form(i_form)
{
    connect(this, &AppearanceOptions::ColorsApplied, m_form.transfersForm, &TransfersForm::RecolorEntries);
}

void AppearanceOptions::KeepDefaultPalette()
{
    m_defaultPalette = QApplication::palette();
}

const QPalette& AppearanceOptions::DefaultPalette() const
{
    return m_defaultPalette;
}

void AppearanceOptions::ConnectDefaultColorsButton()
{
    connect(m_form.defaultColorsButton, &QPushButton::clicked, this, &AppearanceOptions::ResetColorSettings);
}

void AppearanceOptions::ApplyStoredColors()
{
    QApplication::setPalette(PaletteColors::WithStoredColors(m_defaultPalette));
}

void AppearanceOptions::ApplyStoredFont()
{
    QFont font;
    font.fromString(Settings::Get("application_font"));
    QApplication::setFont(font);
}

void AppearanceOptions::ConnectFontButtons()
{
    connect(m_form.selectApplicationFontButton, &QPushButton::clicked, this,
            &AppearanceOptions::OnSelectApplicationFontClicked);
    connect(m_form.defaultFontButton, &QPushButton::clicked, this, &AppearanceOptions::OnDefaultFontClicked);
}

void AppearanceOptions::WatchColorSettings()
{
    auto* root = new PathNode(&d, "color_setting");
    new PathNode(root, "color_setting_value", PathOnConnect);
    d.AddPathEventHandler(root,
                          new EventHandler<AppearanceOptions, Item>(this, &AppearanceOptions::OnColorSettingChanged));
}

void AppearanceOptions::ApplyStoredStyle()
{
    QString name = Settings::Get("qt_style");
    if (name.isEmpty())
        name = QApplication::style()->objectName();
    QComboBox* box = m_form.stylesBox;
    box->addItems(QStyleFactory::keys());
    const int index = box->findText(name, Qt::MatchFixedString);
    if (!name.isEmpty() && index >= 0) {
        box->setCurrentIndex(index);
        QApplication::setStyle(name);
    }
    connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, box](int i_index) {
        if (i_index >= 0)
            OnStylesBoxIndexChanged(box->itemText(i_index));
    });
}

// Any colour setting may have changed; the six palette colours are applied
// again all the same, and the transfer rows take the transfer colours.
void AppearanceOptions::OnColorSettingChanged(Item)
{
    QApplication::setPalette(PaletteColors::WithStoredColors(QApplication::palette()));
    emit ColorsApplied();
}

// A cancelled font dialog answers the starting font, which is stored again.
void AppearanceOptions::OnSelectApplicationFontClicked()
{
    QFont stored;
    stored.fromString(Settings::Get("application_font"));
    StoreAndApplyFont(Prompts::Obj().Font(stored, nullptr));
}

void AppearanceOptions::OnDefaultFontClicked()
{
    QFont font;
    font.fromString(Settings::GetUnsaved("default_application_font"));
    StoreAndApplyFont(font);
}

void AppearanceOptions::StoreAndApplyFont(const QFont& i_font)
{
    Settings::Set("application_font", i_font.toString());
    QApplication::setFont(i_font);
}

void AppearanceOptions::OnStylesBoxIndexChanged(QString i_style)
{
    QApplication::setStyle(i_style);
    Settings::Set("qt_style", i_style);
}

// Each new value fires the colour handler, so the palette and the transfer
// rows follow at once. A colour setting without a default link (one saved
// by another build) is left as it is.
void AppearanceOptions::ResetColorSettings()
{
    Type* values = d.GetType("color_setting_value");
    for (const Item& setting : d.GetType("color_setting")->GetItems()) {
        const Item defaultValue = setting["color_setting_default_value"];
        if (defaultValue.IsNotNull())
            setting += values->GetItem(defaultValue.GetValue());
    }
}
