#pragma once

#include "dialogsetup.h"
#include "testenv.h"
#include "workflowscenario.h"

#include <QApplication>
#include <QTest>

// main() of the workflow test programs: folders of their own first (the parent's and each case's
// own process alike), then the application as the updater sets it up (its rendering chosen
// before the application object, the rest after), then the cases.
#define WORKFLOW_TEST_MAIN(TestClass)                                                                        \
    int main(int argc, char* argv[])                                                                         \
    {                                                                                                        \
        TestEnvironment environment;                                                                         \
        selectDialogRendering();                                                                             \
        QApplication app(argc, argv);                                                                        \
        prepareLikeTheProgram();                                                                             \
        TestClass testCase;                                                                                  \
        return QTest::qExec(&testCase, argc, argv);                                                          \
    }
