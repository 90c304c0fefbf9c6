#include "app/Application.h"
#include "app/Globals.h"
#include "app/MainForm.h"
#include "app/Startup.h"

int main(int argc, char** argv) {
    TVemoApplication application(argc, argv);
    TVemoApplication::setDesktopFileName(QStringLiteral(VEMO_APPSTREAM_ID));
    try {
        vemo::CreateForms();
        Form1->show();
        TVemoApplication::exec();
    } catch (...) {
        TVemoApplication::ShowException(std::current_exception());
    }
    vemo::DestroyForms();
    return 0;
}
