#pragma once

#include <QPalette>

// The six colour settings that make the application palette, each with the
// caption the colour dialog shows and the palette role it sets.
namespace PaletteColors {

struct Setting {
    const char* m_key;
    const char* m_caption;
    QPalette::ColorRole m_role;
};

extern const Setting settings[6];

// i_palette with each of the six roles, in the active and inactive colour
// groups, set to a solid brush of the colour its setting names (an invalid
// colour when the text names none); the disabled group is left as it was.
QPalette WithStoredColors(QPalette i_palette);

} // namespace PaletteColors
