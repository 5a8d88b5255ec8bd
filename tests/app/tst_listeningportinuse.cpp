// A listening port the user chose that another program holds: the whole
// window starts from a profile that stores it, and its status bar says which
// port cannot be used and what to do.
#include "app/MainWindow.h"
#include "store/Settings.h"
#include "support/MainWindowHarness.h"
#include "support/SettingsStore.h"

#include <QStatusBar>
#include <QTcpServer>
#include <QtTest>

class TestListeningPortInUse : public QObject {
    Q_OBJECT

private slots:
    void aChosenPortInUseShowsInTheStatusBar()
    {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
        const quint16 port = holder.serverPort();
        MainWindowHarness harness;
        {
            std::unique_ptr<DataSaver> saver = StartSettingsStore();
            Settings::Set("listening_port", QString::number(port));
            saver->Save(harness.m_home.path() + "/.Larkspur");
        }
        d.Reset();
        QVERIFY(harness.Start());
        const QString shown = harness.Window().statusBar()->currentMessage();
        QVERIFY2(shown.startsWith(QString("Cannot listen for other users on port %1 (").arg(port)), qPrintable(shown));
        QVERIFY2(shown.endsWith("Choose another port with Change Listening Port."), qPrintable(shown));
    }
};

QTEST_MAIN(TestListeningPortInUse)
#include "tst_listeningportinuse.moc"
