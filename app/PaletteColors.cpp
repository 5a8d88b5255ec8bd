// The six colour settings that make the application palette, and how they apply.
#include "PaletteColors.h"

#include "store/Data.h"

#include <QBrush>
#include <QColor>

namespace PaletteColors {

const Setting settings[6] = {
    {"window_background", "Window Background", QPalette::Window},
    {"window_text", "Window Text", QPalette::WindowText},
    {"input_background", "Input Background", QPalette::Base},
    {"input_text", "Input Text", QPalette::Text},
    {"button_background", "Button Background", QPalette::Button},
    {"button_text", "Button Text", QPalette::ButtonText},
};

// The colours apply to enabled controls, in active and inactive windows
// alike; the disabled group stays as the style made it, so that a disabled
// control still looks disabled whatever colours the user chose.
QPalette WithStoredColors(QPalette i_palette)
{
    Type* colorSettings = d.GetType("color_setting");
    for (const Setting& setting : settings) {
        QColor color;
        color.setNamedColor(colorSettings->HasItem(Value(setting.m_key))["color_setting_value"].AsString());
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            i_palette.setBrush(group, setting.m_role, QBrush(color));
    }
    return i_palette;
}

} // namespace PaletteColors
