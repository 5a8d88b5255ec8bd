/*
 * Takes the Options controls through their start-up steps and handles the edits, buttons and tabs
 * among them. Values go from Settings into m_form, and the slots write a user's change back under
 * the same key. Whether a control is connected before or after it is filled decides if filling can
 * run its slot, so the order of the steps matters.
 */
#include "OptionsPages.h"

#include "store/Settings.h"
#include "ui_MainWindow.h"
#include "ui_services/DiagnosticsForm.h"
#include "ui_services/Prompts.h"

#include <QMainWindow>

// The window becomes the QObject parent and so deletes this object; m_form is only a reference, so
// the form must outlive its use here.
OptionsPages::OptionsPages(Ui_MainWindow& i_form, QMainWindow* ip_window)
    : QObject(ip_window), m_form(i_form), mp_window(ip_window)
{
}

void OptionsPages::ConnectFirst()
{
    ConnectLimits();
    connect(m_form.chatTimestampsBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &OptionsPages::OnChatTimestampsBoxIndexChanged);
    Settings::Watch(this, "obfuscated_listening_port", &OptionsPages::OnObfuscatedPortSet, PathOnConnect);
}

void OptionsPages::FillFromSettings()
{
    FillCheckBoxes();
    FillLimits();
    FillTimestampsBox();
    m_form.downloadFolderEdit->setText(Settings::Get("download_folder"));
    // Kept after FillCheckBoxes, so that showing the settings does not count as changing them.
    ConnectCheckBoxes();
}

void OptionsPages::ConnectButtons()
{
    connect(m_form.checkPortsButton, &QPushButton::clicked, this, &OptionsPages::OnCheckPortsClicked);
    connect(m_form.clearSizeSettingsButton, &QPushButton::clicked, this,
            &OptionsPages::OnClearSizeSettingsButtonClicked);
    connect(m_form.clearSearchHistoryButton, &QPushButton::clicked, this, &OptionsPages::OnClearSearchHistoryClicked);
    connect(m_form.optionsTabControl, &QTabWidget::currentChanged, this, &OptionsPages::OnOptionsTabSelectionChanged);
}

void OptionsPages::OnOptionsTabSelectionChanged(int i_tabIndex)
{
    // The page is found by its title, so renaming the tab would end the focus change. The index is
    // -1 when no tab is left.
    if (i_tabIndex >= 0 && m_form.optionsTabControl->tabText(i_tabIndex) == QLatin1String("File Sharing"))
        m_form.sharedFoldersList->setFocus();
}

// The message is stored as typed; only a text of blanks cannot be saved.
void OptionsPages::FillEmptyShareMessage()
{
    // setText does not emit textEdited, so filling the edit leaves the Save button as it was.
    m_form.emptyShareWarningEdit->setText(Settings::Get("empty_share_message"));
    m_form.emptyShareWarningEdit->setCursorPosition(0);
    connect(m_form.emptyShareWarningEdit, &QLineEdit::textEdited, this, &OptionsPages::OnEmptyShareWarningEditEdited);
    connect(m_form.saveEmptyShareWarningMessageButton, &QPushButton::clicked, this,
            &OptionsPages::OnSaveEmptyShareWarningMessageButtonClicked);
}

void OptionsPages::OnEmptyShareWarningEditEdited(const QString& i_text)
{
    m_form.saveEmptyShareWarningMessageButton->setEnabled(!i_text.trimmed().isEmpty());
}

void OptionsPages::OnSaveEmptyShareWarningMessageButtonClicked()
{
    Settings::Set("empty_share_message", m_form.emptyShareWarningEdit->text());
    m_form.emptyShareWarningEdit->setCursorPosition(0);
    // Off until the user edits the text again.
    m_form.saveEmptyShareWarningMessageButton->setEnabled(false);
}

void OptionsPages::AddDiagnosticsTabWhenShown()
{
    if (Settings::IsYes("show_diagnostics"))
        ShowDiagnosticsTab(true);
}

// The Diagnostics view is a main tab after Options while it is shown.
void OptionsPages::ShowDiagnosticsTab(bool i_shown)
{
    if (!diagnosticsForm)
        return;
    // indexOf gives -1 for a form that is not a tab, so repeated calls neither add it twice nor
    // remove another tab. removeTab does not delete the form, which can be added again later.
    const int index = m_form.tabControl->indexOf(diagnosticsForm);
    if (i_shown && index < 0)
        m_form.tabControl->addTab(diagnosticsForm, "Diagnostics");
    else if (!i_shown && index >= 0)
        m_form.tabControl->removeTab(index);
}

// The sizes are forgotten by the shutdown, so the running window keeps its own.
void OptionsPages::OnClearSizeSettingsButtonClicked()
{
    Settings::Set("reset_size_settings", "yes");
    Prompts::Obj().Information(mp_window, "Reset Size Settings",
                               "Size settings will be reset the next time you run the client.");
}

void OptionsPages::OnClearSearchHistoryClicked()
{
    // The type may not exist, so it is tested for before its items are removed.
    if (Type* records = d.HasType("search_record"))
        records->RemoveAllItems();
}
