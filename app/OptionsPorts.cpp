// The ports on the Login page: the server port to connect to, the listening
// ports shown, and the check of both on the network's port-test page.
#include "OptionsPages.h"

#include "store/Settings.h"
#include "ui_MainWindow.h"
#include "ui_services/DesktopServices.h"
#include "ui_services/WebSite.h"

#include <QIntValidator>
#include <QUrlQuery>

namespace {

const int kServerPortCount = 100;
const int kFirstServerPort = 2242;
const int kServerPortStep = 29;

QString ObfuscatedPortText(qint64 i_port)
{
    return QString("Obfuscated port is %1, if you're manually forwarding\nyour ports be sure to open it as well.")
        .arg(i_port);
}

void OpenPortTest(int i_port)
{
    QUrl page = WebSitePage("porttest.php");
    QUrlQuery query;
    query.addQueryItem("port", QString::number(i_port));
    page.setQuery(query);
    DesktopServices::Obj().OpenUrl(page);
}

} // namespace

QStringList OptionsPages::ServerPorts()
{
    QStringList ports{"80"};
    for (int step = 0; step < kServerPortCount; ++step)
        ports << QString::number(kFirstServerPort + kServerPortStep * step);
    return ports;
}

// Every choice is stored, also that of the entry already current, so the
// "80" entry works while the edit shows another stored port.
void OptionsPages::FillServerPortBox()
{
    QComboBox* box = m_form.serverPortBox;
    box->addItems(ServerPorts());
    box->setEditable(true);
    box->setValidator(new QIntValidator(1, 65535, box));
    connect(box, QOverload<int>::of(&QComboBox::activated), this,
            [this, box](int i_index) { OnServerPortBoxSelectionChanged(box->itemText(i_index)); });
}

void OptionsPages::ShowServerPort()
{
    m_form.serverPortBox->setEditText(Settings::Get("server_port"));
}

void OptionsPages::OnServerPortBoxSelectionChanged(const QString& i_value)
{
    Settings::Set("server_port", QString::number(i_value.toInt(nullptr, 10)));
}

void OptionsPages::ShowListeningPort()
{
    m_form.listeningPortEdit->setText(Settings::Get("listening_port"));
    Settings::Watch(this, "new_listening_port", &OptionsPages::OnNewListeningPortChanged, PathConnected);
}

void OptionsPages::OnObfuscatedPortSet(Item i_key)
{
    ShowObfuscatedPort(i_key["global_value"].AsInt64());
}

// The new ports take effect at the next start; until then they are shown.
void OptionsPages::OnNewListeningPortChanged(Item i_key)
{
    const Item port = i_key["global_value"];
    m_form.listeningPortEdit->setText(port.AsString());
    ShowObfuscatedPort(port.AsInt64() + 1);
}

void OptionsPages::ShowObfuscatedPort(qint64 i_port)
{
    m_form.obfuscatedPortLabel->setText(ObfuscatedPortText(i_port));
}

// Two pages, one per port, even when both are the same.
void OptionsPages::OnCheckPortsClicked()
{
    OpenPortTest(Settings::Key("listening_port")["global_value"].AsInt());
    OpenPortTest(Settings::Key("obfuscated_listening_port")["global_value"].AsInt());
}
