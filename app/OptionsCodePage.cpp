// The code page with which text that is not UTF-8 is read: "[None]" (Latin-1)
// or one of the platform's codecs.
#include "OptionsPages.h"

#include "store/ExtendedAsciiTranslator.h"
#include "store/Settings.h"
#include "ui_MainWindow.h"

#include <QTextCodec>

void OptionsPages::FillCodePageBox()
{
    QComboBox* box = m_form.codePageBox;
    box->addItem("[None]");
    for (const QByteArray& name : QTextCodec::availableCodecs())
        box->addItem(QString::fromLatin1(name));
    connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &OptionsPages::OnCodePageSelected);
}

// A stored name that the platform does not offer leaves "[None]" shown.
void OptionsPages::SelectStoredCodePage()
{
    const QString stored = Settings::Get("extended_ascii_codepage");
    if (stored.isEmpty())
        return;
    const int index = m_form.codePageBox->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        m_form.codePageBox->setCurrentIndex(index);
}

void OptionsPages::OnCodePageSelected(int i_index)
{
    if (!extendedAsciiTranslator)
        return;
    const QByteArray name = i_index > 0 ? m_form.codePageBox->itemText(i_index).toLatin1() : QByteArray();
    extendedAsciiTranslator->SetCodePage(std::string_view(name.constData(), std::size_t(name.size())));
}
