#pragma once

#include "store/Event.h"

#include <QObject>
#include <QPalette>

class Ui_MainWindow;

// The appearance controls of the UI page: the application font, the widget
// style and the application colours, and the handler that turns the colour
// settings into the application palette and has the transfers view recolour
// its rows.
class AppearanceOptions : public QObject, public DataHandler {
    Q_OBJECT

public:
    explicit AppearanceOptions(Ui_MainWindow& i_form);

    // Keeps the application palette as it is before any colour setting
    // applies; the colours are applied on this copy after the load.
    void KeepDefaultPalette();
    const QPalette& DefaultPalette() const;
    void ConnectDefaultColorsButton();
    // The six palette colour settings on the kept palette become the
    // application palette.
    void ApplyStoredColors();
    // The stored "application_font" becomes the application font, whether
    // or not its text parses.
    void ApplyStoredFont();
    void ConnectFontButtons();
    // From now on every new colour value re-applies the palette.
    void WatchColorSettings();
    // Fills the styles box, selects and applies the stored style (or the one
    // in use) when the platform offers it, then connects the box.
    void ApplyStoredStyle();

    void OnColorSettingChanged(Item i_colorSetting);

signals:
    // The colour handler has applied the palette; the transfers view then
    // recolours its rows (connected by the constructor).
    void ColorsApplied();

public slots:
    void OnSelectApplicationFontClicked();
    void OnDefaultFontClicked();
    void OnStylesBoxIndexChanged(QString i_style);
    void ResetColorSettings();

private:
    static void StoreAndApplyFont(const QFont& i_font);

    Ui_MainWindow& m_form;
    QPalette m_defaultPalette;
};
