# The Windows product folder: what each of the three programs loads, beside the program that loads
# it. Qt's windeployqt does not run in a cross build, so the list is kept here by hand; every entry
# names its reason. The import lists are the programs' and DLLs' own ("DLL Name" lines of
# x86_64-w64-mingw32-objdump -p), the plugin and QML modules are what Qt loads at run time.
#
#   Update.exe             Qt5Core Qt5Gui Qt5Widgets Qt5Network Qt5WebSockets Qt5Qml Qt5Quick
#                          Qt5QuickWidgets libcrypto (package signatures) libstdc++ libgcc_s
#   DownLoadProcess.exe    Qt5Core Qt5Network Qt5WebSockets libstdc++ libgcc_s
#   InstallationProcess    Qt5Core libstdc++ libgcc_s
#   Qt5Core                libwinpthread libgcc_s libstdc++
#   Qt5Network             libssl libcrypto (OpenSSL is linked, not looked up at run time)
#   Qt5Quick               Qt5QmlModels
#   libssl                 libcrypto
#   qwindows.dll           Qt5Core Qt5Gui
#   QML plugins            Qt5QmlWorkerScript (QtQml.WorkerScript, which QtQuick 2.12 depends on),
#                          Qt5QuickTemplates2 and Qt5QuickControls2 (QtQuick.Controls 2.5)
include_guard(GLOBAL)

get_target_property(_updaterQtCore Qt5::Core IMPORTED_LOCATION_RELEASE)
if(NOT _updaterQtCore)
    get_target_property(_updaterQtCore Qt5::Core LOCATION)
endif()
get_filename_component(UPDATER_WINDOWS_QT_BIN ${_updaterQtCore} DIRECTORY)
get_filename_component(UPDATER_WINDOWS_QT ${UPDATER_WINDOWS_QT_BIN} DIRECTORY)
set(_qml ${UPDATER_WINDOWS_QT}/qml)

# The C and C++ runtime of the posix-thread MinGW and the Qt core: every program needs them.
set(_runtime libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll Qt5Core.dll)
# The updater's DLLs beyond those; the download worker uses a part of the same set, and both
# programs share one folder.
set(_updater
    Qt5Gui.dll Qt5Widgets.dll Qt5Network.dll Qt5WebSockets.dll
    Qt5Qml.dll Qt5QmlModels.dll Qt5QmlWorkerScript.dll Qt5Quick.dll Qt5QuickWidgets.dll
    Qt5QuickTemplates2.dll Qt5QuickControls2.dll
    libssl-3-x64.dll libcrypto-3-x64.dll)
list(TRANSFORM _runtime PREPEND ${UPDATER_WINDOWS_QT_BIN}/ OUTPUT_VARIABLE _runtimeFiles)
list(TRANSFORM _updater PREPEND ${UPDATER_WINDOWS_QT_BIN}/ OUTPUT_VARIABLE _updaterFiles)
install(FILES ${_runtimeFiles} ${_updaterFiles} DESTINATION .)
# The launcher is copied out of the product folder on its own and started from the copy, so its
# folder carries its own runtime.
install(FILES ${_runtimeFiles} DESTINATION InstallerProcess)

# The Qt here is relocatable: without a qt.conf it takes the folder above its Qt5Core.dll as its
# prefix and would load plugins and QML modules from <parent of the product folder>/plugins and
# /qml, folders that are not ours. qt.conf pins every Qt path to the program's own folder.
set(_qtConf ${CMAKE_BINARY_DIR}/windows/qt.conf)
file(WRITE ${_qtConf} "[Paths]\nPrefix = .\nPlugins = .\nQml2Imports = .\n")
install(FILES ${_qtConf} DESTINATION .)
install(FILES ${_qtConf} DESTINATION InstallerProcess)

# The Windows platform plugin: QGuiApplication cannot start without one.
install(FILES ${UPDATER_WINDOWS_QT}/plugins/platforms/qwindows.dll DESTINATION platforms)

# The QML modules the dialog documents import and the ones those import in turn: QtQuick 2.12
# (with QtQml, QtQml.Models and QtQml.WorkerScript), QtQuick.Controls 1.4 with
# QtQuick.Controls.Styles 1.4 (its private part uses QtQuick.Window and QtQuick.Layouts),
# QtQuick.Controls 2.5 with QtQuick.Templates 2. Left out: the type descriptions (*.qmltypes) and
# designer folders, which only tools read; the Controls 2 styles other than the default one and
# the Controls 1 "Flat" style, which are chosen by name and never are here; QtQml.StateMachine,
# which nothing imports.
set(_qmlExcludes
    PATTERN "*.qmltypes" EXCLUDE
    PATTERN "designer" EXCLUDE
    PATTERN "Material" EXCLUDE
    PATTERN "Universal" EXCLUDE
    PATTERN "Fusion" EXCLUDE
    PATTERN "Imagine" EXCLUDE
    PATTERN "Flat" EXCLUDE
    PATTERN "StateMachine" EXCLUDE)
install(DIRECTORY ${_qml}/QtQuick.2 ${_qml}/QtQml DESTINATION . ${_qmlExcludes})
install(DIRECTORY ${_qml}/QtQuick/Controls ${_qml}/QtQuick/Controls.2 ${_qml}/QtQuick/Templates.2
                  ${_qml}/QtQuick/Window.2 ${_qml}/QtQuick/Layouts
        DESTINATION QtQuick ${_qmlExcludes})
