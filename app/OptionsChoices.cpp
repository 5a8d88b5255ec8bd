// The choices of the Options pages that correct themselves: the two mode
// boxes, which store the mode of their index, and the three limits, which
// never store less than their bound.
#include "OptionsPages.h"

#include "store/Settings.h"
#include "ui_MainWindow.h"

#include <QSignalBlocker>

namespace {

const char* const kFirstTabs[] = {"transfers", "rooms", "search", "users"};
// The main tab that each entry of the first-tab box opens.
const int kFirstTabPages[] = {0, 1, 3, 4};
const char* const kTimestampModes[] = {"activity_based", "per_message_short", "per_message_long", "no_timestamps"};
const int kModeCount = 4;

const int kMinUploadsPerUser = 10;
const int kMinMBPerUser = 50;
const int kMinResultsPerSearch = 1000;

// The mode of an index; an index outside the first three means the last.
const char* ModeOf(const char* const (&i_modes)[kModeCount], int i_index)
{
    return i_index >= 0 && i_index < kModeCount - 1 ? i_modes[i_index] : i_modes[kModeCount - 1];
}

// The index of the stored mode, or -1 when the text names none (exact match).
int IndexOf(const char* const (&i_modes)[kModeCount], const QString& i_stored)
{
    for (int index = 0; index < kModeCount; ++index) {
        if (i_stored == QLatin1String(i_modes[index]))
            return index;
    }
    return -1;
}

} // namespace

void OptionsPages::OnFirstOpenTabBoxIndexChanged(int i_index)
{
    Settings::Set("first_open_tab", ModeOf(kFirstTabs, i_index));
}

void OptionsPages::OnChatTimestampsBoxIndexChanged(int i_index)
{
    Settings::Set("chat_timestamps", ModeOf(kTimestampModes, i_index));
}

// A stored tab that names none of the four leaves the box and the main tabs
// as the form made them.
void OptionsPages::SelectFirstOpenTab()
{
    const int index = IndexOf(kFirstTabs, Settings::Get("first_open_tab"));
    if (index >= 0) {
        m_form.tabControl->setCurrentIndex(kFirstTabPages[index]);
        m_form.firstOpenTabBox->setCurrentIndex(index);
    }
    connect(m_form.firstOpenTabBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &OptionsPages::OnFirstOpenTabBoxIndexChanged);
}

// A stored text that names no mode shows, and stores, the last one.
void OptionsPages::FillTimestampsBox()
{
    const int index = IndexOf(kTimestampModes, Settings::Get("chat_timestamps"));
    const int shown = index >= 0 ? index : kModeCount - 1;
    {
        const QSignalBlocker blocker(m_form.chatTimestampsBox);
        m_form.chatTimestampsBox->setCurrentIndex(shown);
    }
    OnChatTimestampsBoxIndexChanged(shown);
}

void OptionsPages::ConnectLimits()
{
    for (QSpinBox* box : {m_form.maxUploadsPerUserSpinBox, m_form.maxMBPerUserSpinBox,
                          m_form.maxResultsPerSearchSpinBox})
        box->setKeyboardTracking(false);
    connect(m_form.maxUploadsPerUserSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &OptionsPages::OnMaxUploadsPerUserSpinBoxValueChanged);
    connect(m_form.maxMBPerUserSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &OptionsPages::OnMaxMBPerUserSpinBoxValueChanged);
    connect(m_form.maxResultsPerSearchSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &OptionsPages::OnMaxResultsPerSearchValueChanged);
}

void OptionsPages::FillLimits()
{
    FillLimit(m_form.maxUploadsPerUserSpinBox, "max_queued_uploads_per_user", kMinUploadsPerUser);
    FillLimit(m_form.maxMBPerUserSpinBox, "max_queued_mb_per_user", kMinMBPerUser);
    FillLimit(m_form.maxResultsPerSearchSpinBox, "max_results_per_search", kMinResultsPerSearch);
}

// The stored number is shown within the box's range and stored again, raised
// to the bound when it was lower.
void OptionsPages::FillLimit(QSpinBox* ip_box, const char* i_key, int i_bound)
{
    {
        const QSignalBlocker blocker(ip_box);
        ip_box->setValue(Settings::Get(i_key).toInt());
    }
    StoreLimit(ip_box, i_key, i_bound, ip_box->value());
}

void OptionsPages::OnMaxUploadsPerUserSpinBoxValueChanged(int i_value)
{
    StoreLimit(m_form.maxUploadsPerUserSpinBox, "max_queued_uploads_per_user", kMinUploadsPerUser, i_value);
}

void OptionsPages::OnMaxMBPerUserSpinBoxValueChanged(int i_value)
{
    StoreLimit(m_form.maxMBPerUserSpinBox, "max_queued_mb_per_user", kMinMBPerUser, i_value);
}

void OptionsPages::OnMaxResultsPerSearchValueChanged(int i_value)
{
    StoreLimit(m_form.maxResultsPerSearchSpinBox, "max_results_per_search", kMinResultsPerSearch, i_value);
}

// A value below the bound puts the bound in the box, so the box and the
// setting always agree.
void OptionsPages::StoreLimit(QSpinBox* ip_box, const char* i_key, int i_bound, int i_value)
{
    if (i_value < i_bound) {
        ip_box->setValue(i_bound);
        i_value = i_bound;
    }
    Settings::Set(i_key, QString::number(i_value));
}
