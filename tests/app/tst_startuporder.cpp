/*
 * Runs one whole life of the main window and checks the order in which its components came and
 * went. The window is built, initialised and destroyed in an inner block while a recorder watches.
 * Pointers to the components are copied inside that block, and their recorded positions are
 * compared once it has ended.
 */
#include "app/MainWindow.h"
#include "peers/DNetManager.h"
#include "peers/PeerMessenger.h"
#include "server/Server.h"
#include "server/WishListSearcher.h"
#include "shares/SharedFoldersManager.h"
#include "store/DataSaver.h"
#include "store/DelayedInvoker.h"
#include "store/TimerManager.h"
#include "support/FakePrompts.h"
#include "support/ObjectLifeRecorder.h"
#include "transfers/TransferQueueManager.h"
#include "ui_services/DiagnosticsForm.h"
#include "ui_services/EventToolBar.h"
#include "ui_services/SizeManager.h"

#include <QTemporaryDir>
#include <QtTest>
#include <vector>

namespace {

struct Component {
    const char* m_name;
    // Serves only as a key for the recorder: the window is gone when the lists are walked, so this
    // must not be dereferenced.
    const QObject* mp_object;
};

} // namespace

// The components of the start-up are made after those they connect to, and
// the shutdown deletes them in the reverse order of their dependencies.
class TestStartupOrder : public QObject {
    Q_OBJECT

private slots:
    void componentsAreMadeAndDeletedInOrder()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // Both variables are set before the window exists, so that they are in place for its whole
        // start-up.
        qputenv("HOME", home.path().toUtf8());
        qputenv("LARKSPUR_SERVER_HOST", "127.0.0.1:1");
        FakePrompts prompts;
        prompts.m_answers = {QMessageBox::No};

        // Made before the window and outlives it, so that both ends of a component's life fall
        // within the recording.
        ObjectLifeRecorder recorder;
        std::vector<Component> made;
        std::vector<Component> deleted;
        {
            MainWindow window;
            window.Init();
            // Copied while the window lives, since several of these globals are null after it.
            made = {{"server", gp_server},
                    {"peerMessenger", peerMessenger},
                    {"delayedInvoker", delayedInvoker},
                    {"dnetManager", dnetManager},
                    {"sharedFoldersManager", sharedFoldersManager},
                    {"sizeManager", sizeManager},
                    {"diagnosticsForm", diagnosticsForm},
                    {"transferQueueManager", transferQueueManager},
                    {"wishListSearcher", wishListSearcher},
                    {"eventToolBar", eventToolBar}};
            // Not simply the list above reversed: delayedInvoker precedes dnetManager in both, and
            // sizeManager, made before transferQueueManager, comes last here.
            deleted = {{"transferQueueManager", transferQueueManager},
                       {"sharedFoldersManager", sharedFoldersManager},
                       {"delayedInvoker", delayedInvoker},
                       {"dnetManager", dnetManager},
                       {"peerMessenger", peerMessenger},
                       {"server", gp_server},
                       {"hour timer", TimerManager::Obj()->everyHour},
                       {"five-minute timer", TimerManager::Obj()->everyFiveMinutes},
                       {"half-minute timer", TimerManager::Obj()->everyHalfMinute},
                       {"sizeManager", sizeManager}};
        }

        int previous = -1;
        for (const Component& component : made) {
            const int index = recorder.CreationIndex(component.mp_object);
            // Strictly greater, from a start of -1: position 0 passes as the first, while a
            // negative position or the same object twice fails.
            QVERIFY2(index > previous, component.m_name);
            previous = index;
        }
        previous = -1;
        for (const Component& component : deleted) {
            const int index = recorder.DestructionIndex(component.mp_object);
            QVERIFY2(index > previous, component.m_name);
            previous = index;
        }
        QVERIFY(!gp_server && !dataSaver && !sharedFoldersManager && !transferQueueManager && !sizeManager);
    }
};

QTEST_MAIN(TestStartupOrder)
#include "tst_startuporder.moc"
