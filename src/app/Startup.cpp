#include "app/Startup.h"

#include "app/ButtonForm.h"
#include "app/Globals.h"
#include "app/MainForm.h"

namespace vemo {

void CreateForms() {
    // Each window sets its reference as the first act of its construction.
    // The start-up load of the second applies to the first.
    TForm1* main = new TForm1();
    new TForm2(main->Settings());
    main->FollowAtStart();
}

void DestroyForms() {
    delete Form2;
    delete Form1;
    ReleaseModelObjects();
}

} // namespace vemo
