#include "qmluiresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initResourcesOnce()
{
    Q_INIT_RESOURCE(dialogdocuments);
    Q_INIT_RESOURCE(dialogpictures);
    Q_INIT_RESOURCE(imagemodule);
}

void initQmlUiResources()
{
    static const bool done = (initResourcesOnce(), true);
    Q_UNUSED(done)
}
