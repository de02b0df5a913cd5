#pragma once

#include "dialogsetup.h"
#include "testenv.h"

#include <QTest>

// main() of the dialog test programs: folders of their own, then the rendering the program itself
// chooses before its application object exists, so that a test started by hand draws the same
// way as under CTest: software scene graph, off screen when there is no display.
#define DIALOG_TEST_MAIN(ApplicationClass, TestClass)                                                        \
    int main(int argc, char* argv[])                                                                         \
    {                                                                                                        \
        TestEnvironment environment;                                                                         \
        selectDialogRendering();                                                                             \
        ApplicationClass app(argc, argv);                                                                    \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
