#include "Application.h"
#include "DescriptorLimit.h"
#include "MainWindow.h"
#include "TerminationSignals.h"

int main(int argc, char** argv)
{
    RaiseDescriptorLimit();
    Application application("LarkspurQt", argc, argv);
    if (application.IsRunning())
        return 0;

    // A termination signal quits as a quit from the window does; the window's
    // shutdown then makes the last save.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::Received, &application, &QCoreApplication::quit);
    MainWindow window;
    window.setVisible(true);
    window.Init();
    // A signal taken while the start-up's dialogs ran has ended them; the
    // event loop would not see that quit any more. So has a fault.
    if (termination.WasReceived())
        return 0;
    if (application.EndsAfterFault())
        return Application::kFaultExitStatus;
    return application.exec();
}
