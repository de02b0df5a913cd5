#pragma once

#include "dialogsetup.h"
#include "testenv.h"
#include "workflowscenario.h"

#include <QApplication>
#include <QTest>

// main() of the workflow test programs: folders of their own first (each case then takes folders
// of its own, workflowcase.h), then the application as the updater sets it up (its rendering
// chosen before the application object, the rest after), then the cases.
#define WORKFLOW_TEST_MAIN(TestClass)                                                                        \
    int main(int argc, char* argv[])                                                                         \
    {                                                                                                        \
        TestEnvironment environment;                                                                         \
        selectDialogRendering();                                                                             \
        QApplication app(argc, argv);                                                                        \
        prepareLikeTheProgram();                                                                             \
        TestClass testCase;                                                                                  \
        /* Every case writes the controller's whole log; all of it is kept. */                               \
        QStringList arguments = QCoreApplication::arguments();                                               \
        if (!arguments.contains("-maxwarnings"))                                                             \
            arguments << "-maxwarnings"                                                                      \
                      << "0";                                                                                \
        return QTest::qExec(&testCase, arguments);                                                           \
    }
