#include "Application.h"
#include "DescriptorLimit.h"
#include "MainWindow.h"

int main(int argc, char** argv)
{
    RaiseDescriptorLimit();
    Application application("LarkspurQt", argc, argv);
    if (application.IsRunning())
        return 0;

    MainWindow window;
    window.setVisible(true);
    window.Init();
    return application.exec();
}
